// IOP threads.
#pragma once

struct iop_thread_t {
    unsigned int attr;    // 0x02000000: thread of a C module
    unsigned int option;
    void (*thread)(void *arg);
    unsigned int stacksize;
    unsigned int priority;  // 1 (highest) to 126
};

enum { TH_C = 0x02000000 };

// Thread id (> 0), or negative.
int CreateThread(iop_thread_t *thread);
// Starts thread thid with arg. 0 or negative.
int StartThread(int thid, void *arg);
// The calling thread's id.
int GetThreadId(void);
// Waits usec microseconds. 0.
int DelayThread(int usec);
// Sleeps until woken; here, for ever. 0.
int SleepThread(void);
