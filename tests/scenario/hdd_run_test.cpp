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
#include "text_check.h"

namespace fs = std::filesystem;

namespace {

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
    con.write("hdd0.pfs/PART/APPS/VELMORANT.CNF", "CNF_version = 3\r\nMenu_Title = Started From The Disk\r\n");

    scenario::RunResult r = con.run("wait 1500\nshot menu.png\npower\nwait 3000\nshot late.png\n",
                                    {"hdd0:PART:pfs:/APPS/VELMORANT.ELF"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    textcheck::Image shot = textcheck::loadPng(con.shotsDir() + "/menu.png");
    ASSERT_EQ(shot.width, 640);
    EXPECT_TRUE(textcheck::textAt(shot, 16, 16, "Started From The Disk"));

    std::string log = con.read("handover.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.substr(log.rfind('{')), "{\"call\":\"PowerOff\"}\n");
    EXPECT_FALSE(fs::exists(con.shotsDir() + "/late.png")) << "the run ended at the button";
    EXPECT_EQ(con.read("hdd0.pfs/PART/APPS/VELMORANT.CNF"),
              "CNF_version = 3\r\nMenu_Title = Started From The Disk\r\n");
}

// The disk tool makes what the console then uses.
TEST(HddTool, MakesListsAndRemovesPartitions)
{
    scenario::Console con;  // a folder of its own, removed however the test ends
    fs::path dir = con.dir();
    auto tool = [&](const std::string &args, std::string *out = nullptr) {
        std::string cmd = std::string("'") + VELMORANT_HDD_BIN + "' '" + dir.string() + "' " + args + " >'" +
                          (dir / "tool.txt").string() + "' 2>&1";
        int status = std::system(cmd.c_str());
        if (out)
            *out = scenario::readHostFile((dir / "tool.txt").string());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(tool("list"), 1) << "no image yet";
    EXPECT_EQ(tool("create 512"), 1) << "too small";
    ASSERT_EQ(tool("create 4096"), 0);
    EXPECT_EQ(fs::file_size(dir / "hdd0.img"), 4096ull << 20);
    ASSERT_EQ(tool("add +DATA 1536"), 0);
    EXPECT_EQ(tool("add +DATA 128"), 1) << "name taken";
    ASSERT_EQ(tool("add PP.GAME 128 hdl"), 0);
    EXPECT_TRUE(fs::is_directory(dir / "hdd0.pfs/+DATA"));
    EXPECT_FALSE(fs::exists(dir / "hdd0.pfs/PP.GAME"));
    std::string list;
    ASSERT_EQ(tool("list", &list), 0);
    EXPECT_NE(list.find("+DATA"), std::string::npos);
    EXPECT_NE(list.find("sub"), std::string::npos) << list;
    EXPECT_NE(list.find("hdl"), std::string::npos);
    ASSERT_EQ(tool("rename +DATA +KEEP"), 0);
    EXPECT_TRUE(fs::is_directory(dir / "hdd0.pfs/+KEEP"));
    ASSERT_EQ(tool("remove +KEEP"), 0);
    ASSERT_EQ(tool("list", &list), 0);
    EXPECT_EQ(list.find("+KEEP"), std::string::npos);
    EXPECT_EQ(tool("frobnicate"), 2);
}
