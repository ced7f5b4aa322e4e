// The run side of the console: script language, virtual clock, hand-over
// records, EE images and the state a hand-over carries.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include "core/ee_image.h"
#include "core/kernel_sim.h"
#include "core/run_state.h"
#include "ee/kernel.h"

namespace {

// Scratch folders, removed when the test process ends.
struct ScratchFolders {
    std::vector<std::string> dirs;
    ~ScratchFolders()
    {
        // The error_code form does not throw on a failed removal; an exception leaving a
        // destructor would end the process.
        std::error_code ec;
        for (const auto &d : dirs) std::filesystem::remove_all(d, ec);
    }
};

std::string tempDir()
{
    static ScratchFolders scratch;
    char t[] = "/tmp/velrunXXXXXX";
    std::string dir = mkdtemp(t);
    scratch.dirs.push_back(dir);
    return dir;
}

std::string readAll(const std::string &path)
{
    // Binary keeps \r\n as written. A file that cannot be opened gives an empty string, so a
    // missing file shows up as a failed comparison.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeAll(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

TEST(Script, BadLinesAreNamedAndNothingIsKept)
{
    struct Case {
        const char *text;
        int line;
    } cases[] = {
        {"wait 10\nwait\n", 2},
        {"wait -5\n", 1},
        {"wait 10ms\n", 1},
        {"press\n", 1},
        {"press CROSS+BOGUS\n", 1},
        {"press CROSS+\n", 1},
        {"press CROSS 1 2\n", 1},
        {"press CROSS 0\n", 1},
        {"press CROSS 19\n", 1},
        {"hold CROSS\nrelease CROSS\n", 2},
        {"hold CROSS+UP\nwait 30\nhold L1\nwait 19\nrelease\n", 5},
        {"port 2\nhold L1\nport 1\nwait 10\nrelease\nport 2\nrelease L1\n", 7},
        {"hold\n", 1},
        {"release CROSS SQUARE\n", 1},
        {"port 3\n", 1},
        {"pad analog\n", 1},
        {"stick 128 128 128\n", 1},
        {"stick 128 128 128 256\n", 1},
        {"type\n", 1},
        {"key F13\n", 1},
        {"shot\n", 1},
        {"disc\n", 1},
        {"power now\n", 1},
        {"# fine\n\n  jump 3\n", 3},
    };
    for (auto &c : cases) {
        sim::Script s;
        std::string err;
        EXPECT_EQ(sim::parseScript(c.text, s, err), c.line) << c.text;
        EXPECT_FALSE(err.empty()) << c.text;
    }
}

// Follows one script by its clock. A press without a time lasts 100 ms, so CROSS+UP runs from 1000
// to 1100 and circle, with 250, to 1350. hold takes no time, and wait 40 puts the release at 1390.
// Four typed characters and two keys then take 6 * 50 ms, which gives 1690 for the rest, and wait
// 5 ends the script at 1695.
TEST(Script, LinesBecomeTimedEvents)
{
    const char *text =
        "# a comment\n"
        "wait 1000   # trailing comment\n"
        "press CROSS+UP\n"
        "press circle 250\n"
        "port 2\n"
        "pad digital\n"
        "hold L1\r\n"
        "wait 40\n"
        "release\n"
        "type a#b \n"
        "key ENTER\n"
        "key f3\n"
        "stick 0 255 128 7\n"
        "shot out/a.png\n"
        "disc none\n"
        "power\n"
        "wait 5\n";
    sim::Script s;
    std::string err;
    ASSERT_EQ(sim::parseScript(text, s, err), 0) << err;
    using Op = sim::ScriptOp;
    struct Want {
        uint64_t at;
        Op op;
        int port;
        uint32_t buttons;
    } want[] = {
        {1000, Op::Hold, 0, 0x4010}, {1100, Op::Release, 0, 0x4010}, {1100, Op::Hold, 0, 0x2000},
        {1350, Op::Release, 0, 0x2000}, {1350, Op::Pad, 1, sim::PAD_DIGITAL}, {1350, Op::Hold, 1, 0x0400},
        // Typed keys take 50 ms each, a key line as long.
        {1390, Op::ReleaseAll, 1, 0},  {1390, Op::Keys, 1, 0},  {1440, Op::Keys, 1, 0},
        {1490, Op::Keys, 1, 0},        {1540, Op::Keys, 1, 0},  {1590, Op::Keys, 1, 0},
        {1640, Op::Keys, 1, 0},        {1690, Op::Stick, 1, 0}, {1690, Op::Shot, 1, 0},
        {1690, Op::Disc, 1, 0},        {1690, Op::Power, 1, 0},
    };
    ASSERT_EQ(s.events.size(), std::size(want));
    for (size_t i = 0; i < s.events.size(); i++) {
        EXPECT_EQ(s.events[i].atMs, want[i].at) << i;
        EXPECT_EQ(s.events[i].op, want[i].op) << i;
        EXPECT_EQ(s.events[i].port, want[i].port) << i;
        // For these two the table's 0 is a filler; what they carry is checked by index further
        // down.
        if (want[i].op != Op::Keys && want[i].op != Op::Stick) {
            EXPECT_EQ(s.events[i].buttons, want[i].buttons) << i;
        }
    }
    EXPECT_EQ(s.endMs, 1695u);
    // type keeps the whole rest of the line, '#' and trailing blank included.
    std::string typed;
    for (size_t i = 7; i < 11; i++) {
        ASSERT_EQ(s.events[i].keys.size(), 1u);
        typed += (char)s.events[i].keys[0].ascii;
    }
    EXPECT_EQ(typed, "a#b ");
    EXPECT_EQ(s.events[11].keys[0].ascii, 0x0A);
    EXPECT_EQ(s.events[12].keys[0].special, 0x03);
    EXPECT_EQ(s.events[13].stick[3], 7);
    EXPECT_EQ(s.events[14].path, "out/a.png");
    EXPECT_EQ(s.events[15].path, "");
}

TEST(Script, RandomScriptsParseIntoEventsInTimeOrder)
{
    std::mt19937 rng(13);
    const char *words[] = {"wait", "press", "hold", "release", "port", "pad", "stick", "type", "key", "shot",
                           "disc", "power", "CROSS+UP", "0", "19", "20", "255", "256", "#", "none", "ENTER",
                           "dualshock", "1", "2", "86400001", "\t", " ", "+", "\r"};
    int parsed = 0;
    for (int round = 0; round < 3000; round++) {
        // Half the rounds from lines that parse, a byte here and there changed.
        const char *good[] = {"wait 30", "press CROSS 20", "press UP", "type ab#c", "key F12", "hold L1",
                              "release", "port 2", "pad digital", "stick 1 2 3 4", "shot a.png", "power"};
        std::string text;
        // Odd rounds take their lines here, even rounds in the loop below; the tests on round % 2
        // keep the other loop empty.
        for (int line = 0, lines = int(rng() % 12); line < lines && round % 2; line++) {
            std::string l = good[rng() % std::size(good)];
            if (rng() % 10 == 0)
                l[rng() % l.size()] = char(rng() % 256);
            text += l + "\n";
        }
        for (int line = 0, lines = round % 2 ? 0 : int(rng() % 12); line < lines; line++) {
            for (int w = 0, n = int(rng() % 5); w < n; w++) {
                if (rng() % 8 == 0)
                    text += char(rng() % 256);
                else
                    text += std::string(words[rng() % std::size(words)]) + " ";
            }
            text += "\n";
        }
        sim::Script s;
        std::string err;
        int bad = sim::parseScript(text, s, err);
        if (bad != 0) {
            ASSERT_FALSE(err.empty()) << text;
            continue;
        }
        parsed++;
        // Events may share a time but not go back, and the end is not before the last one.
        uint64_t last = 0;
        for (const sim::ScriptEvent &e : s.events) {
            ASSERT_GE(e.atMs, last) << text;
            last = e.atMs;
        }
        ASSERT_GE(s.endMs, last) << text;
    }
    // Without enough parsed scripts the order check above would pass with little or nothing
    // checked.
    EXPECT_GT(parsed, 1000);
}

TEST(Script, SpecialKeyCodes)
{
    // Each key fills one of the two codes and leaves the other 0. F1 is special 1 and F12 is 12,
    // while ENTER, BACKSPACE and TAB are characters.
    struct Case {
        const char *name;
        uint8_t ascii, special;
    } cases[] = {
        {"ESC", 0, 0x1B},   {"F1", 0, 0x01},     {"F12", 0, 0x0C},     {"INSERT", 0, 0x23},
        {"HOME", 0, 0x24},  {"PAGEUP", 0, 0x25}, {"DELETE", 0, 0x26},  {"END", 0, 0x27},
        {"PAGEDOWN", 0, 0x28}, {"RIGHT", 0, 0x29}, {"LEFT", 0, 0x2A},  {"DOWN", 0, 0x2B},
        {"UP", 0, 0x2C},    {"ENTER", 0x0A, 0},  {"BACKSPACE", 0x07, 0}, {"TAB", 0x09, 0},
    };
    for (auto &c : cases) {
        sim::Script s;
        std::string err;
        ASSERT_EQ(sim::parseScript(std::string("key ") + c.name, s, err), 0) << c.name;
        ASSERT_EQ(s.events.size(), 1u);
        EXPECT_EQ(s.events[0].keys[0].ascii, c.ascii) << c.name;
        EXPECT_EQ(s.events[0].keys[0].special, c.special) << c.name;
    }
}

TEST(Script, ButtonNamesAreThePadBits)
{
    EXPECT_EQ(sim::parseButtons("SELECT+L3+R3+START"), 0x000Fu);
    EXPECT_EQ(sim::parseButtons("UP+RIGHT+DOWN+LEFT"), 0x00F0u);
    EXPECT_EQ(sim::parseButtons("L2+R2+L1+R1"), 0x0F00u);
    EXPECT_EQ(sim::parseButtons("TRIANGLE+CIRCLE+CROSS+SQUARE"), 0xF000u);
    // One wrong name makes the whole result 0, even beside a good one, so 0 stands for both no
    // buttons and an error.
    EXPECT_EQ(sim::parseButtons("CROSS+NOPE"), 0u);
    EXPECT_EQ(sim::parseButtons(""), 0u);
}

// Plays a script on the virtual clock, one vsync at a time, and looks at the pads and keys it
// produces. The pads, key queue, clock and timing are global to the process, so SetUp clears what
// an earlier test left. A script that reaches its end exits the process, which is why a wait
// closes the scripts that are not meant to get there.
class ScriptRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = tempDir();
        sim::setConsoleDir(dir);
        sim::padPort(0) = {};
        sim::padPort(1) = {};
        sim::KeyEvent k;
        while (sim::popKey(k)) {
        }
        sim::setPalTiming(false);
    }
    // Loads a script and starts it at time 0. The clock is made virtual and set to 0 before
    // runScript, so the script's times count from there. A failed ASSERT leaves this helper but
    // not the test that called it.
    void start(const std::string &text)
    {
        writeAll(dir + "/run.txt", text);
        std::string err;
        ASSERT_EQ(sim::startScript(dir + "/run.txt", "", err), 0) << err;
        sim::setVirtualClock(true);
        sim::setClockTicks(0);
        sim::runScript(0);
    }
    // Moves in whole frames and may pass ms by just under one: at 60 Hz until(340) stops at 350,
    // the 21st vsync.
    void until(uint64_t ms)
    {
        while (sim::nowMs() < ms) sim::vsync();
    }
    std::string dir;
};

TEST_F(ScriptRun, PadsFollowTheScriptInTime)
{
    start("port 2\npad dualshock\nport 1\nwait 100\npress CROSS 200\nhold UP\nport 2\nhold L2\nstick 1 2 3 4\n"
          "wait 50\nport 1\nrelease\nwait 1000\n");
    EXPECT_EQ(sim::padPort(1).kind, sim::PAD_DUALSHOCK);
    // until() stops at the first vsync at or past the time.
    until(50);
    EXPECT_EQ(sim::padPort(0).buttons, 0u);
    until(150);
    EXPECT_EQ(sim::padPort(0).buttons, 0x4000u);
    until(280);
    EXPECT_EQ(sim::padPort(0).buttons, 0x4000u);
    until(310);
    EXPECT_EQ(sim::padPort(0).buttons, 0x0010u);
    EXPECT_EQ(sim::padPort(1).buttons, 0x0100u);
    EXPECT_EQ(sim::padPort(1).rx, 3);
    // Stops at 350, the first frame in which the release is due. It lets go of port 1 and leaves
    // L2 on port 2 held.
    until(340);
    EXPECT_EQ(sim::padPort(0).buttons, 0u);
    EXPECT_EQ(sim::padPort(1).buttons, 0x0100u);
}

// A program that reads at most one key every readEveryMs: what it read and
// when, and when the pad first showed CROSS.
struct KeyReader {
    // 0 means it never reads: the queue is left to the script's own limit.
    uint64_t readEveryMs;
    // Pairs of ascii and special, in the order read; at holds the time of each at the same index.
    std::vector<std::pair<int, int>> keys;
    std::vector<uint64_t> at;
    uint64_t crossAt = 0;
    uint64_t lastRead = 0;
    void frame()
    {
        sim::vsync();
        uint64_t now = sim::nowMs();
        if (!crossAt && (sim::padPort(0).buttons & 0x4000u)) crossAt = now;
        sim::KeyEvent k;
        // popKey comes last in the test because it takes the key off the queue; before its time
        // the key has to stay there. lastRead starts at 0, so a reader at 300 ms gets its first
        // key no sooner than 300.
        if (readEveryMs && now >= lastRead + readEveryMs && sim::popKey(k)) {
            keys.push_back({k.ascii, k.special});
            at.push_back(now);
            lastRead = now;
        }
    }
};

TEST_F(ScriptRun, TypedKeysArriveOneAtATimeBeforeTheNextLine)
{
    // The keys go out at 0, 50, 100 and 150 ms, which puts the hold at 200 at the earliest. A
    // reader at 300 ms takes them at about 300, 600, 900 and 1200, so the three gaps alone make
    // 900.
    struct Case {
        const char *name;
        uint64_t readEveryMs;
        uint64_t crossAfter;  // when CROSS reaches the pad, at the earliest
    } cases[] = {
        {"read each frame: 50 ms a key", 1, 4 * 50},
        // Each key waits for the one before; the press waits for the last,
        // and the release keeps its 100 ms after the late hold.
        {"read every 300 ms", 300, 3 * 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start("type Hi\nkey ESC\nkey BACKSPACE\nhold CROSS\nwait 100\nrelease CROSS\nwait 5000\n");
        KeyReader r{c.readEveryMs, {}, {}};
        uint64_t releasedAt = 0;
        while (sim::nowMs() < 3000) {
            bool held = sim::padPort(0).buttons & 0x4000u;
            r.frame();
            if (held && !(sim::padPort(0).buttons & 0x4000u)) releasedAt = sim::nowMs();
        }
        std::vector<std::pair<int, int>> want = {{'H', 0}, {'i', 0}, {0, 0x1B}, {0x07, 0}};
        EXPECT_EQ(r.keys, want);
        ASSERT_EQ(r.at.size(), 4u);
        for (size_t i = 1; i < r.at.size(); i++) EXPECT_GE(r.at[i], i * std::max<uint64_t>(c.readEveryMs, 50)) << i;
        EXPECT_GE(r.crossAt, c.crossAfter);
        EXPECT_GT(r.crossAt, r.at.back()) << "the press comes after the last key was read";
        // Both times are seen at a vsync, so they can be off by a frame, 16.7 ms at 60 Hz.
        EXPECT_NEAR(double(releasedAt - r.crossAt), 100.0, 17.0);
        sim::stopScript();
    }
}

TEST_F(ScriptRun, KeysNobodyReadsAreDroppedAndTheScriptGoesOn)
{
    start("type ab\nhold CROSS\nwait 5000\n");
    KeyReader r{0, {}, {}};
    while (sim::nowMs() < 1500 && !r.crossAt) r.frame();
    // 'a' waits out the limit for its reader, then both are gone.
    EXPECT_GE(r.crossAt, 1000u);
    EXPECT_GT(r.crossAt, 0u);
    EXPECT_EQ(sim::keysQueued(), 0u);
    sim::stopScript();
}

TEST_F(ScriptRun, TheShortestPressReachesAPadReadOnceAFrame)
{
    for (bool pal : {false, true}) {
        SCOPED_TRACE(pal ? "PAL" : "NTSC");
        sim::setPalTiming(pal);
        // The press runs from 7 to 27 ms. A frame is 16.7 ms at 60 Hz and 20 ms at 50 Hz, no
        // longer than the press, so some vsync must fall inside it: the one at 16.7 or the one at
        // 20.
        start("wait 7\npress CROSS 20\nwait 1000\n");
        int framesHeld = 0;
        while (sim::nowMs() < 500) {
            sim::vsync();
            framesHeld += (sim::padPort(0).buttons & 0x4000u) != 0;
        }
        EXPECT_GE(framesHeld, 1);
        sim::stopScript();
    }
    sim::setPalTiming(false);
}

TEST_F(ScriptRun, EndsWithZeroAfterTheLastWait)
{
    start("wait 500\n");
    // Still running here; the frames past 500 are played in the child process that EXPECT_EXIT
    // starts, so the exit does not end the tests.
    until(480);
    EXPECT_EXIT(until(600), ::testing::ExitedWithCode(0), "");
}

TEST_F(ScriptRun, ShotGoesToTheHookBesideTheScript)
{
    std::string got;
    sim::setShotHandler([&](const std::string &p) {
        got = p;
        return true;
    });
    start("wait 20\nshot frame.png\nwait 100\n");
    until(30);
    // start() gives no folder for shots, so a relative name is placed beside the script.
    EXPECT_EQ(got, dir + "/frame.png");
    // The handler holds got by reference, so it is taken off before got goes out of scope.
    sim::setShotHandler(nullptr);
}

TEST(Clock, VirtualClockIsExactAndDeterministic)
{
    sim::setVirtualClock(true);
    sim::setClockTicks(0);
    sim::setPalTiming(false);
    // 60 frames are 1000 ms to the millisecond: adding a rounded 17 each time would give 1020.
    for (int i = 0; i < 60; i++) sim::vsync();
    EXPECT_EQ(sim::nowMs(), 1000u);
    EXPECT_EQ(eeClockMs(), 1000u);
    sim::setPalTiming(true);
    for (int i = 0; i < 50; i++) sim::vsync();
    EXPECT_EQ(sim::nowMs(), 2000u);
    sim::setPalTiming(false);
    // Three vsyncs: 50 ms, never 49 by rounding.
    sim::setClockTicks(0);
    for (int i = 0; i < 3; i++) sim::vsync();
    EXPECT_EQ(sim::nowMs(), 50u);
}

TEST(Clock, BusyWaitWithoutFlipEndsTheSameWayEachTime)
{
    sim::setVirtualClock(true);
    sim::setPalTiming(false);
    // No vsync runs in this loop, so reading the clock has to move it, or the loop would not end.
    // Both calls must need the same number of reads.
    auto pause = [] {
        sim::setClockTicks(0);
        uint64_t reads = 0;
        uint64_t start = sim::nowMs();
        while (sim::nowMs() - start < 1500) reads++;
        return std::make_pair(reads, sim::nowMs());
    };
    auto a = pause();
    auto b = pause();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.second, 1500u);
    EXPECT_LT(a.first, 1000000u);
}

TEST(Clock, HostClockMovesOnItsOwn)
{
    sim::setVirtualClock(false);
    uint64_t a = sim::nowMs();
    usleep(20000);
    EXPECT_GE(sim::nowMs(), a + 15);
}

// Checks the record that a hand-over leaves in handover.log. The calls end the process, so each
// runs in a child through EXPECT_EXIT, and the parent reads the file the child has written. Memory
// is reset first because the tests in the process share it.
class Handover : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = tempDir();
        sim::setConsoleDir(dir);
        sim::resetEeMemory();
    }
    std::string log() { return readAll(dir + "/handover.log"); }
    std::string dir;
};

TEST_F(Handover, ExecPS2RecordsEntryArgsAndLoadedElf)
{
    char a0[] = "mc0:/APPS/X.ELF";
    char a1[] = "hdd0:PART:pfs:/\"q\"\\x\n\xff";
    char *argv[] = {a0, a1};
    // Noted at the same entry as executed below; the record then names the file as elf.
    sim::noteElfLoaded(0x100008, "mc0:/APPS/X.ELF");
    EXPECT_EXIT(ExecPS2(eeAddr(0x100008), nullptr, 2, argv), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(log(),
              "{\"call\":\"ExecPS2\",\"entry\":\"0x00100008\",\"args\":[\"mc0:/APPS/X.ELF\","
              "\"hdd0:PART:pfs:/\\\"q\\\"\\\\x\\n\\u00ff\"],\"elf\":\"mc0:/APPS/X.ELF\"}\n");
}

TEST_F(Handover, ExecPS2WithoutLoadedElfAndTheOtherCalls)
{
    char a0[] = "pfs0:/X.ELF";
    char *argv[] = {a0, a0};
    // A raw EE address is taken as well as a pointer into EE memory.
    EXPECT_EXIT(ExecPS2(reinterpret_cast<void *>(0x90008), nullptr, 2, argv), ::testing::ExitedWithCode(0), "");
    char b0[] = "BOOT", b1[] = "???";
    char *bargv[] = {b0, b1};
    EXPECT_EXIT(LoadExecPS2("rom0:PS1DRV", 2, bargv), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(Exit(-2), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(sim::powerOffRun(), ::testing::ExitedWithCode(0), "");
    // No load was noted in this test, so its ExecPS2 record has no elf field. The later calls add
    // their lines to the same file.
    EXPECT_EQ(log(),
              "{\"call\":\"ExecPS2\",\"entry\":\"0x00090008\",\"args\":[\"pfs0:/X.ELF\",\"pfs0:/X.ELF\"]}\n"
              "{\"call\":\"LoadExecPS2\",\"path\":\"rom0:PS1DRV\",\"args\":[\"BOOT\",\"???\"]}\n"
              "{\"call\":\"Exit\",\"code\":-2}\n"
              "{\"call\":\"PowerOff\"}\n");
}

TEST(Memory, AddressesAndSize)
{
    EXPECT_EQ(GetMemorySize(), 32u << 20);
    EXPECT_EQ(eeAddr(0), eeMemory());
    EXPECT_EQ(static_cast<u8 *>(eeAddr(0x1FFFFFF)), eeMemory() + 0x1FFFFFF);
    // 32 MB is 0x2000000, so 0x1FFFFFF is the last address and the one after it gives null.
    EXPECT_EQ(eeAddr(0x2000000), nullptr);
    EXPECT_EQ(sim::eeAddressOf(eeAddr(0x123450)), 0x123450u);
}

TEST(EeImage, WrapsAndFindsTheHostProgramAtTheEntry)
{
    std::vector<uint8_t> host(5000);
    for (size_t i = 0; i < host.size(); i++) host[i] = (uint8_t)(i * 7);
    auto img = eeimg::wrap(host, 0x90000);
    ASSERT_GE(img.size(), 0x60u + eeimg::kHeaderSize);
    // The ELF fields the launcher reads.
    auto u32at = [&](size_t o) { return img[o] | img[o + 1] << 8 | img[o + 2] << 16 | (uint32_t)img[o + 3] << 24; };
    EXPECT_EQ(u32at(0), 0x464C457Fu);
    EXPECT_EQ(img[16], 2);
    EXPECT_EQ(u32at(24), 0x90008u);
    // The program header follows the 52-byte ELF header: file offset at 4, address at 8, size in
    // the file at 16.
    uint32_t off = u32at(52 + 4), vaddr = u32at(52 + 8), filesz = u32at(52 + 16);
    EXPECT_EQ(vaddr, 0x90000u);
    ASSERT_EQ(off + filesz, img.size());

    std::vector<uint8_t> mem(0x100000, 0);
    std::copy(img.begin() + off, img.end(), mem.begin() + vaddr);
    std::vector<uint8_t> back;
    // The program is found by the entry, 8 bytes into the segment; the segment's own start, tried
    // next, does not do.
    ASSERT_TRUE(eeimg::unwrapAt(mem.data(), mem.size(), 0x90008, back));
    EXPECT_EQ(back, host);
    EXPECT_FALSE(eeimg::unwrapAt(mem.data(), mem.size(), 0x90000, back));
    // A segment cut short by the end of memory is refused.
    EXPECT_FALSE(eeimg::unwrapAt(mem.data(), vaddr + filesz - 1, 0x90008, back));
    mem[vaddr + 20] ^= 0xFF;  // damaged packed data
    EXPECT_FALSE(eeimg::unwrapAt(mem.data(), mem.size(), 0x90008, back));
    // Turns the same bits back, so the cases below fail by their sizes and not by this damage.
    mem[vaddr + 20] ^= 0xFF;

    // Host sizes the header cannot back: nothing is allocated or copied.
    auto setHostSize = [&](uint32_t v) { std::memcpy(&mem[vaddr + 8], &v, 4); };
    // The header keeps the host size at 8 and the packed size at 12; a packed size of 0 means
    // stored raw.
    auto setPacked = [&](uint32_t v) { std::memcpy(&mem[vaddr + 12], &v, 4); };
    uint32_t packed;
    std::memcpy(&packed, &mem[vaddr + 12], 4);
    const struct {
        const char *why;
        uint32_t hostSize, packedSize;
    } bad[] = {
        {"4 GB from a few bytes", 0xFFFFFF00u, packed},
        {"no program", 0, packed},
        {"no program, stored raw", 0, 0},
        {"stored raw past the memory", 0xFFFFFF00u, 0},
    };
    for (const auto &b : bad) {
        setHostSize(b.hostSize);
        setPacked(b.packedSize);
        std::vector<uint8_t> none;
        EXPECT_FALSE(eeimg::unwrapAt(mem.data(), mem.size(), 0x90008, none)) << b.why;
        // Less than 16 MB may have been set aside, though two of the cases claim almost 4 GB.
        EXPECT_LT(none.capacity(), size_t(1) << 24) << b.why;
    }
}

TEST(FrontEnd, Options)
{
    // argsGiven tells no -- from a -- with nothing after it. After -- each word is an argument, so
    // --headless there leaves headless false. A missing value and an unknown option both give -1.
    struct Case {
        std::vector<const char *> argv;
        int result;
        const char *console, *script, *shots;
        bool headless, argsGiven;
        std::vector<std::string> args;
    } cases[] = {
        {{"v"}, 0, "", "", "", false, false, {}},
        {{"v", "--console", "/c", "--headless", "--script", "s.txt", "--shots", "o"}, 0, "/c", "s.txt", "o", true, false, {}},
        {{"v", "--", "mc0:/A.ELF", "--headless"}, 0, "", "", "", false, true, {"mc0:/A.ELF", "--headless"}},
        {{"v", "--headless", "--"}, 0, "", "", "", true, true, {}},
        {{"v", "--console"}, -1, "", "", "", false, false, {}},
        {{"v", "--window"}, -1, "", "", "", false, false, {}},
    };
    // The variable supplies the console folder when no option does, and would spoil the cases that
    // expect an empty one.
    unsetenv("VELMORANT_CONSOLE");
    for (auto &c : cases) {
        sim::FrontEndOptions o;
        std::string err;
        int r = sim::parseFrontEnd((int)c.argv.size(), const_cast<char **>(c.argv.data()), o, err);
        EXPECT_EQ(r, c.result) << c.argv.size();
        if (r != 0) {
            EXPECT_FALSE(err.empty());
            continue;
        }
        EXPECT_EQ(o.consoleDir, c.console);
        EXPECT_EQ(o.scriptPath, c.script);
        EXPECT_EQ(o.shotsDir, c.shots);
        EXPECT_EQ(o.headless, c.headless);
        EXPECT_EQ(o.argsGiven, c.argsGiven);
        EXPECT_EQ(o.args, c.args);
    }
    // The variable fills in for a missing --console and loses to a given one.
    setenv("VELMORANT_CONSOLE", "/env/console", 1);
    sim::FrontEndOptions o;
    std::string err;
    const char *a[] = {"v"};
    sim::parseFrontEnd(1, const_cast<char **>(a), o, err);
    EXPECT_EQ(o.consoleDir, "/env/console");
    const char *b[] = {"v", "--console", "/given"};
    sim::parseFrontEnd(3, const_cast<char **>(b), o, err);
    EXPECT_EQ(o.consoleDir, "/given");
    unsetenv("VELMORANT_CONSOLE");
    // Used as the base when set; without it the folder is .local/share under HOME.
    setenv("XDG_DATA_HOME", "/xdg", 1);
    EXPECT_EQ(sim::defaultConsoleDir(), "/xdg/velmorant/console");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(sim::defaultConsoleDir(), "/home/u/.local/share/velmorant/console");
}

TEST(FrontEnd, ADriverThatDrawsNowhereIsNoDisplayUnlessAskedFor)
{
    // asked is a list with commas, compared by whole names without regard to case: OFFSCREEN
    // matches, offscreenx does not. Asking helps a driver that the list names, so x11 does not
    // make offscreen count. No driver at all shows nothing.
    struct Case {
        const char *driver, *asked;
        bool shows;
    } cases[] = {
        {"x11", nullptr, true},          {"wayland", "", true},
        {"KMSDRM", nullptr, true},       {"offscreen", nullptr, false},
        {"offscreen", "", false},        {"dummy", nullptr, false},
        {"offscreen", "x11", false},     {"offscreen", "offscreen", true},
        {"dummy", "x11,dummy", true},    {"offscreen", "OFFSCREEN", true},
        {"offscreen", "offscreenx", false}, {nullptr, nullptr, false},
        {"", nullptr, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sim::driverShowsWindow(c.driver, c.asked), c.shows)
            << (c.driver ? c.driver : "null") << " / " << (c.asked ? c.asked : "null");
}

TEST(FrontEnd, StarterConsoleHoldsTheLauncherOnCardZero)
{
    std::string dir = tempDir();
    std::vector<uint8_t> program(3000, 0x5A);
    std::memcpy(program.data(), "\x7f" "ELF", 4);
    ASSERT_EQ(sim::createStarterConsole(dir, eeimg::wrap(program, 0x100000)), 0);
    EXPECT_EQ(readAll(dir + "/rom0/ROMVER").substr(0, 14), "0160EC20040614");
    std::string img = readAll(dir + "/mc0/BOOT/VELMORANT.ELF");
    ASSERT_GT(img.size(), 0x60u);
    EXPECT_EQ(img.substr(0, 4), "\x7f" "ELF");
    EXPECT_EQ(img[16], 2);
    // Placed in EE memory as the launcher places a program, it is a host
    // program again.
    std::vector<uint8_t> mem(32u << 20, 0);
    // The wrapped segment starts at 0x60 in the file and was made for 0x100000, so its entry is
    // 0x100008.
    std::copy(img.begin() + 0x60, img.end(), mem.begin() + 0x100000);
    std::vector<uint8_t> host;
    ASSERT_TRUE(eeimg::unwrapAt(mem.data(), mem.size(), 0x100008, host));
    EXPECT_EQ(host, program);
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/mass0"));
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/host"));
}

TEST(Carry, RunStateSurvivesTheTrip)
{
    std::string dir = tempDir();
    // CROSS is down from 0 to 100 ms, so a state saved at 50 ms has it held.
    writeAll(dir + "/s.txt", "press CROSS 100\nwait 400\nkey UP\nwait 100\n");
    std::string err;
    ASSERT_EQ(sim::startScript(dir + "/s.txt", dir + "/shots", err), 0);
    sim::setConsoleDir(dir);
    sim::setHeadless(true);
    sim::setVirtualClock(true);
    sim::setClockTicks(0);
    sim::setPalTiming(false);
    sim::padPort(0) = {};
    sim::padPort(1) = {};
    sim::padPort(1).kind = sim::PAD_DIGITAL;
    sim::padPort(1).lx = 9;
    sim::runScript(0);
    for (int i = 0; i < 3; i++) sim::vsync();
    sim::KeyEvent k;
    k.ascii = 'z';
    sim::pushKey(k);
    // The entry stays registered after this test: what it writes must too.
    static std::string carried;
    carried.clear();
    // Seven bytes with a zero in the middle: the length must travel with the value, or it would
    // end after abc.
    sim::registerCarriedState("test.unit", [] { return std::string("abc\0def", 7); },
                              [](const std::string &v) { carried = v; });
    std::string blob = sim::saveRun();
    size_t pos = sim::scriptPosition();

    // These are changed before loading, so the values found afterwards must have come from the
    // blob.
    sim::setConsoleDir("/elsewhere");
    sim::setHeadless(false);
    sim::setClockTicks(0);
    sim::padPort(0) = {};
    sim::padPort(1) = {};
    ASSERT_EQ(sim::loadRun(blob), 0);
    EXPECT_EQ(sim::consoleDir(), dir);
    EXPECT_TRUE(sim::headless());
    EXPECT_TRUE(sim::scripted());
    EXPECT_EQ(sim::nowMs(), 50u);
    EXPECT_EQ(sim::scriptPosition(), pos);
    EXPECT_EQ(sim::shotsDir(), dir + "/shots");
    EXPECT_EQ(sim::padPort(0).buttons, 0x4000u);
    EXPECT_EQ(sim::padPort(1).kind, sim::PAD_DIGITAL);
    EXPECT_EQ(sim::padPort(1).lx, 9);
    ASSERT_TRUE(sim::popKey(k));
    EXPECT_EQ(k.ascii, 'z');
    EXPECT_EQ(carried, std::string("abc\0def", 7));
    EXPECT_NE(sim::loadRun(blob.substr(0, blob.size() - 3)), 0);
    EXPECT_NE(sim::loadRun("nonsense"), 0);
}

// Lines held back by a key nobody read yet stay as far behind in the
// program a hand-over starts.
TEST(Carry, TheLagOfAWaitForKeysCarriesOver)
{
    // type a takes 0 to 50 ms and wait 100 follows, so by the script the hold is due at 150 and
    // the release at 250.
    std::string dir = tempDir();
    writeAll(dir + "/s.txt", "type a\nwait 100\nhold CROSS\nwait 100\nrelease CROSS\nwait 1000\n");
    std::string err;
    ASSERT_EQ(sim::startScript(dir + "/s.txt", "", err), 0);
    sim::setConsoleDir(dir);
    sim::setVirtualClock(true);
    sim::setClockTicks(0);
    sim::setPalTiming(false);
    sim::padPort(0) = {};
    sim::KeyEvent k;
    while (sim::popKey(k)) {
    }
    sim::runScript(0);
    // The hold is due at 150 ms; the key is read at 400.
    while (sim::nowMs() < 400) sim::vsync();
    EXPECT_EQ(sim::padPort(0).buttons, 0u);
    ASSERT_TRUE(sim::popKey(k));
    sim::vsync();
    ASSERT_EQ(sim::padPort(0).buttons, 0x4000u);
    const uint64_t heldAt = sim::nowMs();
    std::string blob = sim::saveRun();

    // Plays the part of the next program, which opens the script and then loads the blob. Without
    // the lag, the release would count as due at 250, already past, and CROSS would be let go at
    // once instead of about 100 ms after heldAt.
    ASSERT_EQ(sim::startScript(dir + "/s.txt", "", err), 0);
    ASSERT_EQ(sim::loadRun(blob), 0);
    // The release keeps its 100 ms after the late hold (each loop stops at
    // the first vsync at or past its time).
    while (sim::nowMs() < heldAt + 80) sim::vsync();
    EXPECT_EQ(sim::padPort(0).buttons, 0x4000u);
    while (sim::nowMs() < heldAt + 120) sim::vsync();
    EXPECT_EQ(sim::padPort(0).buttons, 0u);
    sim::stopScript();
}

}  // namespace

namespace {

TEST(ConsoleReset, RunSideBackToPowerOn)
{
    // A script, a clock at 5 s, PAL and a changed byte in memory: each differs from power-on, so
    // one that outlived the reset would show below.
    std::string dir = tempDir();
    writeAll(dir + "/s.txt", "wait 100\npress CROSS\n");
    std::string err;
    ASSERT_EQ(sim::startScript(dir + "/s.txt", "", err), 0);
    sim::setVirtualClock(true);
    sim::setClockTicks(5000 * sim::kTicksPerMs);
    sim::setPalTiming(true);
    static_cast<u8 *>(eeAddr(0x100000))[0] = 1;
    sim::noteElfLoaded(0x100008, "mc0:/X.ELF");

    sim::resetConsole();
    EXPECT_FALSE(sim::scripted());
    EXPECT_LT(sim::nowMs(), 1000u);
    EXPECT_NEAR(sim::vsyncMs(), 1000.0 / 60, 1e-9);
    EXPECT_EQ(static_cast<u8 *>(eeAddr(0x100000))[0], 0);
    EXPECT_EQ(sim::scriptPath(), "");
    // No script left to play: vsyncs run nothing and end nothing.
    for (int i = 0; i < 3; i++) sim::vsync();
    EXPECT_EQ(sim::padPort(0).buttons, 0u);
}

}  // namespace
