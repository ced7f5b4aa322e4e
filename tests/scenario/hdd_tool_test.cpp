// The disk tool's help, its refusals in words and its exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

struct ToolResult {
    int code;
    std::string out, err;
};

// Runs the tool with the arguments as given (no console folder added).
ToolResult runTool(const fs::path &scratch, const std::string &args)
{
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
        const std::string &text = std::string(args).empty() ? r.err : r.out;
        for (const char *word : {"create SIZE_MB", "--force", "format", "add NAME SIZE_MB", "remove NAME",
                                 "rename NAME NEWNAME", "list", "1024 MB", "__mbr 128 MB", "__net 128 MB",
                                 "__system 256 MB", "__sysconf 128 MB", "__common 128 MB", "exit codes",
                                 "0  done", "2  the command line is wrong", "3  the console folder"})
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
        EXPECT_FALSE(has(r.err, "damaged")) << r.err;
    }
    EXPECT_FALSE(fs::exists(con.dir() + "/missing")) << "no folder is made for the disk";
    EXPECT_FALSE(fs::exists(con.dir() + "/hdd0.img")) << "no disk from a refused create";
    EXPECT_EQ(runTool(con.dir(), dir + " create 1024").code, 0);
    EXPECT_EQ(fs::file_size(con.dir() + "/hdd0.img"), 1024ull << 20);
}
