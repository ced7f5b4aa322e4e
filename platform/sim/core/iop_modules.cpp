// Starting IOP modules. A stand-in image ("SIMMOD:" + service + NUL) starts
// a built-in service; a real module is a host shared object, loaded from an
// anonymous file and entered at _start(argc, argv) with argv[0] its name and
// the argument block's strings after it. Real modules are carried over a
// hand-over and started again in the new program.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstring>
#include <mutex>
#include "core/iop_sim.h"
#include "ee/loadfile.h"
#include "iop/iomanX.h"

namespace sim {
namespace {

constexpr int kNoModule = -200;  // no such service, or not a module
constexpr int kNoFile = -203;

struct RealModule {
    std::string image;
    std::string args;
    std::string source;
};

struct Modules {
    std::mutex m;
    int nextId = 0x10;
    std::vector<RealModule> real;  // started since the last IOP reset
};

Modules &mods()
{
    static Modules *m = [] {
        auto *m = new Modules;
        onIopReset([m] { m->real.clear(); });
        registerCarriedState(
            "iop.shared_modules",
            [m] {
                std::string out;
                auto put = [&out](const std::string &s) {
                    uint64_t n = s.size();
                    out.append(reinterpret_cast<const char *>(&n), 8);
                    out += s;
                };
                for (auto &r : m->real) {
                    put(r.image);
                    put(r.args);
                    put(r.source);
                }
                return out;
            },
            [](const std::string &blob) {
                size_t at = 0;
                auto get = [&](std::string &s) {
                    uint64_t n;
                    if (blob.size() - at < 8) return false;
                    std::memcpy(&n, blob.data() + at, 8);
                    at += 8;
                    if (n > blob.size() - at) return false;
                    s = blob.substr(at, n);
                    at += n;
                    return true;
                };
                RealModule r;
                while (at < blob.size() && get(r.image) && get(r.args) && get(r.source)) {
                    int res;
                    startModuleImage(r.image.data(), r.image.size(), (int)r.args.size(), r.args.data(), r.source,
                                     &res);
                }
            });
        return m;
    }();
    return *m;
}

// The DT_SONAME of a loaded object, or "".
std::string sonameOf(void *handle)
{
    link_map *lm = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &lm) != 0 || !lm || !lm->l_ld) return "";
    const char *strtab = nullptr;
    long soname = -1;
    for (const ElfW(Dyn) *d = lm->l_ld; d->d_tag != DT_NULL; d++) {
        if (d->d_tag == DT_STRTAB) strtab = reinterpret_cast<const char *>(d->d_un.d_ptr);
        if (d->d_tag == DT_SONAME) soname = (long)d->d_un.d_val;
    }
    return strtab && soname >= 0 ? std::string(strtab + soname) : "";
}

int startShared(const void *image, size_t size, int argLen, const char *args, const std::string &source,
                int *modResult)
{
    int fd = memfd_create("iop-module", MFD_CLOEXEC);
    if (fd < 0) return kNoModule;
    const char *p = static_cast<const char *>(image);
    size_t left = size;
    while (left) {
        ssize_t w = ::write(fd, p, left);
        if (w <= 0) {
            ::close(fd);
            return kNoModule;
        }
        p += w;
        left -= (size_t)w;
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    // The file stays open while the module is loaded: the loader knows
    // objects by path, and a reused descriptor number would name the old one.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        ::close(fd);
        std::fprintf(stderr, "iop: cannot load module: %s\n", dlerror());
        return kNoModule;
    }
    using Entry = int (*)(int, char **);
    auto entry = reinterpret_cast<Entry>(dlsym(h, "_start"));
    if (!entry) {
        dlclose(h);
        ::close(fd);
        return kNoModule;
    }
    std::string name = sonameOf(h);
    if (name.empty()) name = source;
    std::string block(args ? args : "", args && argLen > 0 ? (size_t)argLen : 0);
    // The module is logged through the registry, then entered outside its
    // lock: the module's threads may start modules or ask what is loaded.
    registerBuiltinModule(name, [](int, const char *) { return 0; });
    startBuiltinModule(name, (int)block.size(), block.data(), source);
    std::vector<std::string> words{name};
    for (size_t at = 0; at < block.size();) {
        size_t n = strnlen(block.data() + at, block.size() - at);
        words.emplace_back(block.data() + at, n);
        at += n + 1;
    }
    std::vector<char *> argv;
    for (auto &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int result = entry((int)words.size(), argv.data());
    if (modResult) *modResult = result;
    auto &m = mods();
    std::lock_guard<std::mutex> l(m.m);
    m.real.push_back({std::string(static_cast<const char *>(image), size), block, source});
    return m.nextId++;
}

bool isStandIn(const void *image, size_t size)
{
    return size >= 7 && std::memcmp(image, "SIMMOD:", 7) == 0;
}

bool isSharedObject(const void *image, size_t size)
{
    const unsigned char *b = static_cast<const unsigned char *>(image);
    return size >= sizeof(ElfW(Ehdr)) && std::memcmp(b, ELFMAG, SELFMAG) == 0 && b[EI_CLASS] == ELFCLASS64 &&
           reinterpret_cast<const ElfW(Ehdr) *>(b)->e_type == ET_DYN;
}

// Starts a built-in service; id, or kNoModule when no service has the name.
int startService(const std::string &name, int argLen, const char *args, const std::string &source,
                 int *modResult)
{
    size_t before = loadedModules().size();
    int r = startBuiltinModule(name, argLen, args, source);
    if (loadedModules().size() == before && r == -1) return kNoModule;
    if (modResult) *modResult = r;
    auto &m = mods();
    std::lock_guard<std::mutex> l(m.m);
    return m.nextId++;
}

}  // namespace

int startModuleImage(const void *image, size_t size, int argLen, const char *args, const std::string &source,
                     int *modResult)
{
    mods();
    if (!image) return kNoModule;
    if (isStandIn(image, size)) {
        const char *b = static_cast<const char *>(image);
        std::string name(b + 7, strnlen(b + 7, size - 7));
        return startService(name, argLen, args, source, modResult);
    }
    if (isSharedObject(image, size)) return startShared(image, size, argLen, args, source, modResult);
    return kNoModule;
}

int readIopFile(const char *path, std::string &out)
{
    int fd = iomanX_open(path, FIO_O_RDONLY);
    if (fd < 0) return fd;
    int size = iomanX_lseek(fd, 0, 2);
    if (size < 0 || iomanX_lseek(fd, 0, 0) < 0) {
        iomanX_close(fd);
        return size < 0 ? size : -1;
    }
    out.resize((size_t)size);
    int got = 0;
    while (got < size) {
        int n = iomanX_read(fd, out.data() + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    iomanX_close(fd);
    if (got != size) return -1;
    return 0;
}

int loadModuleFile(const char *path, int argLen, const char *args)
{
    if (!path) return kNoFile;
    std::string bytes;
    int r = readIopFile(path, bytes);
    if (r < 0) return kNoFile;
    int result = 0;
    int id = startModuleImage(bytes.data(), bytes.size(), argLen, args, path, &result);
    if (id != kNoModule) return id;
    // A ROM module as the console holds it: the file's name names the
    // service; a ROM module with no service here loads and does nothing.
    std::string p = path;
    std::string base = p.substr(p.find(':') + 1);
    while (!base.empty() && (base[0] == '/' || base[0] == '\\')) base.erase(0, 1);
    id = startService(base, argLen, args, path, &result);
    if (id != kNoModule) return id;
    registerBuiltinModule(p, [](int, const char *) { return 0; });
    return startService(p, argLen, args, path, &result);
}

}  // namespace sim

int SifExecModuleBuffer(void *ptr, u32 size, u32 argLen, const char *args, int *modResult)
{
    return sim::startModuleImage(ptr, size, (int)argLen, args, "image", modResult);
}

int SifLoadModule(const char *path, int argLen, const char *args) { return sim::loadModuleFile(path, argLen, args); }

int SifLoadModuleEncrypted(const char *path, int argLen, const char *args)
{
    return sim::loadModuleFile(path, argLen, args);
}

// Registered before main, so that a program started by a hand-over finds
// the carried modules' loader.
static const bool g_modulesCarried = (sim::startModuleImage(nullptr, 0, 0, nullptr, "", nullptr), true);
