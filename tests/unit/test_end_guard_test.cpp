// The test programs' entry fails a test whose process ends before the test
// does. The ending tests are disabled: they are run only from here, each in a
// process of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/kernel_sim.h"

TEST(TestEndGuard, DISABLED_PowerOff) { sim::powerOffRun(); }
TEST(TestEndGuard, DISABLED_StdExit) { std::exit(0); }
TEST(TestEndGuard, DISABLED_ExitInDeathTest)
{
    EXPECT_EXIT(sim::powerOffRun(), ::testing::ExitedWithCode(0), "");
}

namespace {

// Runs one test of this program in a process of its own, in a scratch
// folder that takes what the run leaves (a hand-over record).
int runAlone(const std::string &test)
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
