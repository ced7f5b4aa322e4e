// The test programs' entry fails a test whose process ends before the test
// does. The ending tests are disabled: they are run only from here, each in a
// process of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/kernel_sim.h"
#include "scratch_dir.h"

TEST(TestEndGuard, DISABLED_PowerOff) { sim::powerOffRun(); }
TEST(TestEndGuard, DISABLED_StdExit) { std::exit(0); }
// Leaves the name of a scratch folder it made in its working folder, then ends.
TEST(TestEndGuard, DISABLED_PowerOffWithScratchFolder)
{
    std::string dir = testsupport::makeScratchDir("vel-guard-left-");
    std::ofstream("scratch.txt") << dir;
    sim::powerOffRun();
}
TEST(TestEndGuard, DISABLED_ExitInDeathTest)
{
    EXPECT_EXIT(sim::powerOffRun(), ::testing::ExitedWithCode(0), "");
}

namespace {

// Runs one test of this program in a process of its own, in a scratch
// folder that takes what the run leaves (a hand-over record).
int runAlone(const std::string &test, std::string *scratchNamed = nullptr)
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    char scratch[] = "/tmp/vel-guard-XXXXXX";
    if (!mkdtemp(scratch)) return -1;
    std::string cmd = std::string("cd '") + scratch + "' && '" + self +
                      "' --gtest_also_run_disabled_tests --gtest_filter=" + test + " >/dev/null 2>&1";
    int st = std::system(cmd.c_str());
    if (scratchNamed) {
        std::ifstream in(std::string(scratch) + "/scratch.txt");
        std::getline(in, *scratchNamed);
    }
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

TEST(TestEndGuard, EndingInsideATestFails)
{
    EXPECT_NE(runAlone("TestEndGuard.DISABLED_PowerOff"), 0);
    EXPECT_NE(runAlone("TestEndGuard.DISABLED_StdExit"), 0);
}

TEST(TestEndGuard, ScratchFoldersGoWhenTheProcessEndsInsideATest)
{
    std::string left;
    EXPECT_NE(runAlone("TestEndGuard.DISABLED_PowerOffWithScratchFolder", &left), 0);
    ASSERT_FALSE(left.empty());
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(left, ec)) << left;
    std::filesystem::remove_all(left, ec);
}

// A forked child ending leaves its parent's scratch folders in place.
TEST(TestEndGuard, ScratchFoldersOutliveAForkedChild)
{
    testsupport::ScratchDir scratch("vel-guard-fork-");
    ASSERT_FALSE(scratch.path().empty());
    pid_t pid = fork();
    if (pid == 0) std::exit(0);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(std::filesystem::is_directory(scratch.path()));
}

TEST(TestEndGuard, DeathTestsAndForkedChildrenStillEnd)
{
    EXPECT_EQ(runAlone("TestEndGuard.DISABLED_ExitInDeathTest"), 0);
    pid_t pid = fork();
    if (pid == 0) _exit(3);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 3);
}
