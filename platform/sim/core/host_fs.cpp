// Confined path resolution and time conversion for host-folder devices.
#include "core/host_fs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "core/device_table.h"
#include "core/host_tree.h"

namespace sim::hostfs {

// Turns device paths into host folder descriptors, and host errors and times into console ones. A
// path is split into names, each folder below the root is opened relative to the one before with
// links refused, and the caller gets the parent's descriptor plus the last name to use in a call
// relative to it. openFolder goes one step further and opens that last name, so folderNames can
// list it. Apart from the path set for tests, nothing is kept between calls.
int fromErrno(int e)
{
    switch (e) {
    case ENOENT: return IO_ENOENT;
    case EBADF: return IO_EBADF;
    case ENOMEM: return IO_ENOMEM;
    case EACCES:
    case EPERM: return IO_EACCES;
    case EEXIST: return IO_EEXIST;
    case EXDEV: return IO_EXDEV;
    case ENODEV: return IO_ENODEV;
    case ENOTDIR: return IO_ENOTDIR;
    case EISDIR: return IO_EISDIR;
    case EINVAL: return IO_EINVAL;
    case EMFILE:
    case ENFILE: return IO_EMFILE;
    case ENOSPC:
    case EDQUOT: return IO_ENOSPC;
    case EROFS: return IO_EROFS;
    case ENOTEMPTY: return IO_ENOTEMPTY;
    case ENAMETOOLONG: return IO_ENAMETOOLONG;
    case ELOOP: return IO_ELOOP;
    default: return IO_EIO;
    }
}

int splitPath(const std::string &rel, std::vector<std::string> &names)
{
    names.clear();
    std::string cur;
    auto flush = [&]() -> int {
        // Empty names and "." vanish, so "/A//./B/" gives A and B, while "/" gives no names and
        // means the root.
        if (cur.empty() || cur == ".") {
            cur.clear();
            return 0;
        }
        if (cur == "..") return IO_EACCES;
        if (cur.size() > 255) return IO_ENAMETOOLONG;
        names.push_back(cur);
        cur.clear();
        return 0;
    };
    for (char c : rel) {
        if (c == '/' || c == '\\') {
            if (int r = flush(); r < 0) return r;
        } else {
            cur += c;
        }
    }
    return flush();
}

std::string matchCase(int dirFd, const std::string &name)
{
    struct stat st;
    // Errors other than ENOENT also return the given name, leaving the caller's own open or stat
    // to report them.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return name;
    int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return name;
    std::vector<std::string> names = folderNames(fd);
    ::close(fd);
    // The list is sorted bytewise, so asking for "Save" among "SAVE" and "save" gives "SAVE".
    for (const std::string &n : names)
        if (n.size() == name.size() && ::strncasecmp(n.c_str(), name.c_str(), n.size()) == 0) return n;
    return name;
}

int openParent(const std::string &root, const std::string &rel, std::string &leaf, bool foldCase)
{
    std::vector<std::string> names;
    if (int r = splitPath(rel, names); r < 0) return r;
    // The root itself may be a link: it is the console's own configuration.
    int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return IO_ENODEV;
    leaf.clear();
    if (names.empty()) return fd;
    for (size_t i = 0; i + 1 < names.size(); i++) {
        if (foldCase) names[i] = matchCase(fd, names[i]);
        int next = ::openat(fd, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved at once, because the close below may overwrite errno.
        int e = errno;
        ::close(fd);
        // A link or plain file in the middle of a path is reported as an absent folder.
        if (next < 0) return e == ENOTDIR || e == ELOOP ? IO_ENOENT : fromErrno(e);
        fd = next;
    }
    // The leaf is only named, not opened: it may be absent or a link, so callers must refuse links
    // themselves.
    leaf = foldCase ? matchCase(fd, names.back()) : names.back();
    return fd;
}

namespace {
std::string &unreadable()
{
    static std::string path;
    return path;
}
}  // namespace

void setUnreadableForTest(const std::string &hostPath) { unreadable() = hostPath; }

int openFolder(const std::string &root, const std::string &rel, bool foldCase, bool known)
{
    if (!unreadable().empty()) {
        std::vector<std::string> names;
        std::string p = root;
        if (splitPath(rel, names) == 0)
            for (const std::string &n : names) p += "/" + n;
        // The added "/" keeps "/x/ab" from matching when "/x/a" is set.
        if (p == unreadable() || p.rfind(unreadable() + "/", 0) == 0) return IO_EACCES;
    }
    std::string leaf;
    int parent = known ? openParentKnown(root, rel, leaf, foldCase) : openParent(root, rel, leaf, foldCase);
    if (parent < 0) return parent;
    // The parent is an O_PATH descriptor, which cannot be listed, so even the root is reopened
    // here through ".".
    int fd = ::openat(parent, leaf.empty() ? "." : leaf.c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int e = errno;
    ::close(parent);
    if (fd < 0) return e == ELOOP ? IO_ENOENT : fromErrno(e);
    return fd;
}

int statEntry(int parentFd, const std::string &leaf, struct stat &st)
{
    if (::fstatat(parentFd, leaf.empty() ? "" : leaf.c_str(), &st,
                  leaf.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW) < 0)
        return fromErrno(errno);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return IO_ENOENT;
    return 0;
}

void packConsoleDate(const struct tm &tm, u8 out[8])
{
    int year = tm.tm_year + 1900;
    out[0] = 0;
    out[1] = u8(tm.tm_sec);
    out[2] = u8(tm.tm_min);
    out[3] = u8(tm.tm_hour);
    out[4] = u8(tm.tm_mday);
    out[5] = u8(tm.tm_mon + 1);
    // The year is stored low byte first: 2024 is 0x07E8, giving 0xE8 then 0x07.
    out[6] = u8(year & 0xFF);
    out[7] = u8(year >> 8);
}

void toConsoleTime(time_t t, u8 out[8])
{
    // Shifting before gmtime_r keeps the host's own time zone out of it: 20:00 UTC becomes 05:00
    // the next day.
    time_t jst = t + 9 * 3600;
    struct tm tm {};
    gmtime_r(&jst, &tm);
    packConsoleDate(tm, out);
}

time_t fromConsoleTime(const u8 in[8])
{
    struct tm tm {};
    tm.tm_sec = in[1];
    tm.tm_min = in[2];
    tm.tm_hour = in[3];
    // A zero day or month is read as 1, since timegm would otherwise roll back into the previous
    // month or year.
    tm.tm_mday = in[4] ? in[4] : 1;
    tm.tm_mon = (in[5] ? in[5] : 1) - 1;
    tm.tm_year = (in[6] | (in[7] << 8)) - 1900;
    return timegm(&tm) - 9 * 3600;
}

time_t birthTime(int parentFd, const std::string &leaf, const struct stat &st)
{
    struct statx sx {};
    int flags = leaf.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    // statx can succeed without a birth time, so the returned mask must be checked too.
    if (::statx(parentFd, leaf.c_str(), flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return time_t(sx.stx_btime.tv_sec);
    return st.st_mtime;
}

std::vector<std::string> folderNames(int folderFd)
{
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so a duplicate keeps folderFd open for the
    // caller. Both share one read position, hence the rewind before reading.
    int dup = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return names;
    DIR *d = ::fdopendir(dup);
    if (!d) {
        ::close(dup);
        return names;
    }
    ::rewinddir(d);
    while (struct dirent *e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace sim::hostfs
