// The SIF remote-call link. A server's queue belongs to the IOP thread that
// runs sceSifRpcLoop; SifCallRpc hands it the request and blocks until the
// server's reply has been copied back.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include "core/console.h"
#include "core/iop_sim.h"
#include "iop/sifcmd.h"

namespace {

// One request. It lives on the stack of SifCallRpc, which does not return before done is set, so
// the queue can hold a plain pointer to it.
struct Call {
    SifRpcServerData_t *server;
    int fno;
    const void *send;
    int ssize;
    void *receive;
    int rsize;
    // Read and written under the slot's mutex once the call has been queued.
    bool done = false;
};

// The one condition variable serves both ways, new requests for the loop and finished replies for
// callers, so wake-ups use notify_all and each waiter checks its own condition.
struct QueueSlot {
    std::mutex m;
    std::condition_variable cv;
    std::deque<Call *> calls;
};

struct Registry {
    std::mutex m;
    std::map<int, SifRpcServerData_t *> servers;
};

Registry &reg()
{
    // Created once and never deleted, so the pointer kept by the reset hook stays valid, and the
    // hook is registered a single time.
    static Registry *r = [] {
        auto *r = new Registry;
        sim::onIopReset([r] {
            std::lock_guard<std::mutex> l(r->m);
            r->servers.clear();
        });
        return r;
    }();
    return *r;
}

// sceSifSetRpcQueue puts the slot in the pending field; without a queue the result is null.
QueueSlot *slotOf(SifRpcDataQueue_t *q) { return q ? static_cast<QueueSlot *>(q->pending) : nullptr; }

}  // namespace

void sceSifInitRpc(int mode) { (void)mode; }

void sceSifSetRpcQueue(SifRpcDataQueue_t *q, int threadId)
{
    if (!q) return;
    q->threadId = threadId;
    q->first = nullptr;
    q->pending = new QueueSlot;  // lives as long as the thread serving it
}

SifRpcServerData_t *sceSifRegisterRpc(SifRpcServerData_t *sd, int sid, SifRpcFunc_t func, void *buf,
                                      int bufSize, SifRpcFunc_t cfunc, void *cbuf, SifRpcDataQueue_t *q)
{
    if (!sd) return nullptr;
    sd->sid = sid;
    sd->func = func;
    sd->buf = buf;
    sd->size = bufSize;
    sd->cfunc = cfunc;
    sd->cbuf = cbuf;
    sd->queue = q;
    sd->link = nullptr;
    if (q) {
        // Walks to the end of the list, so servers stay in the order they were registered.
        SifRpcServerData_t **p = &q->first;
        while (*p) p = &(*p)->link;
        *p = sd;
    }
    auto &r = reg();
    std::lock_guard<std::mutex> l(r.m);
    // A second server under the same id takes the place of the first. Clients still bound to the
    // first then get -1 from SifCallRpc.
    r.servers[sid] = sd;
    return sd;
}

// Serves one call at a time in order of arrival and does not return unless the queue has no slot.
void sceSifRpcLoop(SifRpcDataQueue_t *q)
{
    QueueSlot *s = slotOf(q);
    if (!s) return;
    for (;;) {
        sim::iopThreadWaits();
        Call *c;
        {
            std::unique_lock<std::mutex> l(s->m);
            s->cv.wait(l, [s] { return !s->calls.empty(); });
            c = s->calls.front();
            s->calls.pop_front();
        }
        SifRpcServerData_t *sd = c->server;
        // The copy is held to the server's buffer: 300 bytes sent to a buffer of 256 copy 256, and
        // a negative size copies none.
        int n = std::max(0, std::min(c->ssize, sd->size));
        if (n && c->send && sd->buf && c->send != sd->buf) std::memmove(sd->buf, c->send, (size_t)n);
        // The handler runs without the slot's lock, so other threads can queue calls meanwhile.
        void *reply = sd->func ? sd->func(c->fno, sd->buf, c->ssize) : nullptr;
        // The reply must be in place before done is set, as the caller goes on as soon as it sees
        // the flag.
        if (reply && c->receive && c->rsize > 0) std::memmove(c->receive, reply, (size_t)c->rsize);
        {
            std::lock_guard<std::mutex> l(s->m);
            // Once the lock is released the caller may return and its Call is gone, so c must not
            // be touched after this block.
            c->done = true;
        }
        s->cv.notify_all();
    }
}

int SifBindRpc(SifRpcClientData_t *client, int sid, int mode)
{
    (void)mode;
    if (!client) return -1;
    auto &r = reg();
    std::lock_guard<std::mutex> l(r.m);
    auto it = r.servers.find(sid);
    client->serverId = sid;
    client->server = it == r.servers.end() ? nullptr : it->second;
    // Returns 0 even when no server has the id; client->server is then null, and that is what a
    // caller has to check.
    return 0;
}

int SifCallRpc(SifRpcClientData_t *client, int fno, int mode, void *send, int ssize, void *receive, int rsize,
               void (*endFunc)(void *), void *endParam)
{
    (void)mode;
    if (!client || !client->server) return -1;
    SifRpcServerData_t *sd = client->server;
    {
        // A server dropped by an IOP reset no longer answers.
        auto &r = reg();
        // The registry lock ends with this block, so a caller waiting for its reply does not stop
        // others from binding or registering.
        std::lock_guard<std::mutex> l(r.m);
        auto it = r.servers.find(sd->sid);
        if (it == r.servers.end() || it->second != sd) return -1;
    }
    QueueSlot *s = slotOf(sd->queue);
    if (!s) return -1;
    Call c{sd, fno, send, ssize, receive, rsize};
    {
        std::unique_lock<std::mutex> l(s->m);
        s->calls.push_back(&c);
        s->cv.notify_all();
        s->cv.wait(l, [&c] { return c.done; });
    }
    // Runs on the calling thread, after the reply has been copied.
    if (endFunc) endFunc(endParam);
    return 0;
}
