// Whole runs through the file browser: CIRCLE opens it from the main menu,
// the script walks to a file, and the run ends with the hand-over records
// (or a shot shows where the browser stopped).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "harness.h"
#include "hdd/apa.h"
#include "hdd_files.h"
#include "road_console.h"
#include "text_check.h"

namespace fs = std::filesystem;
using textcheck::TextOptions;

namespace {

// A program the loader can start: its ELF image as the build wraps it.
std::string elfImage()
{
    std::ifstream in(ARGS_PROBE_ELF, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct BrowserRun : ::testing::Test {
    scenario::Console con;
    std::vector<scenario::Handover> handovers;

    void SetUp() override { put("host/VELMORANT.CNF", "CNF_version = 3\r\n"); }
    fs::path console() const { return con.dir(); }
    void put(const std::string &rel, const std::string &data) const { con.write(rel, data); }
    // The console a first run of the launcher makes for itself.
    void starterConsole()
    {
        const fs::path home = console().parent_path() / "home";
        fs::remove_all(console());
        fs::create_directories(home);
        std::ofstream(home / "first.txt") << "wait 100\n";
        std::string cmd = "XDG_DATA_HOME='" + home.string() + "' '" + VELMORANT_BIN + "' --headless --script '" +
                          (home / "first.txt").string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_TRUE(fs::exists(home / "velmorant/console/mc0/BOOT/VELMORANT.ELF"));
        fs::rename(home / "velmorant/console", console());
        starter = true;
    }
    bool starter = false;

    // Presses each step (button names) with pauses, after the menu is up.
    int run(const std::vector<std::string> &steps, const std::string &extra = "")
    {
        std::ostringstream script;
        script << "wait 1500\n";
        for (const std::string &s : steps)
            script << "press " << s << "\nwait 150\n";
        script << extra << "wait 500\n";
        scenario::RunResult r =
            starter ? con.run(script.str()) : con.run(script.str(), {"host:/VELMORANT.ELF"});
        handovers = r.handovers;
        return r.exitCode;
    }
    textcheck::Image shot(const char *name) const { return textcheck::loadPng(con.shot(name)); }
    // The first record is the launcher's start of the loader (no ELF loaded
    // by the launcher), the second the loader's start of the target.
    void expectLoaderThenTarget(const std::vector<std::string> &loaderArgs, const std::string &elf) const
    {
        const std::vector<scenario::Handover> &records = handovers;
        const std::string text = log();
        ASSERT_GE(records.size(), 2u) << text;
        EXPECT_EQ(records[0].call, "ExecPS2") << text;
        EXPECT_EQ(records[0].args, loaderArgs) << text;
        EXPECT_FALSE(records[0].hasElf) << text;
        EXPECT_EQ(records[1].call, "ExecPS2") << text;
        EXPECT_TRUE(records[1].hasElf) << text;
        EXPECT_EQ(records[1].elf, elf) << text;
        EXPECT_EQ(records[1].args, std::vector<std::string>{loaderArgs[1]}) << text;
    }
    std::string log() const
    {
        std::string all;
        for (auto &h : handovers)
            all += h.line + "\n";
        return all;
    }
};

// Root list: mc0: mc1: hdd0: cdfs: mass: MISC.
const std::vector<std::string> toMass = {"CIRCLE", "DOWN", "DOWN", "DOWN", "DOWN", "CIRCLE"};

// The launcher hands the loader the path (and, for a partition, its pfs
// form and the loader's partition argument); the loader starts the target.
TEST_F(BrowserRun, ElfOnUsbIsHandedToTheLoader)
{
    put("mass0/APPS/X.ELF", elfImage());
    std::vector<std::string> steps = toMass;
    steps.insert(steps.end(), {"DOWN", "CIRCLE", "DOWN", "CIRCLE"});
    EXPECT_EQ(run(steps), 0);
    expectLoaderThenTarget({"mass:APPS/X.ELF", "mass:APPS/X.ELF"}, "mass:APPS/X.ELF");
}

TEST_F(BrowserRun, ElfOnAMemoryCardIsHandedToTheLoader)
{
    starterConsole();
    put("mc0/APPS/X.ELF", elfImage());
    // mc0:/ lists APPS before the starter's BOOT.
    EXPECT_EQ(run({"CIRCLE", "CIRCLE", "DOWN", "CIRCLE", "DOWN", "CIRCLE"}), 0);
    expectLoaderThenTarget({"mc0:/APPS/X.ELF", "mc0:/APPS/X.ELF"}, "mc0:/APPS/X.ELF");
}

TEST_F(BrowserRun, ElfOnAnHddPartitionIsHandedToTheLoader)
{
    sim::setConsoleDir(console().string());
    ASSERT_TRUE(sim::hdd::makeBlankImage((console() / "hdd0.img").string(), 4096));
    ASSERT_EQ(sim::hdd::formatDisk(), 0);
    uint32_t made = 0;
    ASSERT_EQ(sim::hdd::createPartition("PART", 128, sim::hdd::kTypePfs, &made), 0);
    ASSERT_EQ(hddfiles::put("PART/X.ELF", elfImage()), 0);
    // The partition made last is the last of the list: RIGHT pages down to it.
    EXPECT_EQ(run({"CIRCLE", "DOWN", "DOWN", "CIRCLE", "RIGHT", "RIGHT", "RIGHT", "CIRCLE", "DOWN", "CIRCLE"}), 0);
    expectLoaderThenTarget({"pfs0:/X.ELF", "hdd0:PART:pfs:/X.ELF"}, "pfs0:/X.ELF");
}

TEST_F(BrowserRun, DiscFolderFromAnIsoImage)
{
    put("tree/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_000.01;1\r\n");
    put("tree/DATA/A.BIN", "a");
    ASSERT_TRUE(road::makeIso(console() / "tree", console() / "disc.iso", "0x14"));
    fs::remove_all(console() / "tree");
    EXPECT_EQ(run({"CIRCLE", "DOWN", "DOWN", "DOWN", "CIRCLE"}, "shot disc.png\n"), 0);
    textcheck::Image img = shot("disc.png");
    ASSERT_GT(img.width, 0);
    EXPECT_TRUE(textcheck::textAt(img, 16, 32, "Path: cdfs:/"));
    EXPECT_TRUE(textcheck::textAt(img, 31, 72, "DATA/", TextOptions{344}));
    EXPECT_TRUE(textcheck::textAt(img, 31, 88, "SYSTEM.CNF", TextOptions{344}));
}

// A disc whose folder DATA points back at the root: every level lists the
// root again, and the run goes on.
TEST_F(BrowserRun, DiscWithALoopingFolder)
{
    put("tree/DATA/A.BIN", "a");
    put("tree/ROOT.TXT", "r");
    ASSERT_TRUE(road::makeIso(console() / "tree", console() / "disc.iso", "0x14"));
    fs::remove_all(console() / "tree");
    std::string iso;
    {
        std::ifstream in(console() / "disc.iso", std::ios::binary);
        iso.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto le32 = [&](size_t at) {
        return (uint32_t)(uint8_t)iso[at] | (uint32_t)(uint8_t)iso[at + 1] << 8 |
               (uint32_t)(uint8_t)iso[at + 2] << 16 | (uint32_t)(uint8_t)iso[at + 3] << 24;
    };
    const uint32_t rootLba = le32(16 * 2048 + 156 + 2);
    size_t rec = (size_t)rootLba * 2048;
    while (iso[rec] && std::string(&iso[rec + 33], 4) != "DATA")
        rec += (uint8_t)iso[rec];
    ASSERT_NE(iso[rec], 0);
    for (int i = 0; i < 4; i++) {
        iso[rec + 2 + i] = (char)(rootLba >> (8 * i));
        iso[rec + 9 - i] = (char)(rootLba >> (8 * i));
    }
    put("disc.iso", iso);
    EXPECT_EQ(run({"CIRCLE", "DOWN", "DOWN", "DOWN", "CIRCLE", "DOWN", "CIRCLE", "DOWN", "CIRCLE"}, "shot loop.png\n"), 0);
    textcheck::Image img = shot("loop.png");
    ASSERT_GT(img.width, 0);
    EXPECT_TRUE(textcheck::textAt(img, 16, 32, "Path: cdfs:/DATA/DATA/"));
    EXPECT_TRUE(textcheck::textAt(img, 31, 72, "DATA/", TextOptions{344}));
    EXPECT_TRUE(textcheck::textAt(img, 31, 88, "ROOT.TXT", TextOptions{344}));
}

// A text or picture file leaves the browser for its screen (the editor
// after its open message and pause), with no hand-over.
TEST_F(BrowserRun, TextAndPictureFilesLeaveTheBrowser)
{
    for (const char *name : {"README.TXT", "PIC.JPG"}) {
        SCOPED_TRACE(name);
        fs::remove_all(console() / "mass0");
        put(std::string("mass0/") + name, "data");
        std::vector<std::string> steps = toMass;
        steps.push_back("DOWN");
        EXPECT_EQ(run(steps, "shot list.png\npress CIRCLE\nwait 2000\nshot after.png\n"), 0);
        EXPECT_TRUE(handovers.empty()) << log();
        textcheck::Image list = shot("list.png"), after = shot("after.png");
        ASSERT_GT(list.width, 0);
        ASSERT_GT(after.width, 0);
        EXPECT_TRUE(textcheck::textAt(list, 31, 72, name, TextOptions{344})) << "the file was listed";
        EXPECT_TRUE(textcheck::textAt(list, 16, 32, "Path: mass:/"));
        EXPECT_FALSE(textcheck::textAt(after, 16, 32, "Path: mass:/")) << "the browser was left";
        if (std::string(name) == "PIC.JPG") {
            // The viewer, whose list opens on the picture's folder.
            EXPECT_TRUE(textcheck::textAt(after, 16, 32, "Jpg Viewer Path: mass:/"));
        } else {
            EXPECT_FALSE(textcheck::textAt(after, 31, 72, name, TextOptions{344}));
        }
    }
}

TEST_F(BrowserRun, FileThatIsNotLaunchableStaysInTheBrowser)
{
    put("mass0/DATA.BIN", "not a program");
    std::vector<std::string> steps = toMass;
    steps.insert(steps.end(), {"DOWN", "CIRCLE"});
    EXPECT_EQ(run(steps, "shot refused.png\n"), 0);
    EXPECT_TRUE(handovers.empty()) << log();
    textcheck::Image img = shot("refused.png");
    ASSERT_GT(img.width, 0);
    EXPECT_TRUE(textcheck::textAt(img, 16, 32, "This file isn't an ELF."));
    EXPECT_TRUE(textcheck::textAt(img, 31, 72, "DATA.BIN", TextOptions{344})) << "still in the folder";
}

}  // namespace
