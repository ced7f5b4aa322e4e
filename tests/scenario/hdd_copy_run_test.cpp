// A whole run of the file manager copying a tree from a USB unit into a
// partition: the files arrive inside the disk image, where the next run and
// the on-disk layer find them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "harness.h"
#include "press_script.h"
#include "hdd/apa.h"
#include "hdd/pfs_volume.h"
#include "hdd_files.h"

namespace {

std::string pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)((i * 29 + (size_t)seed * 11) & 0xFF);
    return s;
}

TEST(HddCopyRun, TreeFromAUnitLandsInsideThePartition)
{
    scenario::Console con;
    sim::setConsoleDir(con.dir());
    ASSERT_TRUE(sim::hdd::makeBlankImage(sim::hdd::imagePath(), 4096));
    ASSERT_EQ(sim::hdd::formatDisk(), 0);
    uint32_t made = 0;
    ASSERT_EQ(sim::hdd::createPartition("PART", 128, sim::hdd::kTypePfs, &made), 0);
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\n");
    const std::string big = pattern(700 * 1024, 1);
    con.write("mass0/TREE/X/Y/BIG.BIN", big);
    con.write("mass0/TREE/T.TXT", "t");

    // Root list: mc0: mc1: hdd0: cdfs: mass: MISC; the partition made last
    // is the last of hdd0:/, a page down.
    scenario::RunResult r = con.run(scenario::pressScript({
                                        "CIRCLE",                                  // the browser
                                        "DOWN", "DOWN", "DOWN", "DOWN", "CIRCLE",  // mass:/
                                        "DOWN", "R1", "CIRCLE",                    // TREE: Copy
                                        "TRIANGLE", "UP", "UP", "CIRCLE",          // hdd0:/
                                        "RIGHT", "RIGHT", "RIGHT", "CIRCLE",       // PART
                                        "R1", "CIRCLE",                            // Paste
                                        "wait 3000", "SELECT",
                                    }),
                                    {"host:/VELMORANT.ELF"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    std::map<std::string, std::string> want = {
        {"T.TXT", "t"}, {"X/", ""}, {"X/Y/", ""}, {"X/Y/BIG.BIN", big}};
    EXPECT_TRUE(hddfiles::tree("PART/TREE") == want) << "the tree as the console's pfs device reads it";
    EXPECT_FALSE(con.exists("hdd0.pfs")) << "no host folder beside the image";

    // The on-disk layer on its own finds a clean file system with the tree.
    sim::hdd::Entry main;
    ASSERT_EQ(sim::hdd::findPartition("PART", main, nullptr), 0);
    std::unique_ptr<sim::hdd::pfs::Volume> v;
    ASSERT_EQ(sim::hdd::pfs::Volume::mount({{main.header.start, main.header.length}}, true, v), 0);
    sim::hdd::pfs::Stat st;
    ASSERT_EQ(v->lookup("TREE/X/Y/BIG.BIN", st), 0);
    EXPECT_EQ(st.size, big.size());
    EXPECT_EQ(st.attr & 0x80, 0x80) << "closed cleanly";
}

}  // namespace
