// A console folder with a disk image, and an APA reader of our own that
// checks the image from the format alone.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/console.h"
#include "hdd/apa.h"
#include "hdd_files.h"
#include "sim_console_fixture.h"

// Sets up a simulated console with an HDD image and reads the image's partition table back without
// the simulator's own code. A test first makes the disk, then adds partitions, and can then pass
// the image's path to the chain walk, which follows each header's next link and returns the
// headers in link order. The helpers use fatal assertions inside void functions, so a failure
// leaves only the helper and the test body runs on.
class HddConsole : public ConsoleFolder {
protected:
    // The HDD drivers as their modules start them.
    void startHddDrivers()
    {
        for (const char *m : {"dev9", "atad", "hdd_driver", "pfs_driver"})
            ASSERT_EQ(sim::startBuiltinModule(m, 0, nullptr, "image"), 0) << m;
    }
    void makeDisk(uint64_t sizeMB = 8192)
    {
        ASSERT_TRUE(sim::hdd::makeBlankImage(at("hdd0.img").string(), sizeMB));
        ASSERT_EQ(sim::hdd::formatDisk(), 0);
    }
    void makePartition(const std::string &name, uint32_t sizeMB = 128, uint16_t type = sim::hdd::kTypePfs)
    {
        uint32_t made = 0;
        ASSERT_EQ(sim::hdd::createPartition(name, sizeMB, type, &made), 0) << name;
    }
};

// One header as read straight from the image bytes.
struct RawApa {
    uint32_t sector = 0;
    std::vector<uint8_t> bytes;  // 1024
    uint32_t u32(size_t off) const
    {
        // Copying avoids a misaligned read; the value takes the host's byte order.
        uint32_t v;
        std::memcpy(&v, bytes.data() + off, 4);
        return v;
    }
    uint16_t u16(size_t off) const
    {
        uint16_t v;
        std::memcpy(&v, bytes.data() + off, 2);
        return v;
    }
    // The name may fill all 32 bytes with no terminator, so the length is bounded.
    std::string name() const { return std::string((const char *)bytes.data() + 0x10, strnlen((const char *)bytes.data() + 0x10, 32)); }
    uint32_t next() const { return u32(0x08); }
    uint32_t prev() const { return u32(0x0C); }
    uint32_t start() const { return u32(0x40); }
    uint32_t length() const { return u32(0x44); }
    uint16_t type() const { return u16(0x48); }
    uint16_t flags() const { return u16(0x4A); }
    uint32_t nsub() const { return u32(0x4C); }
    uint32_t sum() const
    {
        // Starts at offset 4 because word 0 holds the checksum itself; the sum wraps at 32 bits.
        uint32_t s = 0;
        for (size_t i = 4; i < 1024; i += 4)
            s += u32(i);
        return s;
    }
};

// Walks the chain from sector 0; fails the test on any broken rule.
inline std::vector<RawApa> readRawChain(const std::string &image)
{
    std::ifstream in(image, std::ios::binary);
    in.seekg(0, std::ios::end);
    uint64_t sectors = (uint64_t)in.tellg() / 512;
    std::vector<RawApa> chain;
    std::set<uint32_t> seen;
    uint32_t sector = 0;
    do {
        bool fresh = seen.insert(sector).second;
        EXPECT_TRUE(fresh) << "loop at " << sector;
        if (!fresh || chain.size() > 4096)
            break;
        RawApa h;
        h.sector = sector;
        h.bytes.resize(1024);
        // Widened before multiplying: sector 0x800000 is byte 4294967296, which would wrap to 0 in
        // 32 bits.
        in.seekg((std::streamoff)sector * 512);
        in.read((char *)h.bytes.data(), 1024);
        EXPECT_EQ(in.gcount(), 1024);
        EXPECT_EQ(std::memcmp(h.bytes.data() + 4, "APA\0", 4), 0) << "magic at " << sector;
        EXPECT_EQ(h.u32(0), h.sum()) << "checksum at " << sector;
        EXPECT_EQ(h.start(), sector);
        // Strict: a partition ending exactly at the image's last sector fails too.
        EXPECT_LT((uint64_t)h.start() + h.length(), sectors);
        chain.push_back(h);
        sector = h.next();
        // This also sees failures from earlier in the test, in which case the chain returned holds
        // just the first header.
        if (::testing::Test::HasFailure())
            break;
    } while (sector != 0);
    return chain;
}
