/*
 * Reads and changes files in a disk partition through the simulator's device calls, with one mount
 * per call. Each public function builds a Mounted from its place string, gives up if that failed,
 * and otherwise hands the device path from at() to the helpers. Those helpers expect the mount to
 * be alive and do not make one themselves. The Mounted destructor ends the mount on whichever
 * return is taken, so descriptors must be closed before the function returns.
 */
#include "hdd_files.h"

#include <algorithm>
#include <cstring>

#include "core/device_table.h"
#include "hdd/hdd_sim.h"
#include "ee/fileXio_rpc.h"
#include "iop/iomanX.h"

namespace hddfiles {

namespace {

constexpr int kSlots = 4;

// The partition of a place mounted on a free slot while this lives; the
// "pfs" device added for it when no driver was started.
class Mounted {
public:
    Mounted(const std::string &where, bool readOnly)
    {
        // Splits at the first slash and keeps it in the path: "PART/DIR/F.TXT" gives "PART" and
        // "/DIR/F.TXT", while "PART" alone gives "/".
        size_t cut = where.find('/');
        std::string partition = where.substr(0, cut);
        path_ = cut == std::string::npos ? "/" : where.substr(cut);
        if (!sim::findDevice("pfs")) {
            if (sim::hdd::registerPfsDevice() < 0)
                return;
            added_ = true;
        }
        // Searches from slot 3 down to 0 and takes the first one with no partition on it.
        for (int i = kSlots - 1; i >= 0 && slot_ < 0; i--) {
            if (sim::hdd::pfsSlotPartition(i).empty())
                slot_ = i;
        }
        if (slot_ < 0)
            return;
        mountPoint_ = "pfs" + std::to_string(slot_) + ":";
        result_ = sim::ioMount(mountPoint_.c_str(), ("hdd0:" + partition).c_str(), readOnly ? 1 : 0);
        // Dropping the slot keeps the destructor from unmounting what was never mounted, and makes
        // result() return the mount's error.
        if (result_ < 0)
            slot_ = -1;
    }
    ~Mounted()
    {
        // The unmount has to come first, because it still goes through the driver that DelDrv
        // takes away. The driver is removed only if this object added it.
        if (slot_ >= 0)
            sim::ioUmount(mountPoint_.c_str());
        if (added_)
            DelDrv("pfs");
    }
    // A copy would unmount the same slot a second time.
    Mounted(const Mounted &) = delete;
    Mounted &operator=(const Mounted &) = delete;

    // 0 once mounted, else the failure.
    int result() const { return slot_ >= 0 ? 0 : result_; }
    // Device path of a place below the mounted one ("" for itself).
    std::string at(const std::string &rel = "") const
    {
        std::string p = path_;
        if (!rel.empty())
            p += (p.back() == '/' ? "" : "/") + rel;
        return mountPoint_ + p;
    }

private:
    std::string path_;
    std::string mountPoint_;
    int slot_ = -1;
    // Stays -19 when the driver cannot be registered or no slot is free, since ioMount is then
    // never reached.
    int result_ = -19;
    bool added_ = false;
};

int statOf(const std::string &path, iox_stat_t &st)
{
    std::memset(&st, 0, sizeof st);
    return sim::ioGetStat(path.c_str(), &st);
}

bool isFolder(const iox_stat_t &st) { return (st.mode & FIO_S_IFMT) == FIO_S_IFDIR; }

std::vector<std::pair<std::string, bool>> entries(const std::string &path)
{
    std::vector<std::pair<std::string, bool>> out;
    int fd = sim::ioDopen(path.c_str());
    // A folder that cannot be opened gives the same empty list as one without entries, so callers
    // cannot tell the two apart.
    if (fd < 0)
        return out;
    iox_dirent_t e;
    while (sim::ioDread(fd, &e) > 0) {
        std::string n = e.name;
        if (n != "." && n != "..")
            out.push_back({n, isFolder(e.stat)});
    }
    sim::ioDclose(fd);
    return out;
}

int makeFolders(const std::string &path)
{
    // "pfsN:/A/B": each level after the device's root.
    size_t from = path.find(":/");
    if (from == std::string::npos)
        return -22;
    // For "pfs3:/A/B" the levels are "pfs3:/A" and then the whole path, which is the round where
    // find returns npos. Existing folders are passed over; anything else in the way gives -20.
    for (size_t i = path.find('/', from + 2); ; i = path.find('/', i + 1)) {
        std::string level = path.substr(0, i);
        iox_stat_t st;
        if (statOf(level, st) < 0) {
            int r = sim::ioMkdir(level.c_str(), 0777);
            if (r < 0)
                return r;
        } else if (!isFolder(st)) {
            return -20;
        }
        if (i == std::string::npos)
            return 0;
    }
}

int removeTree(const std::string &path)
{
    iox_stat_t st;
    int r = statOf(path, st);
    if (r < 0)
        return r;
    if (!isFolder(st))
        return sim::ioRemove(path.c_str());
    // entries() has read the whole folder and closed it before the first removal, so deleting does
    // not disturb the listing. The first failure stops the work and leaves the rest in place.
    for (auto &[name, folder] : entries(path)) {
        r = folder ? removeTree(path + "/" + name) : sim::ioRemove((path + "/" + name).c_str());
        if (r < 0)
            return r;
    }
    return sim::ioRmdir(path.c_str());
}

void collect(const std::string &path, const std::string &prefix, std::map<std::string, std::string> &out)
{
    for (auto &[name, folder] : entries(path)) {
        if (folder) {
            // The trailing slash is what tells a folder from an empty file, as both map to "".
            out[prefix + name + "/"] = "";
            collect(path + "/" + name, prefix + name + "/", out);
            continue;
        }
        std::string bytes;
        int fd = sim::ioOpen((path + "/" + name).c_str(), FIO_O_RDONLY, 0);
        if (fd >= 0) {
            char buf[65536];
            for (int n; (n = sim::ioRead(fd, buf, sizeof buf)) > 0;)
                bytes.append(buf, (size_t)n);
            sim::ioClose(fd);
        }
        out[prefix + name] = bytes;
    }
}

}  // namespace

int put(const std::string &where, const std::string &bytes)
{
    Mounted m(where, false);
    if (m.result() < 0)
        return m.result();
    std::string path = m.at();
    size_t slash = path.rfind('/');
    // For "pfs3:/F.TXT" the last slash is the root's own, so there is nothing to make;
    // "pfs3:/A/F.TXT" makes "pfs3:/A" first.
    if (slash != std::string::npos && slash > path.find(":/") + 1) {
        int r = makeFolders(path.substr(0, slash));
        if (r < 0)
            return r;
    }
    int fd = sim::ioOpen(path.c_str(), FIO_O_WRONLY | FIO_O_CREAT | FIO_O_TRUNC, 0666);
    if (fd < 0)
        return fd;
    size_t done = 0;
    int r = 0;
    while (done < bytes.size() && r >= 0) {
        int chunk = (int)std::min<size_t>(bytes.size() - done, 1 << 20);
        r = sim::ioWrite(fd, bytes.data() + done, chunk);
        // A short write, including one of 0 bytes, becomes -28, so the loop cannot spin without
        // progress.
        if (r >= 0 && r != chunk)
            r = -28;
        if (r > 0)
            done += (size_t)r;
    }
    int c = sim::ioClose(fd);
    // A write error wins over a close error, but a failed close alone still fails the call.
    return r < 0 ? r : c < 0 ? c : 0;
}

int mkdirs(const std::string &where)
{
    Mounted m(where, false);
    if (m.result() < 0)
        return m.result();
    std::string path = m.at();
    return path.back() == '/' ? 0 : makeFolders(path);
}

std::string get(const std::string &where, int *result)
{
    Mounted m(where, true);
    int r = m.result();
    std::string bytes;
    if (r >= 0) {
        int fd = sim::ioOpen(m.at().c_str(), FIO_O_RDONLY, 0);
        r = fd < 0 ? fd : 0;
        if (fd >= 0) {
            char buf[65536];
            int n;
            while ((n = sim::ioRead(fd, buf, sizeof buf)) > 0)
                bytes.append(buf, (size_t)n);
            // A read error part way discards the bytes gathered so far, as the return below yields
            // "" for a negative r.
            if (n < 0)
                r = n;
            sim::ioClose(fd);
        }
    }
    if (result)
        *result = r;
    return r < 0 ? std::string() : bytes;
}

bool exists(const std::string &where)
{
    Mounted m(where, true);
    iox_stat_t st;
    return m.result() >= 0 && statOf(m.at(), st) >= 0;
}

bool isDir(const std::string &where)
{
    Mounted m(where, true);
    iox_stat_t st;
    return m.result() >= 0 && statOf(m.at(), st) >= 0 && isFolder(st);
}

int64_t size(const std::string &where)
{
    Mounted m(where, true);
    iox_stat_t st;
    if (m.result() < 0 || statOf(m.at(), st) < 0 || isFolder(st))
        return -1;
    // The size comes in two 32-bit halves: hisize 1 and size 5 give 4294967301.
    return (int64_t)((uint64_t)st.hisize << 32 | st.size);
}

std::vector<std::string> list(const std::string &where)
{
    Mounted m(where, true);
    std::vector<std::string> names;
    if (m.result() < 0)
        return names;
    for (auto &e : entries(m.at()))
        names.push_back(e.first);
    return names;
}

std::map<std::string, std::string> tree(const std::string &where)
{
    Mounted m(where, true);
    std::map<std::string, std::string> out;
    if (m.result() >= 0)
        collect(m.at(), "", out);
    return out;
}

int removeAll(const std::string &where)
{
    Mounted m(where, false);
    if (m.result() < 0)
        return m.result();
    return removeTree(m.at());
}

}  // namespace hddfiles
