// The program's C runtime start-up: every EE program is linked with
// --wrap=main, so this runs first, reads the front end's options (or the
// state a hand-over carried), sets the console up and calls the program's
// own main with its own argv. A main that returns ends in Exit, as on the
// console.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <fstream>
#include <sstream>
#include "core/ee_image.h"
#include "core/kernel_sim.h"
#include "core/run_state.h"
#include "ee/kernel.h"

namespace sim {
namespace {

// Starts a simulated console run and hands control to the program's main. A run carried over in an
// inherited descriptor is restored first and skips everything else. Otherwise options are parsed,
// the console folder is checked or created, and the console's settings, pads and optional script
// are put in place before main is called. Errors found on the way are printed and end the run with
// status 2.
bool g_headless = false;

const char kUsage[] =
    "usage: velmorant [--console DIR] [--headless] [--script FILE] [--shots DIR] [-- ARG0 ARG...]\n";

// Creates each level in turn: "/x/y" makes "/x", then "/x/y". The search starts at index 1, so a
// leading slash gives no empty level. Levels that already exist are accepted.
bool makeDirs(const std::string &path)
{
    std::string cur;
    size_t at = 0;
    while (at != std::string::npos) {
        at = path.find('/', at + 1);
        cur = path.substr(0, at);
        if (cur.empty()) continue;
        if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool writeFile(const std::string &path, const void *data, size_t size)
{
    std::ofstream f(path, std::ios::binary);
    f.write(static_cast<const char *>(data), (std::streamsize)size);
    return (bool)f;
}

// On failure out keeps its old contents; on success they are replaced.
bool readFile(const std::string &path, std::vector<uint8_t> &out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

// Restores a run a hand-over carried in; false when there is none.
bool resumeCarriedRun()
{
    // The variable holds a descriptor number. It is removed from the environment once read, so
    // programs started later do not take it for a hand-over of their own.
    const char *fdText = std::getenv(kCarryEnv);
    if (!fdText) return false;
    int fd = std::atoi(fdText);
    ::unsetenv(kCarryEnv);
    std::string blob;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) blob.append(buf, (size_t)n);
    ::close(fd);
    if (loadRun(blob) != 0) {
        std::fprintf(stderr, "velmorant: the console state handed over is unreadable\n");
        endRun(2);
    }
    return true;
}

// Makes a missing console folder with the starter layout; the reason when
// dir cannot be the console (a file, a folder that cannot be read).
const char *checkConsoleDir(const std::string &dir)
{
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) {
        // Only a missing folder is created; any other stat error is reported, since something may
        // be there that cannot be seen.
        if (errno != ENOENT) return "cannot be read";
        if (!makeDirs(dir) || createStarterConsole(dir, launcherImage()) != 0) return "cannot be made";
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) return "is not a folder";
    if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0) return "cannot be read and written";
    return nullptr;
}

// What the options name must be there before the run starts.
const char *checkRunFiles(const FrontEndOptions &opt)
{
    // Static because the returned pointer refers to its text, which has to outlive the call. The
    // next failing check overwrites it.
    static std::string why;
    struct stat st;
    if (!opt.scriptPath.empty() && (::stat(opt.scriptPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
        return (why = "--script " + opt.scriptPath + " is not a readable file").c_str();
    if (!opt.shotsDir.empty() && (::stat(opt.shotsDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        return (why = "--shots " + opt.shotsDir + " is not a folder").c_str();
    if (opt.headless && opt.scriptPath.empty())
        return "--headless needs --script: nothing else would ever end the run";
    return nullptr;
}

}  // namespace

bool driverShowsWindow(const char *driver, const char *asked)
{
    if (!driver || !*driver) return false;
    if (strcasecmp(driver, "offscreen") != 0 && strcasecmp(driver, "dummy") != 0) return true;
    std::string list = asked ? asked : "";
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        if (strcasecmp(list.substr(at, comma - at).c_str(), driver) == 0) return true;
        at = comma + 1;
    }
    return false;
}

void setHeadless(bool on) { g_headless = on; }
bool headless() { return g_headless; }

int parseFrontEnd(int argc, char **argv, FrontEndOptions &opt, std::string &err)
{
    opt = FrontEndOptions{};
    // Read before the arguments, so --console overrides the environment.
    if (const char *env = std::getenv("VELMORANT_CONSOLE")) opt.consoleDir = env;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Takes the argument after the current option and moves i past it, so the loop does not
        // read the value as an option. As the last argument, "--script" gives "--script needs a
        // value".
        auto value = [&](std::string &into) {
            if (i + 1 >= argc) {
                err = a + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (a == "--") {
            // Noted separately from args, because a bare "--" means an empty argument list, while
            // no "--" means the default one.
            opt.argsGiven = true;
            for (i++; i < argc; i++) opt.args.push_back(argv[i]);
            break;
        } else if (a == "--console") {
            if (!value(opt.consoleDir)) return -1;
        } else if (a == "--headless") {
            opt.headless = true;
        } else if (a == "--script") {
            if (!value(opt.scriptPath)) return -1;
        } else if (a == "--shots") {
            if (!value(opt.shotsDir)) return -1;
        } else {
            err = "unknown option " + a;
            return -1;
        }
    }
    return 0;
}

std::string defaultConsoleDir()
{
    const char *xdg = std::getenv("XDG_DATA_HOME");
    // An empty variable counts as unset. With neither variable usable, the path starts at the
    // current folder.
    if (xdg && *xdg) return std::string(xdg) + "/velmorant/console";
    const char *home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/velmorant/console";
}

// Failing to make a folder or write ROMVER gives -1. The other files are extras whose write
// results are not looked at.
int createStarterConsole(const std::string &dir, const std::vector<uint8_t> &launcher)
{
    for (const char *sub : {"rom0", "rom1", "mc0/BOOT", "mass0/DOCS", "mass0/PICTURES", "host"})
        if (!makeDirs(dir + "/" + sub)) return -1;
    const char romver[] = "0160EC20040614\n";
    // The "- 1" here and below keeps the string's closing NUL out of the file.
    if (!writeFile(dir + "/rom0/ROMVER", romver, sizeof romver - 1)) return -1;
    const char readme[] = "A USB unit of the simulated console.\r\nFiles here show up as mass:/.\r\n";
    writeFile(dir + "/mass0/README.TXT", readme, sizeof readme - 1);
    const char notes[] = "Shopping\r\n- memory card\r\n- controller\r\n";
    writeFile(dir + "/mass0/DOCS/NOTES.TXT", notes, sizeof notes - 1);
    if (!launcher.empty()) writeFile(dir + "/mc0/BOOT/VELMORANT.ELF", launcher.data(), launcher.size());
    // The launcher's settings beside it; keys left out keep their defaults.
    const char cnf[] =
        "CNF_version = 3\r\n"
        "LK_Circle_E1 = MISC/FileBrowser\r\n"
        "LK_Square_E1 = MISC/Debug Info\r\n"
        "LK_Triangle_E1 = MISC/About Vel\r\n"
        "LK_Select_E1 = MISC/Configure\r\n"
        "Menu_Title = Velmorant\r\n";
    writeFile(dir + "/mc0/BOOT/VELMORANT.CNF", cnf, sizeof cnf - 1);
    return 0;
}

std::vector<uint8_t> launcherImage()
{
    // The build's image beside this program, else this very program wrapped.
    std::vector<uint8_t> image;
    char self[4096];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string exe = n > 0 ? std::string(self, (size_t)n) : "";
    // Keeps the path up to and including the last slash: "/opt/v/prog" becomes
    // "/opt/v/VELMORANT.ELF".
    if (!exe.empty() && readFile(exe.substr(0, exe.rfind('/') + 1) + "VELMORANT.ELF", image)) return image;
    std::vector<uint8_t> host;
    // Loaded at 0x100000, the image gets entry point 0x100008, just as unwrapAt expects. Level 1
    // favours speed over size. If this read fails too, the result is empty and the starter console
    // gets no launcher.
    if (readFile("/proc/self/exe", host)) image = eeimg::wrap(host, 0x100000, 1);
    return image;
}

int frontEndMain(int argc, char **argv, int (*realMain)(int, char **))
{
    static std::vector<std::string> argStore;
    static std::vector<char *> argPtrs;
    trackStdoutLines();
    // Has to come before option parsing: after a hand-over argv belongs to the program, and its
    // arguments could be mistaken for options.
    if (resumeCarriedRun()) {
        // A hand-over: argv is the program's own, exactly as ExecPS2 gave it.
        Exit(realMain(argc, argv));
    }
    FrontEndOptions opt;
    std::string err;
    if (parseFrontEnd(argc, argv, opt, err) != 0) {
        std::fprintf(stderr, "velmorant: %s\n%s", err.c_str(), kUsage);
        endRun(2);
    }
    // Trailing slashes are dropped, so "/tmp/c//" becomes "/tmp/c", while "/" alone stays.
    std::string dir = opt.consoleDir.empty() ? defaultConsoleDir() : opt.consoleDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (const char *why = checkConsoleDir(dir)) {
        std::fprintf(stderr, "velmorant: the console folder %s %s\n", dir.c_str(), why);
        endRun(2);
    }
    if (const char *why = checkRunFiles(opt)) {
        std::fprintf(stderr, "velmorant: %s\n%s", why, kUsage);
        endRun(2);
    }
    setConsoleDir(dir);
    setHeadless(opt.headless);
    padPort(0).kind = PAD_DUALSHOCK;
    padPort(1).kind = PAD_NONE;
    if (!opt.scriptPath.empty()) {
        // A negative result is an error with the script as a whole, a positive one is the number
        // of the faulty line, and 0 means the script was accepted.
        int bad = startScript(opt.scriptPath, opt.shotsDir, err);
        if (bad < 0) {
            std::fprintf(stderr, "velmorant: %s: %s\n", opt.scriptPath.c_str(), err.c_str());
            endRun(2);
        }
        if (bad > 0) {
            std::ifstream f(opt.scriptPath);
            std::string line;
            // Reads up to the faulty line: with bad at 3, three reads leave the third line in line
            // for the message.
            for (int i = 0; i < bad && std::getline(f, line); i++) {
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::fprintf(stderr, "velmorant: %s:%d: %s: %s\n", opt.scriptPath.c_str(), bad, err.c_str(),
                         line.c_str());
            endRun(2);
        }
        // The clock is made virtual and set to zero before the script's first step, so script
        // times count from 0 and not from the host's clock.
        setVirtualClock(true);
        setClockTicks(0);
        runScript(0);
    }
    argStore = opt.argsGiven ? opt.args : std::vector<std::string>{"mc0:/BOOT/VELMORANT.ELF"};
    // The pointers refer to the strings' own buffers, so argStore must not change after this loop.
    for (auto &a : argStore) argPtrs.push_back(a.data());
    // C programs expect argv[argc] to be null; it is not included in the count passed on.
    argPtrs.push_back(nullptr);
    Exit(realMain((int)argStore.size(), argPtrs.data()));
}

}  // namespace sim

// With --wrap=main the linker binds this name to the program's own main. Being weak, it is null
// when there is no main, and the link still succeeds.
extern "C" int __real_main(int argc, char **argv) __attribute__((weak));

extern "C" int __wrap_main(int argc, char **argv)
{
    if (!__real_main) return 1;
    return sim::frontEndMain(argc, argv, __real_main);
}
