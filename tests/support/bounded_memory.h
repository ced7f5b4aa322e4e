// Runs a check in a child process where no single allocation may pass a
// limit, so a parser that allocates gigabytes for a size it read fails the
// check instead of taking the machine's memory. Under the sanitizer its
// allocator reports every allocation; elsewhere the child's address space
// may grow by little more than the limit.
#pragma once
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *));
#endif

namespace testsupport {

inline size_t &largestAllocation()
{
    static size_t largest = 0;
    return largest;
}

// True when fn returned true in the child and nothing larger than limit
// bytes was allocated meanwhile.
template <class Fn>
bool withinMemory(size_t limit, Fn fn)
{
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_install_malloc_and_free_hooks(
            [](const volatile void *, size_t n) {
                if (n > largestAllocation())
                    largestAllocation() = n;
            },
            nullptr);
#else
        unsigned long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlim_t cap = pages * (rlim_t)sysconf(_SC_PAGESIZE) + limit + (64ul << 20);
        rlimit lim{cap, cap};
        setrlimit(RLIMIT_AS, &lim);
#endif
        largestAllocation() = 0;
        bool ok = false;
        try {
            ok = fn();
        } catch (...) {
        }
        _exit(ok && largestAllocation() <= limit ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
