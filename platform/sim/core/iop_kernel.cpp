// The IOP kernel the modules call: threads, system memory, interrupts. Each
// IOP thread is a host thread; state lives on the heap for the process's
// whole life, since threads of resident modules never end.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include "core/console.h"
#include "core/iop_sim.h"
#include "iop/intrman.h"
#include "iop/sysmem.h"
#include "iop/thbase.h"

namespace {

constexpr int kIopMemory = 2 << 20;

struct Kernel {
    std::mutex m;
    std::map<int, iop_thread_t> threads;
    int nextThread = 2;  // 1 is the module loader's thread
    std::map<void *, int> blocks;
    int used = 0;
};

Kernel &kern()
{
    static Kernel *k = [] {
        auto *k = new Kernel;
        sim::onIopReset([k] {
            std::lock_guard<std::mutex> l(k->m);
            k->threads.clear();
            k->blocks.clear();  // modules of the old boot never free theirs
            k->used = 0;
        });
        return k;
    }();
    return *k;
}

thread_local int t_threadId = 1;

// A started thread runs until its first wait before StartThread returns, as
// a module's higher-priority thread does on the IOP: so a module's server is
// registered once its start returns.
struct Settle {
    std::mutex m;
    std::condition_variable cv;
    bool settled = false;
};
thread_local std::shared_ptr<Settle> t_settle;

}  // namespace

void sim::iopThreadWaits()
{
    if (auto s = std::move(t_settle)) {
        std::lock_guard<std::mutex> l(s->m);
        s->settled = true;
        s->cv.notify_all();
    }
}

int CreateThread(iop_thread_t *thread)
{
    if (!thread || !thread->thread) return -1;
    auto &k = kern();
    std::lock_guard<std::mutex> l(k.m);
    int id = k.nextThread++;
    k.threads[id] = *thread;
    return id;
}

int StartThread(int thid, void *arg)
{
    auto &k = kern();
    iop_thread_t t;
    {
        std::lock_guard<std::mutex> l(k.m);
        auto it = k.threads.find(thid);
        if (it == k.threads.end()) return -1;
        t = it->second;
    }
    auto settle = std::make_shared<Settle>();
    std::thread([t, thid, arg, settle] {
        t_threadId = thid;
        t_settle = settle;
        t.thread(arg);
        sim::iopThreadWaits();
    }).detach();
    std::unique_lock<std::mutex> l(settle->m);
    settle->cv.wait_for(l, std::chrono::seconds(10), [&] { return settle->settled; });
    return 0;
}

int GetThreadId(void) { return t_threadId; }

int DelayThread(int usec)
{
    sim::iopThreadWaits();
    std::this_thread::sleep_for(std::chrono::microseconds(usec > 0 ? usec : 0));
    return 0;
}

int SleepThread(void)
{
    sim::iopThreadWaits();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void *AllocSysMemory(int mode, int size, void *ptr)
{
    (void)mode;
    (void)ptr;
    if (size <= 0) return nullptr;
    auto &k = kern();
    std::lock_guard<std::mutex> l(k.m);
    if (size > kIopMemory - k.used) return nullptr;
    void *p = ::operator new((size_t)size, std::align_val_t(64), std::nothrow);
    if (!p) return nullptr;
    k.blocks[p] = size;
    k.used += size;
    return p;
}

int FreeSysMemory(void *ptr)
{
    auto &k = kern();
    std::lock_guard<std::mutex> l(k.m);
    auto it = k.blocks.find(ptr);
    if (it == k.blocks.end()) return -1;
    k.used -= it->second;
    k.blocks.erase(it);
    ::operator delete(ptr, std::align_val_t(64));
    return 0;
}

int QueryTotalFreeMemSize(void)
{
    auto &k = kern();
    std::lock_guard<std::mutex> l(k.m);
    return kIopMemory - k.used;
}

int CpuSuspendIntr(int *state)
{
    if (state) *state = 0;
    return 0;
}

int CpuResumeIntr(int state)
{
    (void)state;
    return 0;
}
