// EE kernel calls: memory, caches and the hand-over. A hand-over is recorded
// in DIR/handover.log; when the target is a program built for this host, it
// is started in place of this one with the console's state carried over.
#include <fcntl.h>
#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include "core/ee_image.h"
#include "core/kernel_sim.h"
#include "core/run_state.h"
#include "ee/kernel.h"

// Backs the console's RAM with one host block and turns the calls that end a program into records
// and process exits. ExecPS2, LoadExecPS2, Exit and powerOffRun build a JSON object, pass it to
// recordHandover for the log and standard output, and leave through endRun. ExecPS2 also looks in
// the RAM at the entry point: when a host program is wrapped there, startHostProgram replaces this
// process with it and hands over saveRun's state. noteElfLoaded has to run before ExecPS2 for the
// record to name the ELF.
extern char **environ;

namespace sim {
namespace {

constexpr u32 kEeMemorySize = 32u << 20;

// Allocated zeroed on first use and kept for the life of the process, so EE addresses can be plain
// offsets from it.
u8 *memoryBlock()
{
    static u8 *mem = static_cast<u8 *>(std::calloc(kEeMemorySize, 1));
    return mem;
}

std::map<u32, std::string> &elfAtEntry()
{
    static std::map<u32, std::string> m;
    return m;
}

// A null argv or a null argument becomes "", so the array keeps argc elements: argc 2 with {"a",
// null} gives ["a",""].
std::string argsJson(int argc, char **argv)
{
    std::string s = "[";
    for (int i = 0; i < argc; i++) {
        if (i) s += ",";
        s += jsonString(argv && argv[i] ? argv[i] : "");
    }
    return s + "]";
}

char hexDigit(int v) { return "0123456789abcdef"[v & 15]; }

const bool g_memoryReset = [] {
    onReset(resetEeMemory);
    return true;
}();

}  // namespace

std::string jsonString(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                out += "\\u00";
                out += hexDigit(c >> 4);
                out += hexDigit(c);
            } else {
                out += (char)c;
            }
        }
    }
    return out + "\"";
}

namespace {

// The console's standard output, through a stream that remembers whether
// the last byte written ended a line, so a record never joins a diagnostic.
bool stdoutMidLine = false;

// Loops because write may take part of the buffer or be interrupted; after a partial success it
// reports the bytes done rather than the error.
ssize_t writeStdout(void *, const char *buf, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t w = ::write(1, buf + done, size - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return done ? (ssize_t)done : -1;
        }
        done += (size_t)w;
    }
    if (size) stdoutMidLine = buf[size - 1] != '\n';
    return (ssize_t)size;
}

}  // namespace

// Output buffered so far is flushed to the old stream first, or it could come out after later
// text. If fopencookie fails, stdout stays as it was.
void trackStdoutLines()
{
    std::fflush(stdout);
    cookie_io_functions_t io{};
    io.write = writeStdout;
    if (FILE *f = ::fopencookie(nullptr, "w", io)) {
        std::setvbuf(f, nullptr, _IOLBF, 0);
        stdout = f;
    }
}

// The first flush brings stdoutMidLine up to date. Only the standard output copy gets the leading
// newline; the log receives bare records, one to a line.
void recordHandover(const std::string &json)
{
    std::fflush(stdout);
    std::string line = (stdoutMidLine ? "\n" : "") + json + "\n";
    std::string path = consolePath("handover.log");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        std::string record = json + "\n";
        ssize_t w = ::write(fd, record.data(), record.size());
        (void)w;
        ::close(fd);
    } else {
        std::fprintf(stderr, "velmorant: cannot write %s\n", path.c_str());
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// _exit runs no atexit handlers and flushes no streams, hence the two flushes.
void endRun(int code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

void powerOffRun()
{
    recordHandover("{\"call\":\"PowerOff\"}");
    endRun(0);
}

// mem + 0x100000 and the raw value 0x100000 both give 0x00100000.
u32 eeAddressOf(const void *p)
{
    const u8 *b = static_cast<const u8 *>(p);
    const u8 *mem = memoryBlock();
    if (b >= mem && b < mem + kEeMemorySize) return (u32)(b - mem);
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    return v < kEeMemorySize ? (u32)v : 0xFFFFFFFFu;
}

void noteElfLoaded(u32 entry, const std::string &path) { elfAtEntry()[entry] = path; }

void resetEeMemory()
{
    std::memset(memoryBlock(), 0, kEeMemorySize);
    elfAtEntry().clear();
}

// Starts the host program host with argv, the run's state in an inherited
// file. Returns only when that fails.
static void startHostProgram(const std::vector<uint8_t> &host, int argc, char **argv)
{
    // The program image closes on exec, but the state file must stay open: its number is what
    // kCarryEnv tells the new program.
    int exe = memfd_create("ee-program", MFD_CLOEXEC);
    int st = memfd_create("console-state", 0);
    if (exe < 0 || st < 0) return;
    std::string state = saveRun();
    auto writeAll = [](int fd, const void *p, size_t n) {
        const char *c = static_cast<const char *>(p);
        while (n) {
            ssize_t w = ::write(fd, c, n);
            if (w <= 0) return false;
            c += w;
            n -= (size_t)w;
        }
        return true;
    };
    if (!writeAll(exe, host.data(), host.size()) || !writeAll(st, state.data(), state.size())) return;
    ::lseek(st, 0, SEEK_SET);
    ::setenv(kCarryEnv, std::to_string(st).c_str(), 1);
    std::vector<char *> av;
    static char empty[] = "";
    for (int i = 0; i < argc; i++) av.push_back(argv && argv[i] ? argv[i] : empty);
    av.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    ::fexecve(exe, av.data(), environ);
    std::perror("velmorant: cannot start the program");
}

}  // namespace sim

using namespace sim;

u8 *eeMemory(void) { return memoryBlock(); }

void *eeAddr(u32 addr) { return addr < kEeMemorySize ? memoryBlock() + addr : nullptr; }

u32 GetMemorySize(void) { return kEeMemorySize; }

void FlushCache(int op) { (void)op; }

void ExecPS2(void *entry, void *gp, int argc, char **argv)
{
    (void)gp;
    u32 at = eeAddressOf(entry);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", at);
    std::string rec = std::string("{\"call\":\"ExecPS2\",\"entry\":\"") + hex + "\",\"args\":" + argsJson(argc, argv);
    auto it = elfAtEntry().find(at);
    if (it != elfAtEntry().end()) rec += ",\"elf\":" + jsonString(it->second);
    rec += "}";
    recordHandover(rec);
    std::vector<uint8_t> host;
    if (at != 0xFFFFFFFFu && eeimg::unwrapAt(memoryBlock(), kEeMemorySize, at, host)) {
        startHostProgram(host, argc, argv);
        // Reached only when the start failed, since a successful exec does not return; status 1
        // sets it apart from a plain hand-over.
        endRun(1);
    }
    endRun(0);
}

void LoadExecPS2(const char *filename, int argc, char **argv)
{
    recordHandover(std::string("{\"call\":\"LoadExecPS2\",\"path\":") + jsonString(filename ? filename : "") +
                   ",\"args\":" + argsJson(argc, argv) + "}");
    endRun(0);
}

// The program's code goes into the record; the process status stays 0.
void Exit(int code)
{
    recordHandover("{\"call\":\"Exit\",\"code\":" + std::to_string(code) + "}");
    endRun(0);
}
