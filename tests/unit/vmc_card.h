// The virtual-card tests' console: the module loaded, images on a USB unit
// or in memory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "card_image.h"
#include "core/device_table.h"
#include "launcher/iop_drivers.h"
#include "sim_console_fixture.h"

// An empty card written by the module's formatter at an IOP path, the
// module started first when it is not yet there.
inline int formatVmcImage(const char *image, bool ecc = false)
{
    ensureVmcDriver();
    iop_device_t *vmc = sim::findDevice("vmc");
    if (!vmc)
        return -19;
    iop_file_t f{};
    f.device = vmc;
    int arg = ecc ? 1 : 0;
    return vmc->ops->format(&f, "vmc0:", image, &arg, sizeof arg);
}

// A console with the module loaded and a USB unit; images live on mass0.
class VmcConsole : public ConsoleFolder {
protected:
    iop_device_t *vmc = nullptr;

    void SetUp() override
    {
        ConsoleFolder::SetUp();
        resetIopDrivers();
        mkdirs("mass0");
        ASSERT_GE(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
        ensureVmcDriver();
        vmc = sim::findDevice("vmc");
        ASSERT_NE(vmc, nullptr);
    }
    void TearDown() override
    {
        fileXioUmount("vmc0:");
        fileXioUmount("vmc1:");
        resetIopDrivers();
        ConsoleFolder::TearDown();
    }
    // An empty card written by the module's formatter at an IOP path.
    int format(const std::string &image, bool ecc) { return formatVmcImage(image.c_str(), ecc); }
    // A formatted card on mass0, mounted on vmc0.
    void mountFresh(bool ecc = false, const char *unit = "vmc0:")
    {
        ASSERT_EQ(format("mass0:/card.bin", ecc), 0);
        ASSERT_EQ(fileXioMount(unit, "mass0:/card.bin", 0), 0);
    }
    std::string image() const { return get("mass0/card.bin"); }

public:
    static int writeFile(const std::string &path, const std::string &data, int flags = 0x601)
    {
        int fd = fileXioOpen(path.c_str(), flags, 0666);
        if (fd < 0) return fd;
        // Empty data skips the write and gives 0; the file exists all the same, because the open
        // created it.
        int n = data.empty() ? 0 : fileXioWrite(fd, data.data(), int(data.size()));
        fileXioClose(fd);
        return n;
    }
    static std::string readFile(const std::string &path)
    {
        int fd = fileXioOpen(path.c_str(), EE_O_RDONLY, 0);
        // An error becomes text such as "<-1>", so one string comparison covers both contents and
        // failures. names() does the same with a list of one element.
        if (fd < 0) return "<" + std::to_string(fd) + ">";
        std::string out;
        // 3000 is no multiple of the 512-byte page, so reads start and end inside pages.
        char buf[3000];
        int n;
        while ((n = fileXioRead(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
        fileXioClose(fd);
        return out;
    }
    // Names of the existing entries of a folder, in card order.
    static std::vector<std::string> names(const std::string &folder)
    {
        std::vector<std::string> out;
        int fd = fileXioDopen(folder.c_str());
        if (fd < 0) return {"<" + std::to_string(fd) + ">"};
        iox_dirent_t d;
        while (fileXioDread(fd, &d) > 0) out.push_back(d.name);
        fileXioDclose(fd);
        return out;
    }
    static int freeSpace(const char *unit = "vmc0:") { return fileXioDevctl(unit, 0x564D4302, nullptr, 0, nullptr, 0); }
    static int purge(const char *unit = "vmc0:") { return fileXioDevctl(unit, 0x564D4301, nullptr, 0, nullptr, 0); }
};

// A device "ram" holding one image in memory, which counts the reads and
// writes of every page (stride bytes apart).
struct RamDisk {
    // The device operations are plain functions with no context argument, so they reach the one
    // disk through here.
    static RamDisk &the()
    {
        static RamDisk r;
        return r;
    }
    std::string bytes;
    // Must match the image's form before counting starts: 512 for plain pages, 528 with spare
    // areas.
    size_t stride = 512;
    std::vector<int> reads, writes;
    int opens = 0;

    void count(std::vector<int> &v, size_t at, size_t n)
    {
        // With n at 0, at + n - 1 would wrap for at 0. Otherwise each page touched gets one count:
        // 20 bytes at 500 with stride 512 count for pages 0 and 1.
        if (n == 0) return;
        size_t pages = (bytes.size() + stride - 1) / stride;
        if (v.size() < pages) v.resize(pages);
        for (size_t p = at / stride; p <= (at + n - 1) / stride && p < v.size(); p++) v[p]++;
    }
    void resetCounts()
    {
        // Both lists get the same length, so a test can use one page index for the two.
        reads.assign((bytes.size() + stride - 1) / stride, 0);
        writes.assign(reads.size(), 0);
    }
    static int open(iop_file_t *f, const char *, int flags, int)
    {
        if (flags & FIO_O_TRUNC) the().bytes.clear();
        // Each open has its own position, owned by privdata and freed in close. The path is
        // ignored: all opens share the same bytes.
        f->privdata = new size_t(0);
        the().opens++;
        return 0;
    }
    static int close(iop_file_t *f)
    {
        delete static_cast<size_t *>(f->privdata);
        the().opens--;
        return 0;
    }
    static int read(iop_file_t *f, void *buf, int size)
    {
        size_t &pos = *static_cast<size_t *>(f->privdata);
        RamDisk &r = the();
        size_t n = pos >= r.bytes.size() ? 0 : std::min(size_t(size), r.bytes.size() - pos);
        std::memcpy(buf, r.bytes.data() + pos, n);
        r.count(r.reads, pos, n);
        pos += n;
        return int(n);
    }
    static int write(iop_file_t *f, void *buf, int size)
    {
        size_t &pos = *static_cast<size_t *>(f->privdata);
        RamDisk &r = the();
        // Writing beyond the end grows the image, and a gap left by a seek is filled with zeros.
        if (pos + size_t(size) > r.bytes.size()) r.bytes.resize(pos + size_t(size));
        std::memcpy(&r.bytes[pos], buf, size_t(size));
        r.count(r.writes, pos, size_t(size));
        pos += size_t(size);
        return size;
    }
    static int lseek(iop_file_t *f, int off, int whence)
    {
        size_t &pos = *static_cast<size_t *>(f->privdata);
        long long base = whence == 0 ? 0 : whence == 1 ? (long long)pos : (long long)the().bytes.size();
        // A refused seek leaves the position as it was; a seek past the end is allowed.
        if (base + off < 0) return -22;
        pos = size_t(base + off);
        return int(pos);
    }
    // Registers the device (again after a console reset).
    static void install()
    {
        static iop_device_ops_t ops = [] {
            iop_device_ops_t o{};
            o.open = RamDisk::open;
            o.close = RamDisk::close;
            o.read = RamDisk::read;
            o.write = RamDisk::write;
            o.lseek = RamDisk::lseek;
            return o;
        }();
        // Static like the table above, because the device list goes on using both after this
        // function returns.
        static iop_device_t dev = {"ram", IOP_DT_FS, 1, "image in memory", &ops};
        DelDrv("ram");
        ASSERT_EQ(AddDrv(&dev), 0);
    }
};
