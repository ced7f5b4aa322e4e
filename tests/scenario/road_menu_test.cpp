// The main menu's key mode, list mode and countdown line.
#include <gtest/gtest.h>

#include "road_console.h"
#include "text_check.h"

using road::Console;

namespace {

void menuConsole(const Console &con, const std::vector<std::string> &keys)
{
    con.write("rom0/ROMVER", "0160JC20040614");  // NTSC
    con.write("host/VELMORANT.CNF", road::cnfText(keys));
}

TEST(ListMode, CursorWrapsAndTheConfirmButtonStartsTheLine)
{
    // Listed: Circle (FileBrowser), Cross, Square, Triangle (About), Select (Configure).
    const std::vector<std::string> keys = {"LK_Cross_E1 = MISC/PS2PowerOff", "LK_Square_E1 = MISC/PS2Browser"};
    struct Case {
        const char *name;
        const char *swap;
        const char *moves;  // after the UP that enters list mode
        const char *confirm;
        const char *call;
    };
    const Case cases[] = {
        // UP from line 0 goes to line 4, DOWN from line 4 back to 0.
        {"wrap", "0", "press UP\nwait 100\npress DOWN\nwait 100\npress DOWN\nwait 100\npress DOWN\nwait 100\n",
         "CIRCLE", "Exit"},
        {"plain", "0", "press DOWN\nwait 100\n", "CIRCLE", "PowerOff"},
        {"swapped", "1", "press DOWN\nwait 100\n", "CROSS", "PowerOff"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> k = keys;
        k.push_back(std::string("GUI_Swap_Keys = ") + c.swap);
        Console con;
        menuConsole(con, k);
        std::string script = std::string("wait 300\npress UP\nwait 100\n") + c.moves + "shot list.png\npress " +
                             c.confirm + "\nwait 300\n";
        scenario::RunResult r = con.run(script, {"host:VELMORANT.ELF"});
        ASSERT_EQ(r.handovers.size(), 1u) << r.out;
        EXPECT_EQ(r.handovers[0].call, c.call);
    }
}

// Presses of one button straight after each other are presses of their own.
TEST(ListMode, PressesInARowEachMoveARow)
{
    Console con;
    menuConsole(con, {"LK_Cross_E1 = MISC/PS2PowerOff", "LK_Square_E1 = MISC/PS2Browser"});
    scenario::RunResult r = con.run("wait 300\npress UP\nwait 100\npress DOWN\npress DOWN\nwait 100\n"
                                    "press CIRCLE\nwait 300\n",
                                    {"host:VELMORANT.ELF"});
    ASSERT_EQ(r.handovers.size(), 1u) << r.out;
    EXPECT_EQ(r.handovers[0].call, "Exit");  // line 2, PS2Browser
}

TEST(ListMode, CancelReturnsToKeyMode)
{
    Console con;
    menuConsole(con, {"LK_Square_E1 = MISC/PS2Browser"});
    // In list mode SQUARE is no launch key; after CROSS (cancel) it is again.
    scenario::RunResult r = con.run("wait 300\npress DOWN\nwait 100\npress SQUARE\nwait 100\npress CROSS\nwait 100\n"
                          "press SQUARE\nwait 300\n",
                          {"host:VELMORANT.ELF"});
    ASSERT_EQ(r.handovers.size(), 1u) << r.out;
    EXPECT_EQ(r.handovers[0].call, "Exit");
}

TEST(CountdownLine, CountsDownThenReadsHaltedAfterUp)
{
    Console con;
    menuConsole(con, {"LK_auto_E1 = MISC/PS2Browser", "LK_auto_Timer = 5"});
    scenario::RunResult r = con.run("wait 1500\nshot counting.png\npress UP\nwait 300\nshot halted.png\nwait 6000\n",
                          {"host:VELMORANT.ELF"});
    EXPECT_TRUE(r.handovers.empty()) << r.out;
    textcheck::Image counting = textcheck::loadPng(con.shot("counting.png"));
    textcheck::Image halted = textcheck::loadPng(con.shot("halted.png"));
    ASSERT_GT(counting.width, 0) << r.out;
    // 6000 ms at the start; after 1.5 s, 4 whole seconds remain.
    EXPECT_TRUE(textcheck::textAt(counting, 27, 56, "TIMEOUT: 4"));
    EXPECT_TRUE(textcheck::textAt(counting, 27, 88, "Default: PS2Browser"));
    EXPECT_TRUE(textcheck::textAt(counting, 16, 416, "PUSH ANY BUTTON or D-PAD!"));
    EXPECT_TRUE(textcheck::textAt(halted, 27, 56, "TIMEOUT: Halted"));
    EXPECT_TRUE(textcheck::textAt(halted, 16, 416, "\xff" "0:OK \xff" "1:Cancel"));
}

TEST(InitDelay, ButtonsWaitForTheDelay)
{
    Console con;
    menuConsole(con, {"LK_Square_E1 = MISC/PS2Browser", "Init_Delay = 3"});
    scenario::RunResult early = con.run("wait 1000\nshot delay.png\npress SQUARE\nwait 1000\n", {"host:VELMORANT.ELF"});
    EXPECT_TRUE(early.handovers.empty()) << early.out;
    textcheck::Image img = textcheck::loadPng(con.shot("delay.png"));
    ASSERT_GT(img.width, 0);
    EXPECT_TRUE(textcheck::textAt(img, 27, 56, "Init Delay: 2"));
    scenario::RunResult late = con.run("wait 3300\npress SQUARE\nwait 300\n", {"host:VELMORANT.ELF"});
    ASSERT_EQ(late.handovers.size(), 1u) << late.out;
    EXPECT_EQ(late.handovers[0].call, "Exit");
}

// The Default countdown starts afresh when the delay ends: 3 s of delay and
// 10 s of countdown start the Default key 13 s in.
TEST(InitDelay, DefaultCountdownStartsWhenTheDelayEnds)
{
    Console con;
    menuConsole(con, {"LK_auto_E1 = MISC/PS2Browser", "LK_auto_Timer = 10", "Init_Delay = 3"});
    scenario::RunResult before = con.run("wait 3500\nshot after.png\nwait 9000\n", {"host:VELMORANT.ELF"});
    EXPECT_TRUE(before.handovers.empty()) << before.out;
    textcheck::Image img = textcheck::loadPng(con.shot("after.png"));
    ASSERT_GT(img.width, 0) << before.out;
    EXPECT_TRUE(textcheck::textAt(img, 27, 56, "TIMEOUT: 10"));
    scenario::RunResult after = con.run("wait 13500\n", {"host:VELMORANT.ELF"});
    ASSERT_EQ(after.handovers.size(), 1u) << after.out;
    EXPECT_EQ(after.handovers[0].call, "Exit");
}

// A negative timer has run out before it starts: -1 starts the Default key in
// the first pass, even during the start-up delay; below -1 at the countdown's
// first step, which comes when the delay ends.
TEST(DefaultCountdown, NegativeTimers)
{
    struct Case {
        const char *timer;
        const char *delay;
        int quietMs;  // no start before this; 0: none
        int startMs;  // started by then
    };
    const Case cases[] = {
        {"-1", "0", 0, 100},
        {"-1", "3", 0, 100},
        {"-5", "0", 0, 100},
        {"-5", "3", 2800, 3200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("timer ") + c.timer + ", delay " + c.delay);
        const std::vector<std::string> keys = {"LK_auto_E1 = MISC/PS2Browser", std::string("LK_auto_Timer = ") + c.timer,
                                               std::string("Init_Delay = ") + c.delay};
        if (c.quietMs) {
            Console con;
            menuConsole(con, keys);
            scenario::RunResult r = con.run("wait " + std::to_string(c.quietMs) + "\n", {"host:VELMORANT.ELF"});
            EXPECT_TRUE(r.handovers.empty()) << r.out;
        }
        Console con;
        menuConsole(con, keys);
        scenario::RunResult r = con.run("wait " + std::to_string(c.startMs) + "\n", {"host:VELMORANT.ELF"});
        ASSERT_EQ(r.handovers.size(), 1u) << r.out;
        EXPECT_EQ(r.handovers[0].call, "Exit");
    }
}

}  // namespace
