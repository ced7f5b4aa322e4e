// Runs of velmorant on a console with a hard disk: a launcher started from
// a partition reads its CNF there, and the power button ends the run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/console.h"
#include "hdd/apa.h"
#include "text_check.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct HddRun : ::testing::Test {
    fs::path dir;
    fs::path console;
    void SetUp() override
    {
        char tmpl[] = "/tmp/vel-hddrun-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        console = dir / "console";
        fs::create_directories(console);
        // The disk, made with the console's own partition code.
        sim::setConsoleDir(console.string());
        ASSERT_TRUE(sim::hdd::makeBlankImage(sim::hdd::imagePath(), 2048));
        ASSERT_EQ(sim::hdd::formatDisk(), 0);
        uint32_t made = 0;
        ASSERT_EQ(sim::hdd::createPartition("PART", 256, sim::hdd::kTypePfs, &made), 0);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    int run(const std::string &script, const std::string &argv0)
    {
        std::ofstream(dir / "run.txt") << script;
        std::string cmd = std::string("'") + VELMORANT_BIN + "' --console '" + console.string() +
                          "' --headless --script '" + (dir / "run.txt").string() + "' -- '" + argv0 + "' >'" +
                          (dir / "out.txt").string() + "' 2>&1";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

}  // namespace

TEST_F(HddRun, LauncherOnAPartitionAndThePowerButton)
{
    fs::create_directories(console / "hdd0.pfs/PART/APPS");
    std::ofstream(console / "hdd0.pfs/PART/APPS/VELMORANT.CNF", std::ios::binary)
        << "CNF_version = 3\r\nMenu_Title = Started From The Disk\r\n";

    EXPECT_EQ(run("wait 1500\nshot menu.png\npower\nwait 3000\nshot late.png\n", "hdd0:PART:pfs:/APPS/VELMORANT.ELF"),
              0)
        << readText(dir / "out.txt");
    textcheck::Image shot = textcheck::loadPng((dir / "menu.png").string());
    ASSERT_EQ(shot.width, 640);
    EXPECT_TRUE(textcheck::textAt(shot, 16, 16, "Started From The Disk"));

    std::string log = readText(console / "handover.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.substr(log.rfind('{')), "{\"call\":\"PowerOff\"}\n");
    EXPECT_FALSE(fs::exists(dir / "late.png")) << "the run ended at the button";
    EXPECT_EQ(readText(console / "hdd0.pfs/PART/APPS/VELMORANT.CNF"),
              "CNF_version = 3\r\nMenu_Title = Started From The Disk\r\n");
}

// The disk tool makes what the console then uses.
TEST(HddTool, MakesListsAndRemovesPartitions)
{
    char tmpl[] = "/tmp/vel-hddtool-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    auto tool = [&](const std::string &args, std::string *out = nullptr) {
        std::string cmd = std::string("'") + VELMORANT_HDD_BIN + "' '" + dir.string() + "' " + args + " >'" +
                          (dir / "tool.txt").string() + "' 2>&1";
        int status = std::system(cmd.c_str());
        if (out)
            *out = readText(dir / "tool.txt");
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
    std::error_code ec;
    fs::remove_all(dir, ec);
}
