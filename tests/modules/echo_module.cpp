// A small IOP module for the tests: registers the device "echo" (every file
// reads as its own name) and RPC server 0x0E0E0E0E on a thread of its own.
// Call 1 reverses the request's bytes; call 2 returns the start arguments
// joined by '|'; call 3 the ids of the loader's thread and its own.
#include <cstring>
#include "iop/intrman.h"
#include "iop/iomanX.h"
#include "iop/sifcmd.h"
#include "iop/sysmem.h"
#include "iop/thbase.h"

namespace {

char g_args[256];
int g_loaderThread;
SifRpcDataQueue_t g_queue;
SifRpcServerData_t g_server;
unsigned char *g_buffer;

int echoOpen(iop_file_t *f, const char *name, int, int)
{
    char *copy = new char[std::strlen(name) + 1];
    std::strcpy(copy, name);
    f->privdata = copy;
    return 0;
}
int echoClose(iop_file_t *f)
{
    delete[] static_cast<char *>(f->privdata);
    return 0;
}
int echoRead(iop_file_t *f, void *buf, int size)
{
    const char *name = static_cast<const char *>(f->privdata);
    int n = (int)std::strlen(name);
    if (n > size) n = size;
    std::memcpy(buf, name, (size_t)n);
    return n;
}
int echoLseek(iop_file_t *, int, int) { return 0; }

iop_device_ops_t g_ops = [] {
    iop_device_ops_t o{};
    o.open = echoOpen;
    o.close = echoClose;
    o.read = echoRead;
    o.lseek = echoLseek;
    return o;
}();
iop_device_t g_device = {"echo", IOP_DT_FS, 1, "Echo device", &g_ops};

void *serve(int fno, void *buffer, int size)
{
    unsigned char *b = static_cast<unsigned char *>(buffer);
    if (fno == 1) {
        for (int i = 0; i < size / 2; i++) {
            unsigned char t = b[i];
            b[i] = b[size - 1 - i];
            b[size - 1 - i] = t;
        }
    } else if (fno == 2) {
        std::strcpy(reinterpret_cast<char *>(b), g_args);
    } else if (fno == 3) {
        int ids[2] = {g_loaderThread, GetThreadId()};
        std::memcpy(b, ids, sizeof ids);
    }
    return buffer;
}

void serverThread(void *)
{
    sceSifInitRpc(0);
    sceSifSetRpcQueue(&g_queue, GetThreadId());
    sceSifRegisterRpc(&g_server, 0x0E0E0E0E, serve, g_buffer, 4096, nullptr, nullptr, &g_queue);
    sceSifRpcLoop(&g_queue);
}

}  // namespace

extern "C" int _start(int argc, char **argv)
{
    g_args[0] = '\0';
    for (int i = 0; i < argc; i++) {
        if (i) std::strcat(g_args, "|");
        std::strncat(g_args, argv[i], sizeof g_args - std::strlen(g_args) - 2);
    }
    g_loaderThread = GetThreadId();
    DelDrv("echo");
    if (AddDrv(&g_device) != 0) return 1;
    int state;
    CpuSuspendIntr(&state);
    g_buffer = static_cast<unsigned char *>(AllocSysMemory(ALLOC_FIRST, 4096, nullptr));
    CpuResumeIntr(state);
    if (!g_buffer) return 1;
    iop_thread_t t{TH_C, 0, serverThread, 2048, 40};
    int id = CreateThread(&t);
    if (id <= 0 || StartThread(id, nullptr) != 0) return 1;
    return 0;
}
