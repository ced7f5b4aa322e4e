// Whole runs of small EE programs on the simulated console: files on cards
// and USB, a module image with an RPC server, a hand-over to a program
// loaded from a card, and the run's script and clock.
#include <gtest/gtest.h>
#include "harness.h"

using scenario::Console;

namespace {

// Matches whole lines only. The added line break lets the first line match too; a last line
// without its line break does not count.
bool hasLine(const std::string &text, const std::string &line)
{
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(ConsoleRun, FilesModulesAndTwoHandovers)
{
    Console c;
    c.mkdir("mc0");
    c.mkdir("mass0");
    // This is the program that the first one loads and hands over to, so it must be on the card
    // before the run.
    c.copyIn(ARGS_PROBE_ELF, "mc0/APPS/SECOND.ELF");
    auto r = c.run("wait 60000\n", {"mc0:/BOOT/FIRST.ELF"}, true, FILES_PROBE_BIN);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::string probe = c.read("mass0/PROBE.TXT");
    // The counts are the bytes written: "card data" has 9 and "usb data" 8. Every missing line is
    // reported with the whole probe text, since the loop does not stop at the first.
    for (const char *line : {"argc 1 arg0 mc0:/BOOT/FIRST.ELF", "start mcserv ok 0", "start usbhdfsd ok 0",
                             "mkdir 0", "write mc0 9", "write mass 8", "read mc0 card data", "read mass usb data",
                             "dir A.TXT size 9 file", "stat file size 9", "echo module ok 0", "rpc cba",
                             "loadelf 0 entry 00100008"})
        EXPECT_TRUE(hasLine(probe, line)) << line << "\n---\n" << probe;
    EXPECT_EQ(c.read("mc0/SCEN/A.TXT"), "card data");
    EXPECT_EQ(c.read("mass0/OUT.TXT"), "usb data");

    // The second program got exactly the arguments and the IOP as it was:
    // the module's device and the USB driver came along.
    EXPECT_EQ(c.read("mc0/SCEN/ARGS.TXT"),
              "argc 2\narg mc0:/APPS/SECOND.ELF\narg hello world\necho carried\nmass usb data\n");

    // The log is JSON, so the one backslash of the disc path is doubled there and doubled again in
    // this literal; the parsed argument below has it once.
    EXPECT_EQ(c.read("handover.log"),
              "{\"call\":\"ExecPS2\",\"entry\":\"0x00100008\",\"args\":[\"mc0:/APPS/SECOND.ELF\",\"hello world\"],"
              "\"elf\":\"mc0:/APPS/SECOND.ELF\"}\n"
              "{\"call\":\"LoadExecPS2\",\"path\":\"rom0:PS1DRV\",\"args\":[\"cdrom0:\\\\SLUS_000.00;1\",\"1.00\"]}\n");
    ASSERT_EQ(r.handovers.size(), 2u);
    EXPECT_EQ(r.handovers[0].call, "ExecPS2");
    EXPECT_EQ(r.handovers[0].elf, "mc0:/APPS/SECOND.ELF");
    EXPECT_EQ(r.handovers[1].args, (std::vector<std::string>{"cdrom0:\\SLUS_000.00;1", "1.00"}));
    // Both records reached standard output too, in order.
    EXPECT_NE(r.out.find(r.handovers[0].line + "\n" + r.handovers[1].line + "\n"), std::string::npos) << r.out;
}

TEST(ConsoleRun, ElfThatCannotLoadEndsThroughExit)
{
    Console c;
    c.mkdir("mc0");
    c.mkdir("mass0");
    // The magic is right but the other 60 bytes are zero, so the file looks like an ELF and still
    // cannot load. "ELF" is a literal of its own because the hex escape would otherwise take in
    // the E.
    c.write("mc0/APPS/SECOND.ELF", std::string("\x7f" "ELF", 4) + std::string(60, '\0'));
    auto r = c.run("wait 60000\n", {}, true, FILES_PROBE_BIN);
    // The front end ends with 0 although the program left with -2; that code shows only in the
    // Exit record.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.handovers.size(), 1u) << c.read("handover.log");
    EXPECT_EQ(r.handovers[0].line, "{\"call\":\"Exit\",\"code\":-2}");
    EXPECT_TRUE(hasLine(c.read("mass0/PROBE.TXT"), "argc 0 arg0 ")) << c.read("mass0/PROBE.TXT");
}

TEST(ConsoleRun, BadScriptLineStopsTheRunBeforeItStarts)
{
    Console c;
    c.mkdir("mc0");
    auto r = c.run("# start\nwait 100\npress CROSS\nprss CIRCLE\nwait 100\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(":4:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("prss CIRCLE"), std::string::npos) << r.err;
    EXPECT_FALSE(c.exists("handover.log"));
    EXPECT_EQ(r.out, "");
}

TEST(ConsoleRun, VirtualClockGivesTheSameRunEveryTime)
{
    Console c;
    const char *script = "wait 100\npress CROSS 200\nhold UP\nwait 5000\n";
    auto a = c.run(script, {}, false, PAD_CLOCK_BIN);
    auto b = c.run(script, {}, false, PAD_CLOCK_BIN);
    EXPECT_EQ(a.exitCode, 0) << a.err;
    // CROSS goes down at 100 and is held for 200, so at 300 it is released and UP takes over in
    // the same reading: 4000 turns straight into 0010.
    EXPECT_EQ(a.out, "16 0000\n100 4000\n300 0010\npaused 3500\n");
    EXPECT_EQ(a.out, b.out);
}

TEST(ConsoleRun, ScriptPowerLineSwitchesTheConsoleOff)
{
    Console c;
    auto r = c.run("wait 200\npower\nwait 5000\n", {}, false, POWER_PROBE_BIN);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(c.read("handover.log"), "{\"call\":\"PowerOff\"}\n");
    // The time is exactly the script's wait, and the callback prints it before it switches off, so
    // the record comes second. The probe loops without end, so the wait of 5000 is cut short by
    // the power-off.
    EXPECT_EQ(r.out, "power at 200\n{\"call\":\"PowerOff\"}\n");
}

}  // namespace
