// The front end's command line: what it makes, what it refuses before a
// run starts, and how a run that cannot go on ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "road_console.h"

using scenario::RunResult;

namespace {

// A launcher run on console dir with a script of the console's own.
std::vector<std::string> headlessArgs(const road::Console &con, const std::string &dir, const std::string &script)
{
    // Every call overwrites the same script.txt, so build the arguments right before the run that
    // uses them.
    con.write("script.txt", script);
    // The option and its folder must stay at positions 1 and 2: the tests below erase exactly
    // those two to name the folder through the environment instead.
    return {VELMORANT_BIN, "--console", dir, "--headless", "--script", con.path("script.txt")};
}

// An empty part is found in any text, so an expected message left empty would check nothing.
bool hasText(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(CommandLine, MissingConsoleFolderIsMadeWithTheStarterLayout)
{
    road::Console con;
    // Each pass uses a folder name of its own, so the second also starts with the folder missing.
    for (bool fromEnv : {false, true}) {
        SCOPED_TRACE(fromEnv);
        std::string dir = con.path(fromEnv ? "from-env" : "from-option");
        std::vector<std::string> argv = headlessArgs(con, dir, "wait 200\n");
        std::vector<std::string> env;
        if (fromEnv) {
            // Drops "--console" and its value, leaving the program followed by --headless and
            // --script, so only the variable names the folder.
            argv.erase(argv.begin() + 1, argv.begin() + 3);
            env.push_back("VELMORANT_CONSOLE=" + dir);
        }
        RunResult r = con.runCommand(argv, env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(con.exists(std::string(fromEnv ? "from-env" : "from-option") + "/mc0/BOOT/VELMORANT.CNF"));
        EXPECT_TRUE(con.exists(std::string(fromEnv ? "from-env" : "from-option") + "/rom0/ROMVER"));
    }
}

TEST(CommandLine, ConsoleThatIsNoFolderIsRefused)
{
    road::Console con;
    con.write("plain", "not a folder");
    con.mkdir("locked");
    ::chmod(con.path("locked").c_str(), 0);
    struct Case {
        const char *dir;
        const char *why;
    };
    // The locked folder joins the list only where mode 0 really keeps the process out.
    std::vector<Case> cases = {{"plain", "is not a folder"}};
    if (::geteuid() != 0)  // permissions do not stop root
        cases.push_back({"locked", "cannot be read"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dir);
        for (bool fromEnv : {false, true}) {
            std::vector<std::string> argv = headlessArgs(con, con.path(c.dir), "wait 200\n");
            std::vector<std::string> env;
            if (fromEnv) {
                argv.erase(argv.begin() + 1, argv.begin() + 3);
                env.push_back("VELMORANT_CONSOLE=" + con.path(c.dir));
            }
            RunResult r = con.runCommand(argv, env);
            // EXPECT, not ASSERT: a failure must not return early, or the chmod after the loop
            // would not give the folder its mode back.
            EXPECT_EQ(r.exitCode, 2) << r.err;
            EXPECT_TRUE(hasText(r.err, c.why)) << r.err;
        }
    }
    ::chmod(con.path("locked").c_str(), 0755);
}

// Each of these would lose what the run was for; none may pass silently.
TEST(CommandLine, ScriptsThatWouldLoseTheirWorkEndWithAMessage)
{
    struct Case {
        const char *name;
        std::vector<std::string> extra;  // after the console's own options
        const char *script;
        const char *why;
    };
    road::Console con;
    con.mkdir("a-folder");
    con.write("a-file", "x");
    const std::string scriptPath = con.path("script.txt");
    // The expected ":2:" is the script line at fault: "disc nothing.iso" comes second, after a
    // wait. In the shot case a-file is a plain file inside the shots folder, so a-file/menu.png
    // has no folder to go into.
    const Case cases[] = {
        {"missing shots folder", {"--script", scriptPath, "--shots", con.path("no-such")}, "wait 100\n", "--shots"},
        {"script is a folder", {"--script", con.path("a-folder")}, "", "--script"},
        {"missing disc", {"--script", scriptPath}, "wait 100\ndisc nothing.iso\nwait 100\n", ":2:"},
        {"shot that cannot be written", {"--script", scriptPath, "--shots", con.path("a-folder")},
         "wait 500\nshot a-file/menu.png\nwait 100\n", "cannot write the shot"},
        {"headless without script", {}, "", "--headless needs --script"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share this path, so the script is put in place anew before each run; the cases
        // that do not pass scriptPath ignore it.
        con.write("script.txt", c.script);
        con.write("a-folder/a-file", "x");
        std::vector<std::string> argv = {VELMORANT_BIN, "--console", con.dir(), "--headless"};
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        // A run that hangs instead of refusing is killed after 20 seconds and reports -1, which
        // fails the check for 2.
        RunResult r = con.runCommand(argv, {}, 20);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(hasText(r.err, c.why)) << r.err;
    }
}

TEST(CommandLine, WindowWithoutADisplayEndsWithAMessage)
{
    // The harness runs without DISPLAY and WAYLAND_DISPLAY: a driver asked
    // for fails, and none asked for falls back to one that draws nowhere.
    const std::vector<std::string> envs[] = {{"SDL_VIDEODRIVER=x11"}, {}};
    for (const auto &env : envs) {
        SCOPED_TRACE(env.empty() ? "no driver asked for" : env[0]);
        road::Console con;
        // No --headless here, so the program has to look for a display.
        RunResult r = con.runCommand({VELMORANT_BIN, "--console", con.dir()}, env, 20);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(hasText(r.err, "velmorant: no display")) << r.err;
        EXPECT_TRUE(hasText(r.err, "--headless --script")) << r.err;
    }
}

TEST(CommandLine, EveryRecordStandsOnALineOfItsOwn)
{
    road::Console con;
    con.hostCnf({"LK_Square_E1 = MISC/PS2Browser"});
    RunResult r = con.runFromHost("wait 500\npress SQUARE\nwait 300\n");
    // ASSERT, because handovers[0] is read below and must exist.
    ASSERT_EQ(r.handovers.size(), 1u) << r.out;
    EXPECT_TRUE(hasText(r.out, "Entering startKbd()")) << r.out;  // a diagnostic without its own line end
    // The newline put in front lets a record on the very first line match too. One glued to the
    // diagnostic, as in "Entering startKbd()" directly followed by the record, has no newline
    // before it and fails.
    EXPECT_TRUE(hasText("\n" + r.out, "\n" + r.handovers[0].line + "\n")) << r.out;
    // Equality, not a search: the log holds this one record and no diagnostics.
    EXPECT_EQ(con.read("handover.log"), r.handovers[0].line + "\n");
}

}  // namespace
