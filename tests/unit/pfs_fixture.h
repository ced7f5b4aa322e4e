// A console folder whose disk holds a PFS volume: the sample disks unpacked
// from tests/fixtures/pfs, or a small image with parts placed by hand; raw
// access to the image bytes, and a digest to see that nothing changed.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hdd/apa.h"
#include "hdd/pfs_impl.h"
#include "hdd/pfs_volume.h"
#include "hdd_fixture.h"
#include "pfs_fsck.h"

namespace pfs = sim::hdd::pfs;

// Byte i of every sample file.
inline uint8_t sampleByte(uint64_t i) { return (uint8_t)(i * 7 % 251); }

// The little-endian word at off of a sector's bytes.
inline uint32_t u32(const std::vector<uint8_t> &b, size_t off)
{
    uint32_t v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
}

inline std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        v[i] = (uint8_t)(x >> 16);
    }
    return v;
}

class PfsConsole : public HddConsole {
protected:
    std::vector<pfs::PartRange> parts;
    std::unique_ptr<pfs::Volume> vol;

    void TearDown() override
    {
        pfs::setWriteBudget(-1);
        vol.reset();
        HddConsole::TearDown();
    }

    // One of the sample disks as hdd0.img, and the parts of its TEST.
    void unpack(const std::string &name)
    {
        std::string cmd = "tar xJf '" VEL_FIXTURES "/pfs/" + name + ".tar.xz' -C '" + dir.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::filesystem::rename(at(name + ".img"), at("hdd0.img"));
        sim::hdd::Entry main;
        std::vector<sim::hdd::Entry> subs;
        ASSERT_EQ(sim::hdd::findPartition("TEST", main, &subs), 0);
        parts = {{main.header.start, main.header.length}};
        for (const sim::hdd::Entry &s : subs)
            parts.push_back({s.header.start, s.header.length});
    }
    // A blank image with parts of these sizes (sectors) laid after 1 MiB.
    void blank(const std::vector<uint32_t> &lengths, uint64_t extraMB = 1)
    {
        uint64_t total = 2048;
        parts.clear();
        for (uint32_t l : lengths) {
            parts.push_back({(uint32_t)total, l});
            total += l;
        }
        ASSERT_TRUE(sim::hdd::makeBlankImage(at("hdd0.img").string(), total / 2048 + extraMB));
    }
    void formatAndMount(uint32_t zoneSize = pfs::kDefaultZoneSize)
    {
        ASSERT_EQ(pfs::format(parts, zoneSize), 0);
        remount();
    }
    void remount(bool readOnly = false)
    {
        vol.reset();
        ASSERT_EQ(pfs::Volume::mount(parts, readOnly, vol), 0);
    }

    std::string image() const { return at("hdd0.img").string(); }
    // "" when the image's file system is whole, read from its bytes alone.
    std::string fsck() const { return PfsFsck(image(), parts).run(); }
    std::vector<uint8_t> raw(uint64_t lba, uint32_t sectors) const
    {
        std::vector<uint8_t> b((size_t)sectors * 512);
        int fd = ::open(image().c_str(), O_RDONLY);
        EXPECT_EQ(::pread(fd, b.data(), b.size(), (off_t)lba * 512), (ssize_t)b.size());
        ::close(fd);
        return b;
    }
    void poke(uint64_t lba, const std::vector<uint8_t> &b) const
    {
        int fd = ::open(image().c_str(), O_RDWR);
        EXPECT_EQ(::pwrite(fd, b.data(), b.size(), (off_t)lba * 512), (ssize_t)b.size());
        ::close(fd);
    }
    // The whole image as (offset, block) of its non-zero 4 KiB blocks.
    std::vector<std::pair<uint64_t, std::string>> digest() const
    {
        std::vector<std::pair<uint64_t, std::string>> out;
        int fd = ::open(image().c_str(), O_RDONLY);
        off_t end = ::lseek(fd, 0, SEEK_END);
        for (off_t pos = ::lseek(fd, 0, SEEK_DATA); pos >= 0 && pos < end;) {
            off_t hole = ::lseek(fd, pos, SEEK_HOLE);
            std::string buf(4096, '\0');
            for (off_t p = pos & ~(off_t)4095; p < hole; p += 4096) {
                ssize_t n = ::pread(fd, buf.data(), 4096, p);
                if (n <= 0)
                    break;
                static const char zero[4096] = {};
                if (std::memcmp(buf.data(), zero, 4096) != 0)
                    out.push_back({(uint64_t)p, buf});
            }
            pos = ::lseek(fd, hole, SEEK_DATA);
        }
        ::close(fd);
        return out;
    }
    // The image's bytes, to put back exactly.
    std::string save() const
    {
        int fd = ::open(image().c_str(), O_RDONLY);
        std::string b((size_t)::lseek(fd, 0, SEEK_END), '\0');
        EXPECT_EQ(::pread(fd, b.data(), b.size(), 0), (ssize_t)b.size());
        ::close(fd);
        return b;
    }
    // Puts the bytes back, writing only the 4 KiB blocks that differ, so
    // that the image stays sparse.
    void restore(const std::string &bytes) const
    {
        std::string now = save();
        now.resize(bytes.size());
        int fd = ::open(image().c_str(), O_RDWR);
        for (size_t at = 0; at < bytes.size(); at += 4096) {
            size_t n = std::min<size_t>(4096, bytes.size() - at);
            if (std::memcmp(bytes.data() + at, now.data() + at, n) != 0) {
                EXPECT_EQ(::pwrite(fd, bytes.data() + at, n, (off_t)at), (ssize_t)n);
            }
        }
        ::close(fd);
    }

    std::vector<uint8_t> readAll(const std::string &path)
    {
        pfs::Stat st;
        EXPECT_EQ(vol->lookup(path, st), 0) << path;
        std::vector<uint8_t> out(st.size);
        uint64_t at = 0;
        while (at < st.size) {
            uint32_t n = (uint32_t)std::min<uint64_t>(st.size - at, 131072);
            int r = vol->read(st.inode, at, out.data() + at, n);
            EXPECT_EQ(r, (int)n) << path << " at " << at;
            if (r <= 0)
                break;
            at += r;
        }
        return out;
    }
    // Writes the bytes in requests of `chunk`; the count written.
    int64_t writeAll(const std::string &path, const std::vector<uint8_t> &data, size_t chunk = 131072)
    {
        pfs::Stat st;
        int r = vol->lookup(path, st);
        if (r == -2)
            r = vol->create(path, 0x21B6, st);
        if (r < 0)
            return r;
        uint64_t at = 0;
        while (at < data.size()) {
            uint32_t n = (uint32_t)std::min<uint64_t>(data.size() - at, chunk);
            r = vol->write(st.inode, at, data.data() + at, n);
            if (r <= 0)
                return at > 0 ? (int64_t)at : r;
            at += r;
        }
        return (int64_t)at;
    }
};
