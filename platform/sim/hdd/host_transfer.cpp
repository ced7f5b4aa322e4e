// Host files to and from a partition's file system.
#include "hdd/host_transfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/host_fs.h"
#include "hdd/apa.h"

namespace sim::hdd {

namespace {

// The top four bits of a mode give the type, 0x2000 for a file and 0x1000 for a folder; the rest
// are the permissions, octal 0666 and 0777 here.
constexpr uint16_t kFileMode = 0x21B6, kFolderMode = 0x11FF, kTypeMask = 0xF000;
constexpr uint32_t kChunk = 1 << 20;

// Takes the reason from errno as it stands at the call, so putFile calls it before closing the
// file. where is written without a check and must not be null, unlike count, which may be.
int hostFail(std::string *where, const std::string &host)
{
    *where = host + ": " + std::strerror(errno);
    return kHostFailed;
}

// Avoids a doubled slash: "" and "/" with "b" both give "/b", and "/a/" gives "/a/b".
std::string join(const std::string &a, const std::string &b)
{
    if (a.empty() || a == "/")
        return "/" + b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

// Names in a host folder, sorted, without "." and "..".
bool hostNames(const std::string &dir, std::vector<std::string> &out)
{
    out.clear();
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return false;
    while (dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            out.push_back(e->d_name);
    }
    ::closedir(d);
    // Sorted because readdir gives no fixed order; copies and comparisons then go the same way on
    // each run.
    std::sort(out.begin(), out.end());
    return true;
}

// The mask limits the change to the three times, so the other fields of ps need no values. The
// host's modification time also serves as the creation time.
void setTimes(pfs::Volume &v, const std::string &path, const struct stat &st)
{
    pfs::Stat ps;
    hostfs::toConsoleTime(st.st_mtime, ps.mtime);
    hostfs::toConsoleTime(st.st_mtime, ps.ctime);
    hostfs::toConsoleTime(st.st_atime, ps.atime);
    v.setStat(path, ps, pfs::STAT_CTIME | pfs::STAT_MTIME | pfs::STAT_ATIME);
}

// A file over one already there is written beside it first, so that a
// failed copy leaves the old one whole; a failed new file is removed.
int putFile(pfs::Volume &v, const std::string &host, const std::string &path, const struct stat &st,
            TransferCount *count, std::string *where)
{
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return hostFail(where, host);
    pfs::Stat ps;
    // From here r carries the outcome through the whole function: 0 for a file to replace, -2 for
    // a new one. Any other value skips each later step and ends in the failure branch.
    int r = v.lookup(path, ps);
    bool replace = r == 0;
    if (replace && (ps.mode & kTypeMask) != 0x2000)
        r = -21;
    // A copy over "/a.txt" is first written as "/a.txt.vel-new".
    std::string target = replace ? path + ".vel-new" : path;
    if (r == 0 || r == -2) {
        v.remove(target);  // a leftover of an earlier cut-short copy
        // ps now describes the new file, no longer the one looked up, and its inode is what the
        // writes below use.
        r = v.create(target, kFileMode, ps);
    }
    // Set only when this call created target, so that the failure branch never removes something
    // it did not make.
    bool made = r == 0;
    if (r == 0)
        r = v.openForWrite(ps.inode);
    std::vector<uint8_t> buf(kChunk);
    uint64_t at = 0;
    bool hostBroke = false;
    while (r == 0) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            hostFail(where, host);
            hostBroke = true;
            r = kHostFailed;
            break;
        }
        if (n == 0)
            break;
        int w = v.write(ps.inode, at, buf.data(), (uint32_t)n);
        // A write that takes fewer bytes than given means the volume has run out of room.
        if (w < 0)
            r = w;
        else if (w != n)
            r = -28;
        at += (uint64_t)n;
    }
    ::close(fd);
    if (made) {
        // The file is closed after a failed copy too, but the close's own error counts only when
        // nothing failed before it.
        int c = v.closeAfterWrite(ps.inode);
        if (r == 0)
            r = c;
    }
    // The old file goes only after the new one was written and closed without error; then the new
    // one takes over its name.
    if (r == 0 && replace && (r = v.remove(path)) == 0)
        r = v.rename(target, path);
    if (r < 0) {
        if (made)
            v.remove(target);
        // After a host read error, where already holds the host path and the reason, which must
        // not be overwritten.
        if (!hostBroke)
            *where = path;
        return r;
    }
    // Must follow the rename, since until then path does not name the new file.
    setTimes(v, path, st);
    if (count) {
        count->files++;
        count->bytes += at;
    }
    return 0;
}

void setHostTimes(const std::string &host, const pfs::Stat &ps)
{
    struct timeval tv[2];
    // utimes expects the access time first, then the modification time. Only whole seconds are
    // carried over.
    tv[0] = {hostfs::fromConsoleTime(ps.atime), 0};
    tv[1] = {hostfs::fromConsoleTime(ps.mtime), 0};
    ::utimes(host.c_str(), tv);
}

int getFile(pfs::Volume &v, const std::string &path, const pfs::Stat &ps, const std::string &host,
            TransferCount *count, std::string *where)
{
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return hostFail(where, host);
    }
    std::vector<uint8_t> buf(kChunk);
    uint64_t at = 0;
    while (at < ps.size) {
        // The last piece is cut to what is left: a file of 2.5 MB is read as 1 MB, 1 MB and 0.5
        // MB.
        int n = v.read(ps.inode, at, buf.data(), (uint32_t)std::min<uint64_t>(kChunk, ps.size - at));
        if (n <= 0) {
            ::close(fd);
            *where = path;
            // Data that ends before the size in the inode is an error, even when the read itself
            // reported none.
            return n < 0 ? n : -5;
        }
        if (::write(fd, buf.data(), (size_t)n) != n) {
            ::close(fd);
            return hostFail(where, host);
        }
        at += (uint64_t)n;
    }
    // Some file systems report a failed write only at close, so its result counts as part of the
    // copy.
    if (::close(fd) != 0) {
        return hostFail(where, host);
    }
    // Comes after the last write, which would move the modification time again.
    setHostTimes(host, ps);
    if (count) {
        count->files++;
        count->bytes += at;
    }
    return 0;
}

}  // namespace

// A failure to find the partition's parts is returned as it is, and out is then left alone.
int mountPartition(const std::string &name, bool readOnly, std::unique_ptr<pfs::Volume> &out)
{
    std::vector<pfs::PartRange> parts;
    int r = partitionParts(name, parts);
    return r < 0 ? r : pfs::Volume::mount(parts, readOnly, out);
}

// Host folders nest no deeper than this (a link may point back up).
constexpr int kMaxDepth = 64;

// Copies depth first and stops at the first failure, leaving in the volume what was copied until
// then. stat follows links, so a linked file or folder is copied as what it points to.
static int putTree(pfs::Volume &v, const std::string &host, const std::string &path, TransferCount *count,
                   std::string *where, int depth)
{
    if (depth > kMaxDepth) {
        *where = host + ": folders nested too deep";
        return kHostFailed;
    }
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) {
        return hostFail(where, host);
    }
    if (!S_ISDIR(st.st_mode))
        return putFile(v, host, path, st, count, where);
    pfs::Stat ps;
    // A missing folder is made and one already there is used as it is, which is how trees merge.
    // Anything else of that name gives -20.
    int r = v.lookup(path, ps);
    if (r == -2)
        r = v.mkdir(path, kFolderMode);
    else if (r == 0 && (ps.mode & kTypeMask) != 0x1000)
        r = -20;
    if (r < 0) {
        *where = path;
        return r;
    }
    std::vector<std::string> names;
    if (!hostNames(host, names)) {
        return hostFail(where, host);
    }
    for (const std::string &n : names) {
        if ((r = putTree(v, host + "/" + n, join(path, n), count, where, depth + 1)) < 0)
            return r;
    }
    // The folder's own times last: its entries moved them.
    if (path != "/" && !path.empty())
        setTimes(v, path, st);
    // The top folder is counted as well, even when it is the volume's root; moveOne takes it off
    // again for its message.
    if (count)
        count->folders++;
    return 0;
}

int putTree(pfs::Volume &v, const std::string &host, const std::string &path, TransferCount *count,
            std::string *where)
{
    return putTree(v, host, path, count, where, 0);
}

// A damaged file system may hold a folder inside itself.
static int getTree(pfs::Volume &v, const std::string &path, const std::string &host, TransferCount *count,
                   std::string *where, int depth)
{
    if (depth > kMaxDepth) {
        *where = path;
        return -5;
    }
    pfs::Stat ps;
    int r = v.lookup(path, ps);
    if (r < 0) {
        *where = path;
        return r;
    }
    if ((ps.mode & kTypeMask) != 0x1000)
        return getFile(v, path, ps, host, count, where);
    // A folder already there is merged into, so EEXIST is no failure.
    if (::mkdir(host.c_str(), 0755) != 0 && errno != EEXIST) {
        return hostFail(where, host);
    }
    std::vector<pfs::DirEntry> entries;
    if ((r = v.list(path, entries)) < 0) {
        *where = path;
        return r;
    }
    for (const pfs::DirEntry &e : entries) {
        if (e.name == "." || e.name == "..")
            continue;
        // The host would take such a name as a path: "a/b" would land in a folder a, and an empty
        // name would mean the parent folder itself.
        if (e.name.find('/') != std::string::npos || e.name.empty()) {
            *where = join(path, e.name);
            return -5;
        }
        if ((r = getTree(v, join(path, e.name), host + "/" + e.name, count, where, depth + 1)) < 0)
            return r;
    }
    // Set after the entries, because creating them changes the folder's modification time.
    setHostTimes(host, ps);
    if (count)
        count->folders++;
    return 0;
}

int getTree(pfs::Volume &v, const std::string &path, const std::string &host, TransferCount *count,
            std::string *where)
{
    return getTree(v, path, host, count, where, 0);
}

// where is set on entry to each level, so at a difference it names the path where the walk
// stopped. On success it holds the last path compared and is not cleared.
static int compareTree(pfs::Volume &v, const std::string &host, const std::string &path, std::string *where,
                       int depth)
{
    *where = path;
    if (depth > kMaxDepth)
        return -1;
    struct stat st;
    pfs::Stat ps;
    if (::stat(host.c_str(), &st) != 0 || v.lookup(path, ps) < 0)
        return -1;
    bool folder = S_ISDIR(st.st_mode);
    if (folder != ((ps.mode & kTypeMask) == 0x1000))
        return -1;
    if (!folder) {
        if ((uint64_t)st.st_size != ps.size)
            return -1;
        int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        std::vector<uint8_t> a(kChunk), b(kChunk);
        uint64_t at = 0;
        int r = 0;
        while (r == 0 && at < ps.size) {
            uint32_t want = (uint32_t)std::min<uint64_t>(kChunk, ps.size - at);
            ssize_t n = ::pread(fd, a.data(), want, (off_t)at);
            int m = v.read(ps.inode, at, b.data(), want);
            // A short read on either side counts as a difference, just like unequal bytes.
            if (n != (ssize_t)want || m != (int)want || std::memcmp(a.data(), b.data(), want) != 0)
                r = -1;
            at += want;
        }
        ::close(fd);
        return r;
    }
    std::vector<std::string> names;
    std::vector<pfs::DirEntry> entries;
    // The volume's list includes "." and "..", so three host names need five entries. Equal
    // counts, with each host name found below, also rule out extra entries in the volume.
    if (!hostNames(host, names) || v.list(path, entries) < 0 || entries.size() != names.size() + 2)
        return -1;
    for (const std::string &n : names) {
        if (compareTree(v, host + "/" + n, join(path, n), where, depth + 1) < 0)
            return -1;
    }
    return 0;
}

int compareTree(pfs::Volume &v, const std::string &host, const std::string &path, std::string *where)
{
    return compareTree(v, host, path, where, 0);
}

// With zones of 8192 bytes, a file of 10000 bytes needs 1 + 2 = 3 and an empty one just its inode.
// What cannot be read counts as 0 here and shows up as an error in putTree. A folder's sum
// includes its own inode, which moveOne takes off for the root.
static uint64_t zonesNeeded(const std::string &host, uint32_t zoneSize, int depth)
{
    struct stat st;
    if (depth > kMaxDepth || ::stat(host.c_str(), &st) != 0)
        return 0;
    uint64_t zones = 1;  // the inode
    if (!S_ISDIR(st.st_mode))
        return zones + ((uint64_t)st.st_size + zoneSize - 1) / zoneSize;
    std::vector<std::string> names;
    hostNames(host, names);
    // The folder's entries: a few hundred bytes each at most.
    zones += 1 + names.size() * 300 / zoneSize;
    for (const std::string &n : names)
        zones += zonesNeeded(host + "/" + n, zoneSize, depth + 1);
    return zones;
}

uint64_t zonesNeeded(const std::string &host, uint32_t zoneSize) { return zonesNeeded(host, zoneSize, 0); }

// Codes not listed come out as their number. kHostFailed is far from the small negative codes, so
// the two kinds do not mix.
std::string transferWords(int r)
{
    switch (r) {
    case kHostFailed: return "a host file or folder could not be read or written";
    case -2: return "no such file or folder in the partition";
    case -5: return "the partition's file system is damaged or cannot be read";
    case -17: return "that name is taken";
    case -19: return "the console folder holds no hdd0.img";
    case -20: return "a file stands where a folder is needed";
    case -21: return "a folder stands where a file is needed";
    case -22: return "the partition holds no PFS file system";
    case -28: return "the partition is full";
    case -30: return "the partition is read-only";
    case -90: return "the folder is not empty";
    case -91: return "a name is too long for the partition";
    default: return "error " + std::to_string(r);
    }
}

}  // namespace sim::hdd
