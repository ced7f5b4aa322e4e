// A stand-in IOP device that notes what reaches it, so a test can see the
// exact name an open asks for and every device request, where the real
// simulated device would take more than one form of a path alike.
#pragma once
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "iop/iomanX.h"

namespace recording {

struct Log {
    std::vector<std::string> calls;  // "dev open NAME" and "dev:CMD" (hex)
    std::string file;                // also appended here when set (read after a death test)
    std::string refusing;            // requests to this device are answered -5 ...
    int refusals = 0;                // ... this many times, then accepted
};
inline Log &log()
{
    static Log l;
    return l;
}

inline void note(const std::string &call)
{
    log().calls.push_back(call);
    if (!log().file.empty())
        std::ofstream(log().file, std::ios::app) << call << "\n";
}

inline int open(iop_file_t *f, const char *name, int, int)
{
    note(std::string(f->device->name) + " open " + name);
    return -2;
}

inline int devctl(iop_file_t *f, const char *, int cmd, void *, unsigned int, void *, unsigned int)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s:%x", f->device->name, (unsigned)cmd);
    note(text);
    if (log().refusing == f->device->name && log().refusals > 0) {
        log().refusals--;
        return -5;
    }
    return 0;
}

inline iop_device_ops_t &ops()
{
    static iop_device_ops_t o = [] {
        iop_device_ops_t x{};
        x.open = open;
        x.devctl = devctl;
        return x;
    }();
    return o;
}

// A recording device in place of the one of that name (the table's reset
// puts the real ones back).
struct Device {
    std::string name;
    iop_device_t dev{};
    explicit Device(const char *n) : name(n)
    {
        dev.name = name.c_str();
        dev.type = IOP_DT_FS;
        dev.version = 1;
        dev.desc = "recorder";
        dev.ops = &ops();
    }
    bool install()
    {
        DelDrv(dev.name);
        return AddDrv(&dev) == 0;
    }
};

inline void clear()
{
    log() = Log{};
}

}  // namespace recording
