// The disk tool's help, its refusals in words and its exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/console.h"
#include "harness.h"
#include "hdd/apa.h"

namespace fs = std::filesystem;

namespace {

// What one run of the tool left behind: its exit code, or -1 if it did not exit normally, and its
// two output streams kept apart so that a test can tell on which one a text came.
struct ToolResult {
    int code;
    std::string out, err;
};

// Runs the tool with the arguments as given (no console folder added).
ToolResult runTool(const fs::path &scratch, const std::string &args)
{
    // The output goes through two files in scratch, overwritten by each run and read after the
    // shell has returned. args is pasted into the command as it stands, so callers quote their
    // paths themselves.
    std::string out = (scratch / "out.txt").string(), err = (scratch / "err.txt").string();
    std::string cmd = std::string("'") + VELMORANT_HDD_BIN + "' " + args + " >'" + out + "' 2>'" + err + "'";
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, scenario::readHostFile(out), scenario::readHostFile(err)};
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(HddToolHelp, ListsCommandsSizesSystemPartitionsAndExitCodes)
{
    scenario::Console con;
    for (const char *args : {"", "--help"}) {
        SCOPED_TRACE(std::string("arguments: ") + args);
        ToolResult r = runTool(con.dir(), args);
        // Asked for, the help is an answer; with nothing given, a usage error.
        EXPECT_EQ(r.code, std::string(args).empty() ? 2 : 0);
        // The same help is expected on stderr when no argument is given and on stdout when it was
        // asked for.
        const std::string &text = std::string(args).empty() ? r.err : r.out;
        for (const char *word : {"create SIZE_MB", "--force", "format", "add NAME SIZE_MB", "remove NAME",
                                 "rename NAME NEWNAME", "list", "ls PART [PATH]", "put PART HOSTPATH [PATH]",
                                 "get PART PATH [HOSTPATH]", "inside hdd0.img", "hdd0.pfs.moved", "1024 MB", "__mbr 128 MB", "__net 128 MB",
                                 "__system 256 MB", "__sysconf 128 MB", "__common 128 MB", "exit codes",
                                 "0  done", "1  the disk refused", "2  the command line is wrong",
                                 "3  the console folder", "4  a host file"})
            EXPECT_TRUE(has(text, word)) << word << "\n" << text;
    }
}

TEST(HddToolErrors, SayWhatIsWrongWithItsOwnExitCode)
{
    scenario::Console con;
    std::string dir = "'" + con.dir() + "'";
    struct Case {
        std::string args;
        int code;
        const char *says;
    };
    // The cases run in order in one folder, and those that expect "holds no hdd0.img" rely on each
    // create before them being refused. 1023 and 2097152 lie one step outside the allowed sizes;
    // 2097152 MB would be 2^32 sectors, one more than 32 bits can count. "create 100" is there
    // twice because its refusal must contain both texts.
    const Case cases[] = {
        {"'" + con.dir() + "/missing' create 2048", 3, "console folder"},
        {dir + " create 100", 1, "at least 1024 MB"},
        {dir + " create 100", 1, "five system partitions take 768 MB"},
        {dir + " create 1023", 1, "at least 1024 MB"},
        {dir + " create 2097152", 1, "at most 2097151 MB"},
        {dir + " create big", 2, "whole number of MB"},
        {dir + " list", 3, "holds no hdd0.img"},
        {dir + " add +DATA 128", 3, "holds no hdd0.img"},
        {dir + " frobnicate", 2, "usage"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        ToolResult r = runTool(con.dir(), c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
        // A refusal or a wrong command line must not be put down to a damaged disk.
        EXPECT_FALSE(has(r.err, "damaged")) << r.err;
    }
    EXPECT_FALSE(fs::exists(con.dir() + "/missing")) << "no folder is made for the disk";
    EXPECT_FALSE(fs::exists(con.dir() + "/hdd0.img")) << "no disk from a refused create";
    // The smallest allowed size works in the same folder, so the refusals left nothing in its way.
    EXPECT_EQ(runTool(con.dir(), dir + " create 1024").code, 0);
    EXPECT_EQ(fs::file_size(con.dir() + "/hdd0.img"), 1024ull << 20);
}

// put, ls and get through the tool: a tree goes in and comes back byte for
// byte with its times, and each failure has its words and exit code.
TEST(HddToolFiles, PutListAndGetRoundTrip)
{
    scenario::Console con;
    const std::string dir = "'" + con.dir() + "'";
    ASSERT_EQ(runTool(con.dir(), dir + " create 2048").code, 0);
    ASSERT_EQ(runTool(con.dir(), dir + " add +DATA 256").code, 0);
    ASSERT_EQ(runTool(con.dir(), dir + " add PP.GAME 128 hdl").code, 0);
    std::string big(300000, '\0');
    // i * 131 alone repeats every 256 bytes and would make all 512-byte sectors equal. Adding i >>
    // 9 shifts each sector by one: byte 0 is 0 and byte 512 is 1, so swapped neighbours show up in
    // the comparison.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (char)(i * 131 + (i >> 9));
    con.write("src/A.TXT", "alpha");
    con.write("src/SUB/B.BIN", big);
    con.write("src/EMPTY.BIN", "");
    ASSERT_EQ(std::system(("touch -d '2021-03-04 05:06:07 UTC' '" + con.dir() + "/src/SUB/B.BIN'").c_str()), 0);

    ToolResult r = runTool(con.dir(), dir + " put +DATA '" + con.dir() + "/src'");
    ASSERT_EQ(r.code, 0) << r.err;
    // 5 bytes of "alpha", 300000 of B.BIN and none of EMPTY.BIN; the empty file still counts as a
    // file.
    EXPECT_TRUE(has(r.out, "/src: 3 files, 300005 bytes")) << r.out;
    r = runTool(con.dir(), dir + " ls +DATA");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(has(r.out, "drwxrwxrwx")) << r.out;
    EXPECT_TRUE(has(r.out, " src/\n")) << r.out;
    r = runTool(con.dir(), dir + " ls +DATA /src/SUB");
    ASSERT_EQ(r.code, 0) << r.err;
    // Console time is Japan's: nine hours on.
    EXPECT_TRUE(has(r.out, "-rw-rw-rw-       300000 2021-03-04 14:06:07 B.BIN\n")) << r.out;

    // The other order of folder and command, and a file into a folder.
    r = runTool(con.dir(), "put " + dir + " +DATA '" + con.dir() + "/src/A.TXT' /src/SUB");
    ASSERT_EQ(r.code, 0) << r.err;
    // back does not exist yet, so it becomes the copy of /src itself, and the files are found in
    // back and not in back/src. For a folder that does exist, as into below, the file goes inside
    // under its own name.
    r = runTool(con.dir(), dir + " get +DATA /src '" + con.dir() + "/back'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(con.read("back/A.TXT"), "alpha");
    EXPECT_EQ(con.read("back/SUB/A.TXT"), "alpha");
    EXPECT_EQ(con.read("back/SUB/B.BIN"), big);
    EXPECT_TRUE(fs::exists(con.dir() + "/back/EMPTY.BIN"));
    EXPECT_EQ(fs::file_size(con.dir() + "/back/EMPTY.BIN"), 0u);
    // The time has gone into the partition and out again, so an error in either direction that the
    // other does not undo shows here.
    EXPECT_EQ(fs::last_write_time(con.dir() + "/back/SUB/B.BIN"), fs::last_write_time(con.dir() + "/src/SUB/B.BIN"));
    fs::create_directories(con.dir() + "/into");
    ASSERT_EQ(runTool(con.dir(), dir + " get +DATA /src/A.TXT '" + con.dir() + "/into'").code, 0);
    EXPECT_EQ(con.read("into/A.TXT"), "alpha");

    std::ofstream(con.dir() + "/huge.bin").close();
    // 300 MB cannot fit into the 256 MB partition, which brings about the "full" case below.
    fs::resize_file(con.dir() + "/huge.bin", 300u << 20);
    struct Case {
        std::string args;
        int code;
        const char *says;
    };
    // Exit code 1 is for what the disk or partition refuses and 4 for trouble with a host file.
    // The two paths ending in A.TXT/X treat a file as a folder, once on each side.
    const Case cases[] = {
        {dir + " put +NONE '" + con.dir() + "/src'", 1, "there is no partition +NONE"},
        {dir + " put +DATA '" + con.dir() + "/nothing'", 4, "No such file"},
        {dir + " get +DATA /nothing", 1, "/nothing: no such file or folder in the partition"},
        {dir + " ls +DATA /src/A.TXT/X", 1, "/src/A.TXT/X"},
        {dir + " ls PP.GAME", 1, "holds no PFS file system"},
        {dir + " put +DATA '" + con.dir() + "/huge.bin'", 1, "the partition is full"},
        {dir + " get +DATA /src/A.TXT '" + con.dir() + "/back/A.TXT/X'", 4, "back/A.TXT/X"},
        {dir + " put +DATA", 2, "usage"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        r = runTool(con.dir(), c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
    }
    // What was there before the full one is whole.
    r = runTool(con.dir(), dir + " get +DATA /src/SUB/B.BIN '" + con.dir() + "/again.bin'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(con.read("again.bin"), big);
}

// A sub-partition whose own id another tool left empty is listed under its
// main partition's name.
TEST(HddToolList, SubWithAnEmptyIdUnderItsMainName)
{
    scenario::Console con;
    const std::string dir = "'" + con.dir() + "'";
    ASSERT_EQ(runTool(con.dir(), dir + " create 8192").code, 0);
    // 1792 is 1024 + 512 + 256, so the partition gets a main header and two subs.
    ASSERT_EQ(runTool(con.dir(), dir + " add +BIG 1792").code, 0);
    sim::setConsoleDir(con.dir());
    sim::hdd::Entry main;
    std::vector<sim::hdd::Entry> subs;
    ASSERT_EQ(sim::hdd::findPartition("+BIG", main, &subs), 0);
    ASSERT_EQ(subs.size(), 2u);
    sim::hdd::ApaHeader h = subs[0].header;
    std::memset(h.id, 0, sizeof h.id);
    // The checksum covers the id, so it is worked out after the id is cleared; the old value would
    // no longer match the header.
    h.checksum = sim::hdd::apaChecksum(h);
    ASSERT_EQ(sim::hdd::writeSectors(subs[0].sector, 2, &h), 0);

    ToolResult r = runTool(con.dir(), dir + " list");
    ASSERT_EQ(r.code, 0) << r.err;
    size_t n = 0;
    // The newline ties the match to the start of a row and the space ends the name. Three rows are
    // due: the main partition, the sub with the cleared id and the untouched one.
    for (size_t at = r.out.find("\n+BIG "); at != std::string::npos; at = r.out.find("\n+BIG ", at + 1))
        n++;
    EXPECT_EQ(n, 3u) << r.out;
    // A row printed with an empty name would begin with a space.
    EXPECT_EQ(r.out.find("\n "), std::string::npos) << "no nameless row\n" << r.out;
}
