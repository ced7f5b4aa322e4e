// The memory-card client: one request at a time. The card answers at once;
// the result waits for mcSync, as the real client's reply does.
#include "ee/libmc.h"

#include <cstring>

#include "core/console.h"
#include "core/console_reset.h"
#include "core/device_table.h"
#include "core/memory_card.h"

namespace {

// Runs memory-card requests against the card model and hands their results over in two steps.
// mcInit must succeed first; a call then goes through request, which carries out the work at once
// and stores the command number and result in client, and mcSync delivers them and frees the
// client for the next request. Output arguments are filled during the call itself, not at mcSync.
enum { CMD_GETINFO = 1, CMD_GETDIR = 0x0D, CMD_MKDIR = 0x0B, CMD_DELETE = 0x0F, CMD_SETINFO = 0x10 };

struct Client {
    bool ready = false;
    bool pending = false;
    int cmd = 0;
    int result = 0;
};
Client client;

// The client's codes for the card's results.
int mcCode(int io)
{
    // Zero and positive results pass through, so mcGetDir's entry count reaches mcSync unchanged.
    if (io >= 0) return io;
    switch (io) {
    case sim::IO_ENODEV: return -10;  // no card
    case sim::IO_ENOSPC: return -3;
    case sim::IO_ENOENT:
    case sim::IO_EEXIST: return -4;
    case sim::IO_ENOTEMPTY: return -6;
    default: return -5;  // a path or name the card refuses
    }
}

// Returns 0 for a request accepted, even when the card's work failed; that error comes from
// mcSync. With -1, fn has not run and a result still waiting is kept.
template <typename Fn>
int request(int cmd, int port, int slot, Fn fn)
{
    if (!client.ready || client.pending) return -1;
    if ((port != 0 && port != 1) || slot != 0) return -1;
    client.result = fn();
    client.cmd = cmd;
    client.pending = true;
    return 0;
}

}  // namespace

namespace sim {
void resetMcClient() { client = Client{}; }
}  // namespace sim

int mcInit(int)
{
    if (!sim::moduleLoaded("mcserv") || !sim::moduleLoaded("mcman_cex")) return -1;
    client.ready = true;
    client.pending = false;
    return 0;
}

int mcGetInfo(int port, int slot, int *type, int *free, int *format)
{
    // With no card, freeClusters is negative: type becomes MC_TYPE_NONE, free and format 0, and
    // mcSync later gives -10.
    return request(CMD_GETINFO, port, slot, [&] {
        int clusters = sim::mc::freeClusters(port);
        bool present = clusters >= 0;
        if (type) *type = present ? MC_TYPE_PS2 : MC_TYPE_NONE;
        if (free) *free = present ? clusters : 0;
        if (format) *format = present ? 1 : 0;
        return present ? 0 : mcCode(clusters);
    });
}

int mcGetDir(int port, int slot, const char *name, unsigned, int maxent, sceMcTblGetDir *table)
{
    return request(CMD_GETDIR, port, slot, [&] { return mcCode(sim::mc::listEntries(port, name, maxent, table)); });
}

int mcMkDir(int port, int slot, const char *name)
{
    return request(CMD_MKDIR, port, slot, [&] { return mcCode(sim::mc::makeFolder(port, name)); });
}

int mcDelete(int port, int slot, const char *name)
{
    return request(CMD_DELETE, port, slot, [&] { return mcCode(sim::mc::deleteEntry(port, name)); });
}

int mcSetFileInfo(int port, int slot, const char *name, const sceMcTblGetDir *info, unsigned flags)
{
    return request(CMD_SETINFO, port, slot,
                   [&] { return mcCode(sim::mc::setEntryInfo(port, name, info, flags)); });
}

int mcSync(int, int *cmd, int *result)
{
    // Asking twice gives 1, then -1, because the first answer clears pending.
    if (!client.pending) return -1;
    client.pending = false;
    if (cmd) *cmd = client.cmd;
    if (result) *result = client.result;
    return 1;
}
