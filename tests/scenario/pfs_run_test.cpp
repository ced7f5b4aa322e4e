// Whole runs that copy files into and out of a PFS partition through the
// browser, the partition then read with the test's own PFS reader: a tree
// from a USB unit there and back, and a large copy cut by the power button.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/device_table.h"
#include "harness.h"
#include "press_script.h"
#include "pfs_image.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> times(int n, const std::string &step) { return std::vector<std::string>(n, step); }

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The PFS partition as the test reader sees it: sound, and its files.
std::map<std::string, std::string> readPartition(const std::string &image, const std::string &name)
{
    std::map<std::string, std::string> files;
    pfsimg::Image r;
    if (r.open(image, name) != 0) {
        ADD_FAILURE() << name << ": " << r.error();
        return files;
    }
    for (const std::string &p : r.check()) ADD_FAILURE() << name << ": " << p;
    for (const pfsimg::Node &n : r.list())
        if (!n.folder()) {
            EXPECT_EQ(r.readFile(n.path, files[n.path]), 0) << n.path;
        }
    return files;
}

}  // namespace

// A tree on the USB unit is copied through the browser into a partition the
// disk tool made, then from there into another folder of the unit.
TEST(PfsRun, TreeIntoAPartitionAndBack)
{
    scenario::Console con;
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\n");
    const std::map<std::string, std::string> tree{
        {"TREE/a.bin", pfsimg::patternBytes(5000, 1)},
        {"TREE/empty.bin", ""},
        {"TREE/SUB/b.bin", pfsimg::patternBytes(70000, 2)},
        {"TREE/SUB/DEEP/c.bin", pfsimg::patternBytes(1000000, 3)},
        {"TREE/SUB/DEEP/z8193.bin", pfsimg::patternBytes(8193, 4)},
    };
    for (auto &f : tree) con.write("mass0/" + f.first, f.second);
    con.mkdir("mass0/BACK");
    auto tool = [&](const std::string &args) {
        std::string cmd = std::string("'") + VELMORANT_HDD_BIN + "' '" + con.dir() + "' " + args + " >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(tool("create 4096"), 0);
    ASSERT_EQ(tool("add +DATA 256"), 0);

    // Root list: mc0: mc1: hdd0: cdfs: mass: MISC; hdd0:/ lists __net,
    // __system, __sysconf, __common, +DATA after "..".
    std::vector<std::string> steps = std::vector<std::string>{"CIRCLE"} + times(4, "DOWN") +
                                     std::vector<std::string>{"CIRCLE", "wait 300", "DOWN", "DOWN", "R1", "CIRCLE",
                                                              "TRIANGLE", "UP", "UP", "CIRCLE", "wait 500"} +
                                     times(5, "DOWN") +
                                     std::vector<std::string>{"CIRCLE", "wait 500", "R1", "shot paste.png", "CIRCLE",
                                                              "wait 3000", "shot pasted.png",
                                                              // TREE back onto mass:/BACK
                                                              "DOWN", "R1", "CIRCLE", "TRIANGLE", "TRIANGLE", "DOWN",
                                                              "DOWN", "CIRCLE", "wait 300", "DOWN", "CIRCLE",
                                                              "wait 300", "R1", "CIRCLE", "wait 3000",
                                                              "shot back.png", "SELECT"};
    scenario::RunResult r = con.run(scenario::pressScript(steps), {"host:/VELMORANT.ELF"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    for (auto &f : tree) {
        EXPECT_TRUE(con.read("mass0/BACK/" + f.first) == f.second) << f.first << " copied back";
        EXPECT_TRUE(con.read("mass0/" + f.first) == f.second) << f.first << " left as it was";
    }
    std::map<std::string, std::string> inside = readPartition(con.path("hdd0.img"), "+DATA");
    EXPECT_EQ(inside.size(), tree.size());
    for (auto &f : tree) EXPECT_TRUE(inside["/" + f.first] == f.second) << f.first << " in the partition";
}

// The power button pressed while a large file is copied into a partition:
// the partition mounts afterwards and passes the checker, the files that were
// there are whole, and what arrived of the copy is the start of the source.
TEST(PfsRun, PowerCutDuringACopyKeepsThePartitionSound)
{
    scenario::Console con;
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\n");
    std::string unpack = "tar xJf '" + std::string(VEL_FIXTURES) + "/pfs/pfs-files.tar.xz' -C '" + con.dir() + "'";
    ASSERT_EQ(std::system(unpack.c_str()), 0);
    fs::rename(con.path("pfs-files.img"), con.path("hdd0.img"));
    std::map<std::string, std::string> before = readPartition(con.path("hdd0.img"), "TEST");
    ASSERT_EQ(before.size(), 11u);
    const std::string big = pfsimg::patternBytes(100u << 20, 11);
    con.write("mass0/BIG.BIN", big);

    std::vector<std::string> steps = std::vector<std::string>{"CIRCLE"} + times(4, "DOWN") +
                                     std::vector<std::string>{"CIRCLE", "wait 300", "DOWN", "R1", "CIRCLE", "TRIANGLE",
                                                              "UP", "UP", "CIRCLE", "wait 500", "DOWN", "CIRCLE",
                                                              "wait 500", "R1", "hold CIRCLE", "wait 40", "power",
                                                              "wait 5000", "shot late.png"};
    scenario::RunResult r = con.run(scenario::pressScript(steps), {"host:/VELMORANT.ELF"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string log = con.read("handover.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.substr(log.rfind('{')), "{\"call\":\"PowerOff\"}\n");
    EXPECT_FALSE(fs::exists(con.shot("late.png"))) << "the run ended at the button";

    // The driver mounts it and lists it; then the test reader checks it.
    sim::setConsoleDir(con.dir());
    sim::resetConsole();
    for (const char *m : {"dev9", "atad", "hdd_driver", "pfs_driver"})
        ASSERT_EQ(sim::startBuiltinModule(m, 0, nullptr, "image"), 0) << m;
    ASSERT_EQ(sim::ioMount("pfs0:", "hdd0:TEST", 0), 0);
    int fd = sim::ioDopen("pfs0:/");
    EXPECT_GE(fd, 0);
    iox_dirent_t e;
    int names = 0;
    while (fd >= 0 && sim::ioDread(fd, &e) > 0) names++;
    sim::ioDclose(fd);
    EXPECT_GE(names, 10);
    EXPECT_EQ(sim::ioUmount("pfs0:"), 0);
    sim::resetConsole();

    std::map<std::string, std::string> after = readPartition(con.path("hdd0.img"), "TEST");
    for (auto &f : before) EXPECT_TRUE(after[f.first] == f.second) << f.first << " whole";
    auto copied = after.find("/BIG.BIN");
    ASSERT_NE(copied, after.end()) << "the copy had begun";
    EXPECT_LT(copied->second.size(), big.size()) << "the copy was cut short";
    EXPECT_TRUE(big.compare(0, copied->second.size(), copied->second) == 0) << "the copy's bytes are the source's";
}
