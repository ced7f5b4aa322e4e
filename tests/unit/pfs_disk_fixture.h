// A console whose hdd0.img is a sample disk or one made by the test maker,
// used through the console's pfs device and judged by the test reader.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/device_table.h"
#include "hdd_fixture.h"
#include "pfs_image.h"
#include "pfs_samples.h"

class PfsDeviceDisk : public HddConsole {
protected:
    void TearDown() override
    {
        sim::ioUmount("pfs0:");
        HddConsole::TearDown();
    }
    std::string image() const { return at("hdd0.img").string(); }
    // The sample's image as the console's disk, drivers started.
    void useSample(const std::string &name)
    {
        std::string img = pfssample::unpack(name, dir.string());
        ASSERT_FALSE(img.empty());
        std::filesystem::rename(img, image());
        startHddDrivers();
    }
    // A sample's partitions with the tree written by the test maker.
    void useMade(const std::string &base, const std::vector<pfsimg::MakeEntry> &tree, const pfsimg::MakeOptions &opt)
    {
        std::string img = pfssample::unpack(base, dir.string());
        ASSERT_FALSE(img.empty());
        std::filesystem::rename(img, image());
        std::string err;
        ASSERT_EQ(pfsimg::makePfs(image(), "TEST", tree, opt, &err), 0) << err;
        startHddDrivers();
    }
    int mount(int flags = 0) { return sim::ioMount("pfs0:", "hdd0:TEST", flags); }
    int umount() { return sim::ioUmount("pfs0:"); }
    uint64_t deviceFreeBytes()
    {
        int zones = sim::ioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0);
        int size = sim::ioDevctl("pfs0:", 0x5001, nullptr, 0, nullptr, 0);
        EXPECT_GT(size, 0);
        EXPECT_GE(zones, 0);
        return uint64_t(zones) * uint64_t(size);
    }
};

namespace pfsdev {

struct Listed {
    std::string name;
    iox_stat_t stat;
};

// A folder's entries without "." and ".."; the negative result of a failed
// open or read goes to *rc.
inline std::vector<Listed> list(const std::string &path, int *rc = nullptr)
{
    std::vector<Listed> out;
    int fd = sim::ioDopen(path.c_str());
    if (rc) *rc = fd < 0 ? fd : 0;
    if (fd < 0) return out;
    iox_dirent_t e;
    int n;
    for (int guard = 0; (n = sim::ioDread(fd, &e)) > 0 && guard < 100000; guard++) {
        std::string name = e.name;
        if (name != "." && name != "..") out.push_back({name, e.stat});
    }
    if (n < 0 && rc) *rc = n;
    sim::ioDclose(fd);
    return out;
}

// Reads a whole file through the device; a negative result, or 0 when every
// byte went to sink.
inline int read(const std::string &path, const std::function<void(const char *, size_t)> &sink)
{
    int fd = sim::ioOpen(path.c_str(), FIO_O_RDONLY, 0);
    if (fd < 0) return fd;
    std::vector<char> buf(1 << 16);
    int n, rc = 0;
    while ((n = sim::ioRead(fd, buf.data(), (int)buf.size())) > 0) sink(buf.data(), (size_t)n);
    if (n < 0) rc = n;
    int c = sim::ioClose(fd);
    return rc < 0 ? rc : c < 0 ? c : 0;
}

inline int readAll(const std::string &path, std::string &out)
{
    out.clear();
    return read(path, [&](const char *p, size_t n) { out.append(p, n); });
}

// Writes data in pieces of at most chunk bytes; the bytes written or a
// negative result.
inline long long write(const std::string &path, const std::string &data, int flags = FIO_O_WRONLY | FIO_O_CREAT | FIO_O_TRUNC,
                       size_t chunk = 1 << 20)
{
    int fd = sim::ioOpen(path.c_str(), flags, 0666);
    if (fd < 0) return fd;
    long long done = 0;
    while (done < (long long)data.size()) {
        int k = (int)std::min<size_t>(chunk, data.size() - (size_t)done);
        int n = sim::ioWrite(fd, data.data() + done, k);
        if (n <= 0) {
            sim::ioClose(fd);
            return n < 0 ? n : -5;
        }
        done += n;
    }
    int c = sim::ioClose(fd);
    return c < 0 ? c : done;
}

// Every entry below folder ("/" the root), by path inside the partition.
inline std::map<std::string, iox_stat_t> walk(const std::string &mountPoint, int *firstError = nullptr,
                                              const std::string &folder = "/", int depth = 0)
{
    std::map<std::string, iox_stat_t> all;
    int rc = 0;
    for (const Listed &e : list(mountPoint + folder, &rc)) {
        std::string p = (folder == "/" ? "" : folder) + "/" + e.name;
        all[p] = e.stat;
        if ((e.stat.mode & 0xF000) == 0x1000 && depth < 64) {
            auto below = walk(mountPoint, firstError, p, depth + 1);
            all.insert(below.begin(), below.end());
        }
    }
    if (rc < 0 && firstError && *firstError == 0) *firstError = rc;
    return all;
}

}  // namespace pfsdev
