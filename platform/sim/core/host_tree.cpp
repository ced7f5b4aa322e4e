// Host folder trees kept in step through inotify. One tree per device root,
// with its own inotify instance watching the root's parent (for the root's
// name and the limit file), the root and every folder looked into. A change
// the reports cannot be applied to exactly drops what it touches, or the
// whole tree, to be learnt again.
#include "core/host_tree.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/openat2.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "core/console.h"
#include "core/device_table.h"
#include "core/host_fs.h"

namespace sim::hostfs {

namespace {

constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
constexpr size_t kMaxFolders = 20000;  // beyond this a tree is not kept

std::string folded(const std::string &s)
{
    std::string out = s;
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// A path beneath dirFd, never through a link and never out of it; -1 with
// errno set. ENOSYS where the host lacks the call.
int openBeneath(int dirFd, const std::string &path, int flags)
{
    struct open_how how {};
    how.flags = uint64_t(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long r;
    do r = ::syscall(SYS_openat2, dirFd, path.c_str(), &how, sizeof how);
    while (r < 0 && errno == EAGAIN);
    return int(r);
}

struct Folder {
    int wd = -1;
    Folder *parent = nullptr;
    std::string name;                                         // in its parent
    std::map<std::string, std::vector<std::string>> names;    // folded -> names, byte order
    std::map<std::string, std::unique_ptr<Folder>> sub;       // folders looked into
    std::unordered_map<std::string, long long> sizes;         // regular files, when counted
};

struct Tree {
    std::string root, parentDir, rootName, limitName;
    int ino = -1, rootFd = -1, parentWd = -1;
    std::unique_ptr<Folder> top;
    std::unordered_map<int, Folder *> byWd;
    bool counting = false;  // sizes kept in every folder, used their sum
    long long used = 0;
    bool limitKnown = false;
    long long limit = -1;
    bool stale = false;  // to be dropped whole
    size_t folders = 0;

    ~Tree()
    {
        if (rootFd >= 0) ::close(rootFd);
        if (ino >= 0) ::close(ino);
    }

    std::string pathOf(const Folder *f) const
    {
        std::string p;
        for (; f && f != top.get(); f = f->parent) p = f->name + (p.empty() ? "" : "/" + p);
        return p;
    }

    void addName(Folder &f, const std::string &n)
    {
        auto &v = f.names[folded(n)];
        auto it = std::lower_bound(v.begin(), v.end(), n);
        if (it == v.end() || *it != n) v.insert(it, n);
    }
    void removeName(Folder &f, const std::string &n)
    {
        auto k = f.names.find(folded(n));
        if (k == f.names.end()) return;
        auto &v = k->second;
        v.erase(std::remove(v.begin(), v.end(), n), v.end());
        if (v.empty()) f.names.erase(k);
    }

    void setSize(Folder &f, const std::string &n, long long size)
    {
        auto it = f.sizes.find(n);
        if (it != f.sizes.end()) used -= it->second;
        if (size < 0) {
            if (it != f.sizes.end()) f.sizes.erase(it);
            return;
        }
        f.sizes[n] = size;
        used += size;
    }
    // Counts the entry n of folder f as it stands now.
    void restat(Folder &f, const std::string &n)
    {
        if (!counting) return;
        std::string dir = pathOf(&f);
        int fd = dir.empty() ? -1 : openBeneath(rootFd, dir, O_PATH | O_DIRECTORY);
        struct stat st;
        bool reg = (dir.empty() || fd >= 0) &&
                   ::fstatat(dir.empty() ? rootFd : fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(st.st_mode);
        if (fd >= 0) ::close(fd);
        setSize(f, n, reg ? (long long)st.st_size : -1);
    }

    void drop(Folder *f)
    {
        for (auto &[n, s] : f->sub) drop(s.get());
        f->sub.clear();
        for (auto &[n, size] : f->sizes) used -= size;
        f->sizes.clear();
        if (f->wd >= 0) {
            byWd.erase(f->wd);
            ::inotify_rm_watch(ino, f->wd);
        }
        folders--;
    }
    void dropSub(Folder &f, const std::string &n)
    {
        auto it = f.sub.find(n);
        if (it == f.sub.end()) return;
        drop(it->second.get());
        f.sub.erase(it);
    }

    // Watches and lists the folder at fd (which it closes); with counting,
    // its files' sizes and every folder below. False when it cannot.
    bool learn(Folder &f, int fd)
    {
        if (++folders > kMaxFolders) {
            ::close(fd);
            return false;
        }
        uint32_t mask = kNameEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK |
                        (counting ? IN_MODIFY : 0);
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        f.wd = ::inotify_add_watch(ino, self.c_str(), mask);
        if (f.wd < 0 || byWd.count(f.wd)) {
            f.wd = -1;
            ::close(fd);
            return false;
        }
        byWd[f.wd] = &f;
        DIR *d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            return false;
        }
        bool ok = true;
        while (struct dirent *e = ::readdir(d)) {
            if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
            std::string n = e->d_name;
            addName(f, n);
            if (!counting) continue;
            struct stat st;
            if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(st.st_mode)) {
                setSize(f, n, (long long)st.st_size);
            } else if (S_ISDIR(st.st_mode) && ok) {
                int cfd = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                // A folder that cannot be read cannot be counted: no total is kept.
                if (cfd < 0) {
                    ok = false;
                    continue;
                }
                auto child = std::make_unique<Folder>();
                child->parent = &f;
                child->name = n;
                Folder &c = *child;
                f.sub[n] = std::move(child);
                ok = learn(c, cfd);
            }
        }
        ::closedir(d);
        return ok;
    }

    // The subfolder n of f, learnt on first use; nullptr when it is no folder
    // or cannot be watched.
    Folder *child(Folder &f, const std::string &n)
    {
        auto it = f.sub.find(n);
        if (it != f.sub.end()) return it->second.get();
        std::string p = pathOf(&f);
        int fd = openBeneath(rootFd, p.empty() ? n : p + "/" + n, O_RDONLY | O_DIRECTORY);
        if (fd < 0) return nullptr;
        auto c = std::make_unique<Folder>();
        c->parent = &f;
        c->name = n;
        Folder *raw = c.get();
        f.sub[n] = std::move(c);
        if (!learn(*raw, fd)) {
            dropSub(f, n);
            return nullptr;
        }
        return raw;
    }

    void onEvent(const struct inotify_event &e)
    {
        if (e.mask & IN_Q_OVERFLOW) {
            stale = true;
            return;
        }
        std::string n = e.len ? e.name : "";
        if (e.wd == parentWd) {
            if (e.mask & kSelfEvents) stale = true;
            else if (n == rootName && (e.mask & kNameEvents)) stale = true;
            else if (n == limitName) limitKnown = false;
            return;
        }
        auto it = byWd.find(e.wd);
        if (it == byWd.end()) return;
        Folder &f = *it->second;
        if (e.mask & kSelfEvents) {
            if (&f == top.get()) stale = true;
            else dropSub(*f.parent, f.name);
            return;
        }
        if (e.mask & (IN_CREATE | IN_MOVED_TO)) {
            addName(f, n);
            if (!counting) return;
            if (e.mask & IN_ISDIR) {
                dropSub(f, n);
                if (!child(f, n)) stale = true;
            } else {
                restat(f, n);
            }
        } else if (e.mask & (IN_DELETE | IN_MOVED_FROM)) {
            removeName(f, n);
            dropSub(f, n);
            setSize(f, n, -1);
        } else if (e.mask & IN_MODIFY) {
            restat(f, n);
        }
    }

    // Takes in every report made so far.
    void catchUp()
    {
        alignas(struct inotify_event) char buf[16384];
        while (!stale) {
            ssize_t got = ::read(ino, buf, sizeof buf);
            if (got <= 0) {
                if (got < 0 && errno == EINTR) continue;
                if (got < 0 && errno != EAGAIN) stale = true;
                return;
            }
            for (char *p = buf; p < buf + got && !stale;) {
                auto *e = reinterpret_cast<struct inotify_event *>(p);
                onEvent(*e);
                p += sizeof(struct inotify_event) + e->len;
            }
        }
    }
};

std::mutex treesLock;
std::map<std::string, std::unique_ptr<Tree>> trees;

// A tree for root, counting when asked; nullptr where none can be kept.
std::unique_ptr<Tree> makeTree(const std::string &root, bool counting)
{
    auto t = std::make_unique<Tree>();
    t->root = root;
    size_t slash = root.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == root.size()) return nullptr;
    t->parentDir = slash == 0 ? "/" : root.substr(0, slash);
    t->rootName = root.substr(slash + 1);
    t->limitName = t->rootName + ".limit";
    t->counting = counting;
    t->ino = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (t->ino < 0) return nullptr;
    t->parentWd = ::inotify_add_watch(t->ino, t->parentDir.c_str(),
                                      kNameEvents | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                          IN_MOVE_SELF | IN_ONLYDIR);
    if (t->parentWd < 0) return nullptr;
    // The root itself may be a link: it is the console's own configuration.
    t->rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (t->rootFd < 0) return nullptr;
    int fd = ::openat(t->rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    t->top = std::make_unique<Folder>();
    if (!t->learn(*t->top, fd)) return nullptr;
    // openBeneath must work here, or nothing is kept.
    int probe = openBeneath(t->rootFd, ".", O_PATH | O_DIRECTORY);
    if (probe < 0) return nullptr;
    ::close(probe);
    return t;
}

// The tree of root, up to date; nullptr where none can be kept.
Tree *treeOf(const std::string &root, bool counting)
{
    auto it = trees.find(root);
    if (it != trees.end()) {
        it->second->catchUp();
        if (!it->second->stale && (it->second->counting || !counting)) return it->second.get();
        counting = counting || it->second->counting;
        trees.erase(it);
    }
    std::unique_ptr<Tree> t = makeTree(root, counting);
    if (!t) return nullptr;
    Tree *raw = t.get();
    trees[root] = std::move(t);
    return raw;
}

std::string matchKnown(const Folder &f, const std::string &name)
{
    auto it = f.names.find(folded(name));
    if (it == f.names.end()) return name;
    const std::vector<std::string> &v = it->second;
    return std::binary_search(v.begin(), v.end(), name) ? name : v.front();
}

// The number at the start of the file, after blanks, as a stream reads a
// long long; -1 when there is none, it is negative or too large.
long long readLimit(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buf[4096];
    size_t len = 0;
    for (ssize_t n; len < sizeof buf - 1 && (n = ::read(fd, buf + len, sizeof buf - 1 - len)) > 0;) len += size_t(n);
    ::close(fd);
    buf[len] = 0;
    const char *p = buf;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    const char *digits = p + (*p == '+' || *p == '-');
    if (*digits < '0' || *digits > '9') return -1;
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    if (errno == ERANGE || v < 0) return -1;
    return v;
}

long long scanUsed(const std::string &root)
{
    std::error_code ec;
    long long used = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) used += (long long)it->file_size(ec);
    }
    return used;
}

const bool forgetOnReset = [] {
    onReset([] { forgetTrees(); });
    return true;
}();

}  // namespace

int openParentKnown(const std::string &root, const std::string &rel, std::string &leaf, bool foldCase)
{
    (void)forgetOnReset;
    std::vector<std::string> names;
    if (int r = splitPath(rel, names); r < 0) return r;
    std::lock_guard<std::mutex> g(treesLock);
    Tree *t = treeOf(root, false);
    if (!t) return openParent(root, rel, leaf, foldCase);
    Folder *f = t->top.get();
    std::string path;
    for (size_t i = 0; i + 1 < names.size(); i++) {
        std::string n = foldCase ? matchKnown(*f, names[i]) : names[i];
        f = foldCase ? t->child(*f, n) : f;
        if (!f) return openParent(root, rel, leaf, foldCase);  // absent, no folder or not watched
        path += (path.empty() ? "" : "/") + n;
    }
    int fd = path.empty() ? ::fcntl(t->rootFd, F_DUPFD_CLOEXEC, 0) : openBeneath(t->rootFd, path, O_PATH | O_DIRECTORY);
    if (fd < 0) return openParent(root, rel, leaf, foldCase);
    leaf = names.empty() ? "" : foldCase ? matchKnown(*f, names.back()) : names.back();
    return fd;
}

long long unitLimit(const std::string &root, long long *used)
{
    std::lock_guard<std::mutex> g(treesLock);
    Tree *t = treeOf(root, false);
    std::string path = root + ".limit";
    long long limit;
    if (!t) {
        limit = readLimit(path);
    } else {
        if (!t->limitKnown) {
            // A link is read each time: its target's changes are not reported.
            struct stat st;
            bool plain = ::lstat(path.c_str(), &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT;
            t->limit = readLimit(path);
            t->limitKnown = plain;
        }
        limit = t->limit;
    }
    if (used && limit >= 0) {
        if (t && !t->counting) t = treeOf(root, true);
        *used = t ? t->used : scanUsed(root);
    }
    return limit;
}

long long unitUsed(const std::string &root)
{
    std::lock_guard<std::mutex> g(treesLock);
    Tree *t = treeOf(root, true);
    return t ? t->used : scanUsed(root);
}

void forgetTrees()
{
    std::lock_guard<std::mutex> g(treesLock);
    trees.clear();
}

}  // namespace sim::hostfs
