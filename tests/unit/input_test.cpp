// Pads and keyboard through the simulated console: auto-repeat on the virtual
// clock, DualShock sticks, and keys mapped onto buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/console.h"
#include "core/run_state.h"
#include "ee/fcntl_ee.h"
#include "ee/fileXio_rpc.h"
#include "ee/libkbd.h"
#include "ee/libpad.h"
#include "input/input_sim.h"
#include "launcher/input.h"
#include "launcher/iop_drivers.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/timer.h"
#include "scratch_dir.h"

namespace {

// Drives the launcher's input code on a virtual clock that moves only when a test sets it, so
// repeat times are exact to the millisecond. Pads, clock, settings and padPressed are global
// state, which SetUp puts back before each test: a DualShock in port 0, nothing in port 1 and the
// keyboard switched on.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::resetConsole();
        sim::setVirtualClock(true);
        sim::setClockTicks(0);
        timerReset();
        resetInput();
        swapKeys = 0;
        initConfig();
        settings->USBKBD_USED = 1;
        // The kinds are set before initPads, which the tests call themselves, because the launcher
        // settles each port's kind in that call.
        sim::padPort(0).kind = sim::PAD_DUALSHOCK;
        sim::padPort(1).kind = sim::PAD_NONE;
    }

    // One poll at console time ms with these buttons held on a port.
    int pollAt(uint64_t ms)
    {
        // The clock is moved before the poll, since the repeat logic compares the time it sees
        // during the poll. The result is padPressed, the newly reported buttons, and not the
        // return value of pollPads.
        sim::setClockTicks(ms * sim::kTicksPerMs);
        pollPads();
        return padPressed;
    }

    // The buttons stay held over later polls until this is called again, with 0 to release them.
    static void hold(int port, uint32_t buttons) { sim::padPort(port).buttons = buttons; }
    static void sticks(int port, int lx, int ly, int rx, int ry)
    {
        // The values are stick positions from 0 to 255, with 128 as the centre. Y grows downwards.
        auto &p = sim::padPort(port);
        p.lx = (uint8_t)lx;
        p.ly = (uint8_t)ly;
        p.rx = (uint8_t)rx;
        p.ry = (uint8_t)ry;
    }

    static void startKeyboard()
    {
        // The driver has to run before the client starts: PS2KbdInit returns 0 without it, as
        // KeyboardNeedsItsDriver checks.
        ASSERT_EQ(sim::startBuiltinModule(sim::kUsbKbdService, 0, nullptr, "image"), 0);
        ASSERT_EQ(PS2KbdInit(), 1);
    }
};

// One poll: the time, the buttons held at that moment and the padPressed it must give. The steps
// of a test build on each other and have to stay in ascending time.
struct PollStep {
    uint64_t ms;
    uint32_t held;
    int expected;
};

// A repeat fires once the clock is past its due time, and the next one is counted from the poll
// that fired. The press at 0 is due at 400 and fires at 401; the next is due at 401 + 83 = 484 and
// fires at 485. The new press at 510 is due at 910 and fires at 911.
TEST_F(InputTest, HeldButtonRepeatsAfter400Then83Then40)
{
    ASSERT_EQ(initPads(), 1);
    // A press at 0, held: the first repeat comes once the clock is past 400.
    const PollStep steps[] = {
        {0, PAD_CROSS, PAD_CROSS},   {17, PAD_CROSS, 0},  {400, PAD_CROSS, 0},
        {401, PAD_CROSS, PAD_CROSS}, {484, PAD_CROSS, 0}, {485, PAD_CROSS, PAD_CROSS},
        // Released and pressed again: the delay starts over.
        {500, 0, 0}, {510, PAD_CROSS, PAD_CROSS}, {900, PAD_CROSS, 0}, {911, PAD_CROSS, PAD_CROSS},
    };
    for (const auto &s : steps) {
        hold(0, s.held);
        EXPECT_EQ(pollAt(s.ms), s.expected) << "at " << s.ms << " ms";
    }
}

TEST_F(InputTest, RepeatRateSteps83To40AfterTwentyRepeats)
{
    ASSERT_EQ(initPads(), 1);
    hold(0, PAD_SQUARE);
    std::vector<uint64_t> fired;
    for (uint64_t t = 0; t <= 2300; ++t)
        if (pollAt(t) == PAD_SQUARE)
            fired.push_back(t);
    // Polled every ms, a repeat fires 1 ms after its due time.
    std::vector<uint64_t> expected = {0, 401};
    // The first repeat comes at 401 and the twenty after it 84 ms apart, the last of them at 401 +
    // 20 * 84 = 2081. From there the step is 41: 2122, 2163, 2204, 2245 and 2286, with the next
    // one past the end of the loop.
    for (int i = 0; i < 20; ++i)
        expected.push_back(expected.back() + 84);
    while (expected.back() + 41 <= 2300)
        expected.push_back(expected.back() + 41);
    EXPECT_EQ(fired, expected);
}

// At 200 only UP is new, but the changed button word starts the delay again for both. CROSS
// therefore does not repeat at 401, and the two fire together once the clock is past 200 + 400.
TEST_F(InputTest, SecondButtonIsNewAndRestartsTheDelayForBoth)
{
    ASSERT_EQ(initPads(), 1);
    const PollStep steps[] = {
        {0, PAD_CROSS, PAD_CROSS},
        {200, PAD_CROSS | PAD_UP, PAD_UP},
        {401, PAD_CROSS | PAD_UP, 0},
        {600, PAD_CROSS | PAD_UP, 0},
        {601, PAD_CROSS | PAD_UP, PAD_CROSS | PAD_UP},
    };
    for (const auto &s : steps) {
        hold(0, s.held);
        EXPECT_EQ(pollAt(s.ms), s.expected) << "at " << s.ms << " ms";
    }
}

TEST_F(InputTest, StickExaminationByPadKinds)
{
    struct Case {
        const char *name;
        int kind0, kind1;
        // sticks of both ports (lx, ly, rx, ry) and held buttons
        int s0[4], s1[4];
        uint32_t held0, held1;
        std::vector<int> expected;  // padPressed on polls 0, 1, 2, ... (30 ms apart)
        // An empty list leaves stickMagnitude unchecked for that case.
        std::vector<int> magnitude;
    };
    // The centre position, short so that the stick columns of the table stay readable.
    const int C = 128;
    // The dead zone runs from 65 to 190 and the magnitude is the distance from its outer edge: 255
    // - 191 = 64, 200 - 191 = 9, 64 - 10 = 54. At 191 a direction is reported with magnitude 0. In
    // between, a poll that skips the sticks leaves the old magnitude standing, and the direction
    // counts as a new press at the next look.
    const Case cases[] = {
        // One DualShock: every second poll looks at the sticks.
        {"left stick right at 255", sim::PAD_DUALSHOCK, sim::PAD_NONE, {255, C, C, C}, {C, C, C, C}, 0, 0,
         {0, PAD_LSTICK_RIGHT, 0, PAD_LSTICK_RIGHT}, {0, 64, 64, 64}},
        {"stick replaces the buttons", sim::PAD_DUALSHOCK, sim::PAD_NONE, {255, C, C, C}, {C, C, C, C},
         PAD_CIRCLE, 0, {PAD_CIRCLE, PAD_LSTICK_RIGHT, PAD_CIRCLE, PAD_LSTICK_RIGHT}, {}},
        {"191 is outside the dead zone", sim::PAD_DUALSHOCK, sim::PAD_NONE, {191, C, C, C}, {C, C, C, C}, 0,
         0, {0, PAD_LSTICK_RIGHT}, {0, 0}},
        {"190 and 65 are inside it", sim::PAD_DUALSHOCK, sim::PAD_NONE, {190, 65, 65, 190}, {C, C, C, C},
         PAD_START, 0, {PAD_START, 0, 0, 0}, {}},
        {"right stick first", sim::PAD_DUALSHOCK, sim::PAD_NONE, {255, 0, C, 0}, {C, C, C, C}, 0, 0,
         {0, PAD_RSTICK_UP}, {0, 64}},
        {"right X before right Y", sim::PAD_DUALSHOCK, sim::PAD_NONE, {C, C, 10, 250}, {C, C, C, C}, 0, 0,
         {0, PAD_RSTICK_LEFT}, {0, 54}},
        {"left stick up and down", sim::PAD_DUALSHOCK, sim::PAD_NONE, {C, 0, C, C}, {C, C, C, C}, 0, 0,
         {0, PAD_LSTICK_UP}, {0, 64}},
        {"left stick down", sim::PAD_DUALSHOCK, sim::PAD_NONE, {C, 200, C, C}, {C, C, C, C}, 0, 0,
         {0, PAD_LSTICK_DOWN}, {0, 9}},
        // Two DualShocks: the shared counter moves twice a poll, so only the
        // second port's sticks count, on every poll.
        {"two DualShocks", sim::PAD_DUALSHOCK, sim::PAD_DUALSHOCK, {255, C, C, C}, {C, C, C, 255}, PAD_CROSS,
         PAD_SQUARE, {PAD_CROSS | PAD_RSTICK_DOWN, 0, 0, 0}, {64, 64, 64, 64}},
        // A digital pad never reports the sticks.
        {"digital pad", sim::PAD_DIGITAL, sim::PAD_NONE, {255, 0, 0, 255}, {C, C, C, C}, PAD_UP, 0,
         {PAD_UP, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh console, because the poll counter, the repeat state and
        // the pad kinds would otherwise carry over. The kinds must be in place before initPads.
        sim::resetConsole();
        sim::setVirtualClock(true);
        resetInput();
        timerReset();
        sim::padPort(0).kind = c.kind0;
        sim::padPort(1).kind = c.kind1;
        ASSERT_EQ(initPads(), 1);
        sticks(0, c.s0[0], c.s0[1], c.s0[2], c.s0[3]);
        sticks(1, c.s1[0], c.s1[1], c.s1[2], c.s1[3]);
        hold(0, c.held0);
        hold(1, c.held1);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // Four polls 30 ms apart span 90 ms, well under the 400 ms delay, so no auto-repeat
            // mixes with the expected values.
            EXPECT_EQ(pollAt(1000 + 30 * i), c.expected[i]) << "poll " << i;
            if (i < c.magnitude.size()) {
                EXPECT_EQ(stickMagnitude, c.magnitude[i]) << "poll " << i;
            }
        }
    }
}

TEST_F(InputTest, PadKindsFromTheModeTable)
{
    sim::padPort(0).kind = sim::PAD_DIGITAL;
    sim::padPort(1).kind = sim::PAD_DUALSHOCK;
    ASSERT_EQ(initPads(), 1);
    EXPECT_EQ(padPorts[0].padKind, PAD_KIND_DIGITAL);
    EXPECT_EQ(padPorts[1].padKind, PAD_KIND_DUALSHOCK);

    sim::resetConsole();
    resetInput();
    sim::padPort(0).kind = sim::PAD_NONE;
    sim::padPort(1).kind = sim::PAD_NONE;
    ASSERT_EQ(initPads(), 1);
    // initPads succeeds with both ports empty, and the kind is then recorded as unknown.
    EXPECT_EQ(padPorts[0].padKind, PAD_KIND_UNKNOWN);
    // Plugged in later, the DualShock mode asked for while empty holds, but the
    // kind found at start-up stays: no sticks.
    sim::padPort(0).kind = sim::PAD_DUALSHOCK;
    // The stick is pushed fully to the right, so a direction would appear on one of the two polls
    // if the sticks were looked at.
    sticks(0, 255, 128, 128, 128);
    EXPECT_EQ(pollAt(10), 0);
    EXPECT_EQ(pollAt(20), 0);
}

TEST_F(InputTest, UnpluggedPortReportsNothingAndKeepsItsRepeatState)
{
    ASSERT_EQ(initPads(), 1);
    hold(0, PAD_CIRCLE);
    EXPECT_EQ(pollAt(0), PAD_CIRCLE);
    EXPECT_NE(awaitPadStable(0, 0), 0);
    sim::padPort(0).kind = sim::PAD_NONE;
    EXPECT_EQ(awaitPadStable(0, 0), 0);
    sim::setClockTicks(500 * sim::kTicksPerMs);
    EXPECT_EQ(pollPads(), 0);
    EXPECT_EQ(padPressed, 0);
    // Returning at all is the check here: a wait for the empty port would hang the test.
    awaitAnyPad();  // returns: port 0 is disconnected
    // Plugged back with the button still held: the word did not change, so it
    // repeats on the old schedule.
    sim::padPort(0).kind = sim::PAD_DUALSHOCK;
    EXPECT_EQ(pollAt(501), PAD_CIRCLE);
}

TEST_F(InputTest, EveryKeyOfTheTableMapsToItsButton)
{
    startKeyboard();
    struct Row {
        sim::KeyEvent key;
        int button, swapped;
    };
    // A KeyEvent holds an ASCII value and a special code, and one of the two is 0. ch builds a
    // plain key, which arrives as one byte, and sp a special key, which arrives as ESC and the
    // code.
    auto ch = [](char c) { return sim::KeyEvent{(uint8_t)c, 0}; };
    auto sp = [](int code) { return sim::KeyEvent{0, (uint8_t)code}; };
    const Row rows[] = {
        {ch('\n'), PAD_CIRCLE, PAD_CROSS}, {ch(' '), PAD_CROSS, PAD_CIRCLE},
        {ch('k'), PAD_CIRCLE, PAD_CIRCLE}, {ch('m'), PAD_CROSS, PAD_CROSS},
        {ch('j'), PAD_SQUARE, PAD_SQUARE}, {ch('i'), PAD_TRIANGLE, PAD_TRIANGLE},
        {ch('1'), PAD_L1, PAD_L1},         {ch('0'), PAD_R1, PAD_R1},
        {ch('2'), PAD_L2, PAD_L2},         {ch('9'), PAD_R2, PAD_R2},
        {ch('3'), PAD_L3, PAD_L3},         {ch('8'), PAD_R3, PAD_R3},
        {ch('w'), PAD_UP, PAD_UP},         {ch('z'), PAD_DOWN, PAD_DOWN},
        {ch('a'), PAD_LEFT, PAD_LEFT},     {ch('s'), PAD_RIGHT, PAD_RIGHT},
        {sp(0x01), PAD_L1, PAD_L1},        {sp(0x0C), PAD_R1, PAD_R1},
        {sp(0x02), PAD_L2, PAD_L2},        {sp(0x0B), PAD_R2, PAD_R2},
        {sp(0x03), PAD_L3, PAD_L3},        {sp(0x0A), PAD_R3, PAD_R3},
        {sp(0x1B), PAD_TRIANGLE, PAD_TRIANGLE}, {sp('$'), PAD_TRIANGLE, PAD_TRIANGLE},
        {sp('#'), PAD_SELECT, PAD_SELECT}, {sp('&'), PAD_START, PAD_START},
        {sp('%'), PAD_CIRCLE, PAD_CIRCLE}, {sp('('), PAD_CROSS, PAD_CROSS},
        {sp(0x27), PAD_SQUARE, PAD_SQUARE}, {sp(','), PAD_UP, PAD_UP},
        {sp('+'), PAD_DOWN, PAD_DOWN},     {sp('*'), PAD_LEFT, PAD_LEFT},
        {sp(')'), PAD_RIGHT, PAD_RIGHT},
    };
    // swapKeys exchanges only what Enter and Space deliver. The letters 'k' and 'm' and the
    // special keys for the same buttons stay as they are, as the two columns show.
    for (int swap = 0; swap < 2; ++swap) {
        swapKeys = swap;
        for (const Row &r : rows) {
            SCOPED_TRACE(testing::Message() << "ascii " << int(r.key.ascii) << " special " << int(r.key.special)
                                            << " swap " << swap);
            // The odd start value proves that the poll wrote padPressed itself and did not leave
            // over the result of the previous row.
            padPressed = 0x5A5A;
            sim::pushKey(r.key);
            EXPECT_EQ(pollKeyboardAsPad(), 1);
            EXPECT_EQ(padPressed, swap ? r.swapped : r.button);
            EXPECT_EQ(pollKeyboardAsPad(), 0);  // the pair was read whole
        }
    }
}

TEST_F(InputTest, UnmappedKeysAndDisabledKeyboardLeavePadPressed)
{
    startKeyboard();
    // The capitals are here because only the lower-case letters are mapped.
    for (char c : {'K', 'M', 'x', '5', '\t'}) {
        padPressed = 0x77;
        sim::pushKey({(uint8_t)c, 0});
        EXPECT_EQ(pollKeyboardAsPad(), 0) << c;
        EXPECT_EQ(padPressed, 0x77) << c;
    }
    // Special keys outside the table (F4, Page Down's neighbours ...).
    for (int code : {0x04, 0x20, 0x22}) {
        sim::pushKey({0, (uint8_t)code});
        EXPECT_EQ(pollKeyboardAsPad(), 0) << code;
        char left;
        // If only the ESC were taken, the code byte would stay in the queue and be read as a plain
        // key by the next poll.
        EXPECT_EQ(PS2KbdRead(&left), 0) << "both bytes taken";
    }

    // With the setting off the poll must leave the queue alone as well as padPressed, so the 'k'
    // is still there when the keyboard is switched on again.
    settings->USBKBD_USED = 0;
    sim::pushKey({'k', 0});
    EXPECT_EQ(pollKeyboardAsPad(), 0);
    EXPECT_EQ(padPressed, 0x77);
    settings->USBKBD_USED = 1;
    EXPECT_EQ(pollKeyboardAsPad(), 1) << "the key was not read while the keyboard was off";
    EXPECT_EQ(padPressed, PAD_CIRCLE);
}

TEST_F(InputTest, PollInputTakesTheKeyboardOnlyWhenThePadsGiveNothing)
{
    startKeyboard();
    ASSERT_EQ(initPads(), 1);
    sim::pushKey({'s', 0});
    hold(0, PAD_UP);
    // UP is a new press, so the pads win and the 's' waits in the keyboard queue. At 100 ms UP is
    // held but its repeat is not yet due, so the pads give nothing and the waiting key is
    // delivered.
    EXPECT_NE(pollInput(), 0);
    EXPECT_EQ(padPressed, PAD_UP);
    // Held, not new: now the key comes through.
    sim::setClockTicks(100 * sim::kTicksPerMs);
    EXPECT_EQ(pollInput(), 1);
    EXPECT_EQ(padPressed, PAD_RIGHT);
    sim::setClockTicks(200 * sim::kTicksPerMs);
    EXPECT_EQ(pollInput(), 0);
    EXPECT_EQ(padPressed, 0);
}

TEST_F(InputTest, LoadedMapsChangeWhatKeysDeliver)
{
    startKeyboard();
    int fd = fileXioOpen(USBKBD_DEVICE, O_RDONLY);
    ASSERT_GE(fd, 0);
    // A layout that swaps the y and z keys and moves Home off the special keys.
    uint8_t keymap[768] = {}, special[256] = {}, ctrl[256] = {}, alt[256] = {};
    for (int i = 0; i < 26; ++i) {
        keymap[0x04 + i] = (uint8_t)('a' + i);
        keymap[256 + 0x04 + i] = (uint8_t)('A' + i);
    }
    keymap[0x1C] = 'z';  // the key marked y
    keymap[0x1D] = 'y';  // the key marked z
    keymap[0x29] = 0x1B; // Escape types a lone ESC byte
    special[0x4F] = ')'; // Right arrow still special
    EXPECT_EQ(fileXioIoctl(fd, KBD_IOCTL_SET_KEYMAP, keymap), 0);
    EXPECT_EQ(fileXioIoctl(fd, KBD_IOCTL_SET_SPECIALMAP, special), 0);
    EXPECT_EQ(fileXioIoctl(fd, KBD_IOCTL_SET_CTRLMAP, ctrl), 0);
    EXPECT_EQ(fileXioIoctl(fd, KBD_IOCTL_SET_ALTMAP, alt), 0);
    fileXioClose(fd);

    // pushKey names a key by what it types in the default layout, so {'z', 0} is the key with code
    // 0x1D whatever map is loaded. The lambda reads until the queue is empty, so a special key
    // shows both its bytes.
    auto typed = [](sim::KeyEvent ev) {
        sim::pushKey(ev);
        std::string out;
        char c;
        while (PS2KbdRead(&c))
            out += c;
        return out;
    };
    EXPECT_EQ(typed({'z', 0}), "y");
    EXPECT_EQ(typed({'y', 0}), "z");
    EXPECT_EQ(typed({'Q', 0}), "Q");
    EXPECT_EQ(typed({0, 0x24}), "") << "Home gives nothing under this map";
    EXPECT_EQ(typed({0, 0x29}), "\x1b)");
    // 'z' now types 'y', which maps to no button.
    sim::pushKey({'z', 0});
    // Cleared so that a later look at padPressed cannot see a value from before the maps were
    // loaded.
    padPressed = 0;
    EXPECT_EQ(pollKeyboardAsPad(), 0);
    // A lone ESC, with nothing after it, stands for ESC ESC: TRIANGLE.
    sim::pushKey({0, 0x1B});
    EXPECT_EQ(pollKeyboardAsPad(), 1);
    EXPECT_EQ(padPressed, PAD_TRIANGLE);
}

TEST_F(InputTest, LoadedMapsOutlastAHandOver)
{
    startKeyboard();
    int fd = fileXioOpen(USBKBD_DEVICE, O_RDONLY);
    ASSERT_GE(fd, 0);
    uint8_t keymap[768] = {};
    keymap[0x1D] = 'y';  // the key marked z
    ASSERT_EQ(fileXioIoctl(fd, KBD_IOCTL_SET_KEYMAP, keymap), 0);
    fileXioClose(fd);
    // The states are saved before the keyboard is reset and loaded before the driver starts again.
    // 'z' would come back as 'z' if the driver started with its default map.
    auto carried = sim::saveCarriedStates();
    sim::resetUsbKeyboard();
    sim::loadCarriedStates(carried);
    startKeyboard();
    sim::pushKey({'z', 0});
    char c = 0;
    ASSERT_EQ(PS2KbdRead(&c), 1);
    EXPECT_EQ(c, 'y');
}

TEST_F(InputTest, KeyboardNeedsItsDriver)
{
    char c;
    EXPECT_EQ(PS2KbdInit(), 0);
    // The key is pushed while no driver runs. It cannot be read yet, but it is kept and comes out
    // as soon as the driver and the client are up.
    sim::pushKey({'k', 0});
    EXPECT_EQ(PS2KbdRead(&c), 0);
    EXPECT_LT(fileXioOpen(USBKBD_DEVICE, O_RDONLY), 0);
    startKeyboard();
    EXPECT_EQ(PS2KbdRead(&c), 1);
    EXPECT_EQ(c, 'k');
}

// A keyboard map file on the host device of dir: the default layout with the
// y and z keys exchanged, padded or cut to size.
void writeMapFile(const std::string &dir, size_t size)
{
    // The file is the four maps in a row: 768 bytes of keymap, then 256 each for special, Ctrl and
    // Alt, 1536 in all. The special map therefore starts at 768, and the entry for Escape lies at
    // 768 + 0x29.
    std::string maps(1536, '\0');
    for (int i = 0; i < 26; ++i) {
        maps[0x04 + i] = (char)('a' + i);
        maps[256 + 0x04 + i] = (char)('A' + i);
    }
    maps[0x1C] = 'z';
    maps[0x1D] = 'y';
    maps[768 + 0x29] = 0x1B;  // Escape stays special
    maps.resize(size, '\0');
    std::filesystem::create_directories(dir + "/host");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before startKbd opens it.
    std::ofstream(dir + "/host/KBD.MAP", std::ios::binary) << maps;
}

TEST_F(InputTest, StartKbdLoadsOnlyAWholeMapFile)
{
    struct Case {
        size_t size;
        const char *typedZ;
    };
    // Only exactly 1536 bytes count as a map. One byte less or more leaves the default layout in
    // force, and the key marked z types 'z'.
    for (const Case c : {Case{1536, "y"}, Case{1535, "z"}, Case{1537, "z"}}) {
        SCOPED_TRACE(c.size);
        testsupport::ScratchDir dir("velkbd");
        ASSERT_FALSE(dir.path().empty());
        writeMapFile(dir.path(), c.size);
        sim::resetConsole();
        // Forgets which drivers were started, so that startKbd does its work again for each size.
        // KBDMAP_FILE is set after initConfig, which would otherwise replace it.
        resetIopDrivers();
        sim::setConsoleDir(dir.path());
        initConfig();
        std::strcpy(settings->KBDMAP_FILE, "host:KBD.MAP");
        // The driver module, as the USB loader would start it.
        ASSERT_EQ(sim::startBuiltinModule(sim::kUsbKbdService, 0, nullptr, "image"), 0);
        startKbd();
        EXPECT_EQ(LoadFlags[LF_KBD_STARTED], 1);
        sim::pushKey({'z', 0});
        // The second byte stays 0, so the single character read can be compared as a C string.
        char got[2] = {0, 0};
        ASSERT_EQ(PS2KbdRead(got), 1);
        EXPECT_STREQ(got, c.typedZ);
    }
}

TEST_F(InputTest, StartKbdDoesNothingWithTheKeyboardOff)
{
    resetIopDrivers();
    settings->USBKBD_USED = 0;
    // The driver itself is running, so the unread key below is down to startKbd having left the
    // client alone because of the setting.
    ASSERT_EQ(sim::startBuiltinModule(sim::kUsbKbdService, 0, nullptr, "image"), 0);
    startKbd();
    EXPECT_EQ(LoadFlags[LF_KBD_STARTED], 0);
    sim::pushKey({'k', 0});
    char c;
    EXPECT_EQ(PS2KbdRead(&c), 0) << "the client was never started";
}

}  // namespace
