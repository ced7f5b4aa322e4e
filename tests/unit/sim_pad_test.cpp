// The simulated pad client: states and frames from what is plugged in.
#include <gtest/gtest.h>

#include "core/console.h"
#include "ee/libkbd.h"
#include "ee/libpad.h"

#include <string>
#include "input/input_sim.h"

namespace {

// Drives the simulated pad library by writing port states directly and reading them back through
// the libpad calls. SetUp resets the console and the pad client, replaces both port states, and
// needs padInit to succeed before a test opens a port. What is plugged in and what is open are
// separate: tests change a port's kind before or after padPortOpen and check how state and frames
// follow. The keyboard test reaches the same port 0 state through host key events instead.
class SimPadTest : public ::testing::Test {
protected:
    alignas(64) unsigned char area[2][256];
    void SetUp() override
    {
        sim::resetConsole();
        sim::resetPadClient();
        sim::padPort(0) = sim::PadPortState{};
        sim::padPort(1) = sim::PadPortState{};
        ASSERT_EQ(padInit(0), 1);
    }
};

TEST_F(SimPadTest, FrameCarriesActiveLowButtonsAndSticksInDualShockMode)
{
    sim::padPort(0).kind = sim::PAD_DUALSHOCK;
    ASSERT_EQ(padPortOpen(0, 0, area[0]), 1);
    EXPECT_EQ(padGetState(0, 0), PAD_STATE_STABLE);
    auto &p = sim::padPort(0);
    p.buttons = 0x4000 | 0x0010;  // CROSS, UP
    p.lx = 255;
    p.ly = 1;
    p.rx = 2;
    p.ry = 3;
    padButtonStatus f;
    // Digital mode until DualShock mode is asked for: sticks centred.
    ASSERT_NE(padRead(0, 0, &f), 0);
    // A held button is a cleared bit: 0xFFFF & ~0x4010 is 0xBFEF, so the low byte is 0xEF and the
    // high byte 0xBF.
    EXPECT_EQ(f.btnsLo | (f.btnsHi << 8), 0xFFFF & ~0x4010);
    EXPECT_EQ(f.ljoy_h, 0x80);
    ASSERT_EQ(padSetMainMode(0, 0, PAD_MMODE_DUALSHOCK, PAD_MMODE_LOCK), 1);
    ASSERT_NE(padRead(0, 0, &f), 0);
    // Raw bytes pin the frame layout, right stick before left. The four stick values differ, so
    // swapped axes would show.
    const unsigned char *raw = reinterpret_cast<const unsigned char *>(&f);
    EXPECT_EQ(raw[2], 0xEF);  // UP (0x10) held
    EXPECT_EQ(raw[3], 0xBF);  // CROSS (0x4000) held
    EXPECT_EQ(raw[4], 2);     // right X
    EXPECT_EQ(raw[5], 3);     // right Y
    EXPECT_EQ(raw[6], 255);   // left X
    EXPECT_EQ(raw[7], 1);     // left Y
}

TEST_F(SimPadTest, StatesAndModeTablesByWhatIsPlugged)
{
    sim::padPort(0).kind = sim::PAD_DIGITAL;
    sim::padPort(1).kind = sim::PAD_NONE;
    EXPECT_EQ(padGetState(0, 0), PAD_STATE_DISCONN) << "not open yet";
    ASSERT_EQ(padPortOpen(0, 0, area[0]), 1);
    ASSERT_EQ(padPortOpen(1, 0, area[1]), 1);
    EXPECT_EQ(padPortOpen(1, 0, area[1]), 0) << "already open";
    EXPECT_EQ(padInfoMode(0, 0, PAD_MODETABLE, -1), 0);
    EXPECT_EQ(padGetState(1, 0), PAD_STATE_DISCONN);
    padButtonStatus f;
    EXPECT_EQ(padRead(1, 0, &f), 0);

    sim::padPort(1).kind = sim::PAD_DUALSHOCK;
    // The port was opened while empty, so a pad plugged in later needs no second padPortOpen.
    EXPECT_EQ(padGetState(1, 0), PAD_STATE_STABLE);
    // Index -1 asks for the number of modes; index 1 is then the last of the two.
    int n = padInfoMode(1, 0, PAD_MODETABLE, -1);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(padInfoMode(1, 0, PAD_MODETABLE, 1), PAD_TYPE_DUALSHOCK);

    // Unplugged while open: disconnected, no frames.
    sim::padPort(0).kind = sim::PAD_NONE;
    EXPECT_EQ(padGetState(0, 0), PAD_STATE_DISCONN);
    EXPECT_EQ(padRead(0, 0, &f), 0);
    EXPECT_EQ(padPortClose(0, 0), 1);
    EXPECT_EQ(padPortOpen(2, 0, area[0]), 0);
}

}  // namespace

namespace {

// SDL scancodes are USB usage ids.
enum { SC_A = 0x04, SC_K = 0x0E, SC_X = 0x1B, SC_UP = 0x52, SC_RETURN = 0x28, SC_F1 = 0x3A, SC_RCTRL = 0xE4 };

TEST(HostKeyboard, DrivesPadOneThenTypesAfterTheSwitchKey)
{
    sim::resetConsole();
    sim::padPort(0) = sim::PadPortState{};
    sim::hostKeyEvent(SC_X, true, 0);
    sim::hostKeyEvent(SC_UP, true, 0);
    EXPECT_EQ(sim::padPort(0).buttons, 0x4000u | 0x0010u);
    sim::hostKeyEvent(SC_X, false, 0);
    EXPECT_EQ(sim::padPort(0).buttons, 0x0010u);

    ASSERT_EQ(sim::startBuiltinModule(sim::kUsbKbdService, 0, nullptr, "image"), 0);
    ASSERT_EQ(PS2KbdInit(), 1);
    sim::hostKeyEvent(SC_RCTRL, true, 0);
    // The release must leave the switch as it is: the way back below happens on the press alone.
    sim::hostKeyEvent(SC_RCTRL, false, 0);
    EXPECT_TRUE(sim::hostKeyboardIsUsbKeyboard());
    EXPECT_EQ(sim::padPort(0).buttons, 0u) << "held buttons let go at the switch";
    // Keys now go to the USB keyboard, through its maps, and not to the pad.
    sim::hostKeyEvent(SC_K, true, sim::KBD_MOD_SHIFT);
    sim::hostKeyEvent(SC_A, true, sim::KBD_MOD_CTRL);
    sim::hostKeyEvent(SC_RETURN, true, 0);
    sim::hostKeyEvent(SC_F1, true, 0);
    sim::hostKeyEvent(SC_X, true, 0);
    EXPECT_EQ(sim::padPort(0).buttons, 0u);
    std::string typed;
    char c;
    while (PS2KbdRead(&c))
        typed += c;
    // Five keys give six bytes: shift+K is K, ctrl+A is 0x01, return is a newline, F1 is the pair
    // 0x1B 0x01, and X is x.
    EXPECT_EQ(typed, std::string("K\x01\n\x1b\x01x"));

    sim::hostKeyEvent(SC_RCTRL, true, 0);
    EXPECT_FALSE(sim::hostKeyboardIsUsbKeyboard());
    sim::hostKeyEvent(SC_RETURN, true, 0);
    EXPECT_EQ(sim::padPort(0).buttons, 0x0008u);  // START
}

}  // namespace
