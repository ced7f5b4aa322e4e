// Runs of velmorant on a console with a hard disk: a launcher started from
// a partition reads its CNF there, and the power button ends the run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/console.h"
#include "harness.h"
#include "hdd/apa.h"
#include "hdd_files.h"
#include "text_check.h"

namespace fs = std::filesystem;

namespace {

// Each test starts with a 2048 MB disk that holds the system partitions and an empty 256 MB PFS
// partition named PART.
struct HddRun : ::testing::Test {
    scenario::Console con;
    void SetUp() override
    {
        // The disk, made with the console's own partition code.
        sim::setConsoleDir(con.dir());
        ASSERT_TRUE(sim::hdd::makeBlankImage(sim::hdd::imagePath(), 2048));
        ASSERT_EQ(sim::hdd::formatDisk(), 0);
        uint32_t made = 0;
        ASSERT_EQ(sim::hdd::createPartition("PART", 256, sim::hdd::kTypePfs, &made), 0);
    }
};

}  // namespace

TEST_F(HddRun, LauncherOnAPartitionAndThePowerButton)
{
    ASSERT_EQ(hddfiles::put("PART/APPS/VELMORANT.CNF", "CNF_version = 3\r\nMenu_Title = Started From The Disk\r\n"), 0);

    // late.png is asked for three seconds after the power button, so the file can exist only if
    // the run went on past it.
    scenario::RunResult r = con.run("wait 1500\nshot menu.png\npower\nwait 3000\nshot late.png\n",
                                    {"hdd0:PART:pfs:/APPS/VELMORANT.ELF"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    textcheck::Image shot = textcheck::loadPng(con.shotsDir() + "/menu.png");
    ASSERT_EQ(shot.width, 640);
    EXPECT_TRUE(textcheck::textAt(shot, 16, 16, "Started From The Disk"));

    std::string log = con.read("handover.log");
    // In an empty log rfind would find nothing and substr would throw, so this has to stop the
    // test first.
    ASSERT_FALSE(log.empty());
    // The last opening brace starts the last record, as this record has no brace nested in it.
    // PowerOff must therefore be the final call logged.
    EXPECT_EQ(log.substr(log.rfind('{')), "{\"call\":\"PowerOff\"}\n");
    EXPECT_FALSE(fs::exists(con.shotsDir() + "/late.png")) << "the run ended at the button";
    EXPECT_EQ(hddfiles::get("PART/APPS/VELMORANT.CNF"),
              "CNF_version = 3\r\nMenu_Title = Started From The Disk\r\n");
}

// The disk tool makes what the console then uses.
TEST(HddTool, MakesListsAndRemovesPartitions)
{
    scenario::Console con;  // a folder of its own, removed however the test ends
    fs::path dir = con.dir();
    sim::setConsoleDir(con.dir());
    // Runs the tool through the shell on this console folder and returns its exit code, or -1 if
    // it did not exit normally. Both output streams go to tool.txt, which each call overwrites, so
    // a caller that wants the text has to take it through out.
    auto tool = [&](const std::string &args, std::string *out = nullptr) {
        std::string cmd = std::string("'") + VELMORANT_HDD_BIN + "' '" + dir.string() + "' " + args + " >'" +
                          (dir / "tool.txt").string() + "' 2>&1";
        int status = std::system(cmd.c_str());
        if (out)
            *out = scenario::readHostFile((dir / "tool.txt").string());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string list;
    EXPECT_EQ(tool("list", &list), 3) << "no image yet";
    EXPECT_NE(list.find("holds no hdd0.img"), std::string::npos) << list;
    EXPECT_EQ(tool("create 512"), 1) << "too small";
    ASSERT_EQ(tool("create 4096"), 0);
    // 4096 MB is exactly 2^32 bytes, which a 32-bit shift would turn into 0; hence the ull.
    EXPECT_EQ(fs::file_size(dir / "hdd0.img"), 4096ull << 20);
    ASSERT_EQ(tool("add +DATA 1536"), 0);
    std::string err;
    EXPECT_EQ(tool("add +DATA 128", &err), 1) << "name taken";
    EXPECT_NE(err.find("already exists"), std::string::npos) << err;
    // A disk is not made over another unless asked.
    EXPECT_EQ(tool("create 4096", &err), 1);
    EXPECT_NE(err.find("--force"), std::string::npos) << err;
    ASSERT_EQ(tool("list", &list), 0);
    EXPECT_NE(list.find("+DATA"), std::string::npos) << list;
    // The forced create starts from a new disk, so the +DATA added before must be gone from the
    // next list.
    ASSERT_EQ(tool("create 4096 --force"), 0);
    ASSERT_EQ(tool("list", &list), 0);
    EXPECT_EQ(list.find("+DATA"), std::string::npos) << list;
    // 1536 MB is split into 1024 and 512, which is what puts a "sub" row into the list below.
    ASSERT_EQ(tool("add +DATA 1536"), 0);
    ASSERT_EQ(tool("add PP.GAME 128 hdl"), 0);
    EXPECT_TRUE(hddfiles::isDir("+DATA")) << "made with an empty file system";
    EXPECT_FALSE(hddfiles::exists("PP.GAME")) << "no file system on a game partition";
    ASSERT_EQ(tool("list", &list), 0);
    EXPECT_NE(list.find("+DATA"), std::string::npos);
    EXPECT_NE(list.find("sub"), std::string::npos) << list;
    EXPECT_NE(list.find("hdl"), std::string::npos);
    ASSERT_EQ(tool("rename +DATA +KEEP"), 0);
    EXPECT_TRUE(hddfiles::isDir("+KEEP"));
    ASSERT_EQ(tool("remove +KEEP"), 0);
    ASSERT_EQ(tool("list", &list), 0);
    EXPECT_EQ(list.find("+KEEP"), std::string::npos);
    EXPECT_EQ(tool("frobnicate"), 2);
}

// An image whose partition is named "../victim" beside a folder "victim"
// that the name would reach: the tool's remove and rename never touch it,
// nor the files of another partition.
struct HddToolDotDot : ::testing::Test {
    scenario::Console con;
    fs::path dir;
    void SetUp() override
    {
        dir = con.dir();
        // The start of a disk, four sectors long, that already holds the oddly named partition. It
        // is laid over a blank image because the tool refuses to make such a name, as the rename
        // test shows.
        std::string head = scenario::readHostFile(std::string(VEL_FIXTURES) + "/hdd/partition-dotdot-victim.bin");
        ASSERT_EQ(head.size(), 2048u);
        ASSERT_TRUE(sim::hdd::makeBlankImage((dir / "hdd0.img").string(), 1024));
        // Opened for update, since "wb" would cut the 1024 MB image down to these 2048 bytes. The
        // file is closed before createPartition, so that the bytes are in the image when the chain
        // is read.
        std::FILE *f = std::fopen((dir / "hdd0.img").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fwrite(head.data(), 1, head.size(), f);
        std::fclose(f);
        con.write("victim/KEEP.TXT", "outside the disk");
        sim::setConsoleDir(con.dir());
        uint32_t made = 0;
        ASSERT_EQ(sim::hdd::createPartition("+OTHER", 128, sim::hdd::kTypePfs, &made), 0);
        ASSERT_EQ(hddfiles::put("+OTHER/A.TXT", "a"), 0);
    }
    // Only the exit code counts here, so the output is thrown away; -1 stands for a tool that did
    // not exit normally.
    int tool(const std::string &args)
    {
        std::string cmd = std::string("'") + VELMORANT_HDD_BIN + "' '" + dir.string() + "' " + args +
                          " >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(HddToolDotDot, RemoveKeepsTheFolderBesideTheDisk)
{
    EXPECT_EQ(tool("remove ../victim"), 0);
    EXPECT_EQ(con.read("victim/KEEP.TXT"), "outside the disk");
    EXPECT_EQ(hddfiles::get("+OTHER/A.TXT"), "a");
}

TEST_F(HddToolDotDot, RenameMovesNoHostFolder)
{
    // Renaming away from such a name is allowed, so the partition can be put right. Renaming to it
    // or adding it is refused below with exit code 1.
    EXPECT_EQ(tool("rename ../victim +NEW"), 0);
    EXPECT_EQ(con.read("victim/KEEP.TXT"), "outside the disk");
    // Had the rename taken the host folder along, its file would turn up in the renamed partition.
    EXPECT_FALSE(hddfiles::exists("+NEW/KEEP.TXT"));
    EXPECT_EQ(tool("rename +NEW ../victim"), 1);
    EXPECT_EQ(tool("add ../victim 128"), 1);
    EXPECT_EQ(tool("remove +NEW"), 0);
    EXPECT_EQ(con.read("victim/KEEP.TXT"), "outside the disk");
}
