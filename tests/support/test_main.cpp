// The test programs' entry. The simulated console ends the process when a
// program hands over or switches off; a test that reaches such a call by
// mistake would otherwise end with code 0 and be counted as a pass. A process
// ending while a test runs (outside a death-test child) fails instead.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "scratch_dir.h"

namespace {

constexpr int kEndedInsideTest = 70;

std::mutex scratchLock;
std::set<std::string> &scratchDirs()
{
    static auto *dirs = new std::set<std::string>;  // outlives static destructors
    return *dirs;
}

// Only the process that made them removes them: a death-test child or a
// forked one ending leaves its parent's folders alone.
pid_t scratchOwner = ::getpid();

void removeAllScratchDirs()
{
    if (::getpid() != scratchOwner) return;
    std::lock_guard<std::mutex> g(scratchLock);
    for (const std::string &d : scratchDirs()) {
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
    }
    scratchDirs().clear();
}

std::atomic<pid_t> runningPid{0};  // set while a test of this process runs
char runningName[512];

bool endsInsideTest()
{
    return runningPid.load() != 0 && runningPid.load() == ::getpid() &&
           !::testing::internal::InDeathTestChild();
}

[[noreturn]] void failEnd(const char *how)
{
    removeAllScratchDirs();
    char msg[700];
    int n = std::snprintf(msg, sizeof msg,
                          "\n*** The process ended (%s) inside %s, before the test "
                          "finished: counted as a failure.\n",
                          how, runningName);
    if (n > 0) {
        ssize_t w = ::write(2, msg, (size_t)n < sizeof msg ? (size_t)n : sizeof msg - 1);
        (void)w;
    }
    ::syscall(SYS_exit_group, kEndedInsideTest);
    __builtin_unreachable();
}

void atProcessEnd()
{
    if (endsInsideTest())
        failEnd("exit");
    removeAllScratchDirs();
}

class EndGuard : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &info) override
    {
        std::snprintf(runningName, sizeof runningName, "%s.%s", info.test_suite_name(),
                      info.name());
        runningPid.store(::getpid());
    }
    void OnTestEnd(const ::testing::TestInfo &) override { runningPid.store(0); }
};

}  // namespace

std::string testsupport::makeScratchDir(const char *prefix)
{
    std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
    if (!::mkdtemp(tmpl.data())) return "";
    std::lock_guard<std::mutex> g(scratchLock);
    scratchDirs().insert(tmpl);
    return tmpl;
}

void testsupport::removeScratchDir(const std::string &dir)
{
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::lock_guard<std::mutex> g(scratchLock);
    scratchDirs().erase(dir);
}

void testsupport::keepScratchDir(const std::string &dir)
{
    std::lock_guard<std::mutex> g(scratchLock);
    scratchDirs().erase(dir);
}

// Calls of _exit from the program resolve here before the C library's;
// the others go on to it (or to a sanitizer's own).
extern "C" [[noreturn]] void _exit(int code)
{
    if (endsInsideTest()) {
        char how[32];
        std::snprintf(how, sizeof how, "_exit(%d)", code);
        failEnd(how);
    }
    if (auto next = reinterpret_cast<void (*)(int)>(::dlsym(RTLD_NEXT, "_exit")))
        next(code);
    ::syscall(SYS_exit_group, code);
    __builtin_unreachable();
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EndGuard);
    std::atexit(atProcessEnd);
    std::at_quick_exit(atProcessEnd);
    return RUN_ALL_TESTS();
}
