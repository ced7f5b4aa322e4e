// First program of the file-and-hand-over scenario: files on mc0: and mass:
// through fileXio, a card listing, module images, then ExecPS2 to a second
// program loaded from a card with SifLoadElf. What it saw goes to
// mass:PROBE.TXT, a line per check.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include "ee/fcntl_ee.h"
#include "ee/fileXio_rpc.h"
#include "ee/iopcontrol.h"
#include "ee/kernel.h"
#include "ee/libmc.h"
#include "ee/loadfile.h"
#include "ee/sifrpc.h"

// Restarts the IOP, loads the driver modules, then exercises files, the card listing and an RPC
// module before handing the machine to the second program. Results gather in one string through
// note and reach the USB file in a single write near the end, so a run that stops earlier leaves
// no report. The order is fixed: modules before the clients that use them, and the report before
// ExecPS2, which does not return on success.
extern const unsigned char echoModuleImage[];
extern const unsigned int echoModuleImage_size;

namespace {

std::string report;

// A line longer than 511 characters is cut by vsnprintf; the newline is added afterwards, so each
// note still ends its line.
void note(const char *fmt, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    report += line;
    report += '\n';
}

void startService(const char *name)
{
    std::string image = std::string("SIMMOD:") + name;
    // The added zero byte counts in image.size(), so the module name arrives terminated within the
    // size passed on.
    image.push_back('\0');
    // The start result stays at -1 if the call does not set it, which tells it apart from a module
    // that returned 0.
    int result = -1;
    int id = SifExecModuleBuffer(image.data(), (u32)image.size(), 0, nullptr, &result);
    note("start %s %s %d", name, id >= 0 ? "ok" : "failed", result);
}

// Returns the byte count of the write, or the negative code of the open or write that failed.
int writeText(const char *path, const std::string &text)
{
    int fd = fileXioOpen(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return fd;
    int n = fileXioWrite(fd, text.data(), (int)text.size());
    fileXioClose(fd);
    return n;
}

// Reads at most 256 bytes. Failures come back as text in angle brackets, such as <-2> for an open
// that returned -2, so they show up in the report line.
std::string readText(const char *path)
{
    int fd = fileXioOpen(path, O_RDONLY);
    if (fd < 0) return "<" + std::to_string(fd) + ">";
    char buf[256];
    int n = fileXioRead(fd, buf, sizeof buf);
    fileXioClose(fd);
    // The buffer has no terminator, so the string is built from the returned length.
    return n < 0 ? "<read " + std::to_string(n) + ">" : std::string(buf, (size_t)n);
}

}  // namespace

int main(int argc, char **argv)
{
    SifInitRpc(0);
    // The reset is repeated until it is accepted, and the next loop waits until the IOP is up
    // again.
    while (!SifIopReset("", 0)) {
    }
    while (!SifIopSync()) {
    }
    // The reset ends the earlier RPC session, so RPC is initialised again before any module is
    // loaded.
    SifInitRpc(0);
    SifLoadFileInit();
    note("argc %d arg0 %s", argc, argc > 0 ? argv[0] : "");
    for (const char *s : {"IOX/File_Manager", "IOX/File_Manager_Rpc", "mcman_cex", "mcserv", "usbd", "usbhdfsd"})
        startService(s);
    fileXioInit();
    mcInit(0);

    note("mkdir %d", fileXioMkdir("mc0:/SCEN"));
    note("write mc0 %d", writeText("mc0:/SCEN/A.TXT", "card data"));
    note("write mass %d", writeText("mass:OUT.TXT", "usb data"));
    note("read mc0 %s", readText("mc0:/SCEN/A.TXT").c_str());
    note("read mass %s", readText("mass:OUT.TXT").c_str());

    static sceMcTblGetDir table[16];
    // If mcGetDir is refused, count stays -1 and the loop below does not run.
    int cmd = 0, count = -1;
    if (mcGetDir(0, 0, "/SCEN/*", 0, 16, table) == 0) mcSync(0, &cmd, &count);
    for (int i = 0; i < count; i++) {
        const char *name = reinterpret_cast<const char *>(table[i].EntryName);
        if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
        note("dir %s size %u %s", name, table[i].FileSizeByte, (table[i].AttrFile & MC_ATTR_FILE) ? "file" : "folder");
    }
    iox_stat_t st;
    if (fileXioGetStat("mc0:/SCEN/A.TXT", &st) >= 0)
        note("stat %s size %u", (st.mode & FIO_S_IFMT) == FIO_S_IFREG ? "file" : "other", st.size);

    int result = -1;
    int id = SifExecModuleBuffer(const_cast<unsigned char *>(echoModuleImage), echoModuleImage_size, 0, nullptr,
                                 &result);
    note("echo module %s %d", id >= 0 ? "ok" : "failed", result);
    SifRpcClientData_t client{};
    // The echo module registers its server from its own thread, possibly after its start call
    // returns. Binding is retried until client.server is set, at most 4096 times.
    for (int i = 0; i < 4096 && !client.server; i++) SifBindRpc(&client, 0x0E0E0E0E, 0);
    char buf[16] = "abc";
    // Call 1 reverses the bytes and the reply overwrites the request, so buf goes from abc to cba.
    SifCallRpc(&client, 1, 0, buf, 3, buf, 3, nullptr, nullptr);
    note("rpc %.3s", buf);

    t_ExecData exec{};
    int r = SifLoadElf("mc0:/APPS/SECOND.ELF", &exec);
    note("loadelf %d entry %08x", r, exec.epc);
    writeText("mass:PROBE.TXT", report);
    if (r != 0) return -2;

    // The second argument contains a space but is passed as one entry.
    char a0[] = "mc0:/APPS/SECOND.ELF", a1[] = "hello world";
    char *args[] = {a0, a1};
    SifExitRpc();
    // Operation 0 writes the data cache back to memory and 2 invalidates the instruction cache, so
    // the CPU fetches the newly loaded code.
    FlushCache(0);
    FlushCache(2);
    ExecPS2(eeAddr(exec.epc), nullptr, 2, args);
}
