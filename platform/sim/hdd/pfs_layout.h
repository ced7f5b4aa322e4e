// The PFS structures as they lie on the disk (little-endian, packed).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sim::hdd::pfs {

constexpr uint32_t kSuperMagic = 0x50465300;  // "\0SFP"
constexpr uint32_t kInodeMagic = 0x53454744;  // "SEGD"
constexpr uint32_t kSegiMagic = 0x53454749;   // "SEGI"
constexpr uint32_t kLogMagic = 0x5046534C;    // "PFSL"
constexpr uint32_t kFormatVersion = 3;
constexpr uint32_t kWriterVersion = 0x0202;
constexpr uint32_t kSuperSector = 0x2000;  // in the main part; backup right after
constexpr uint32_t kBlock = 1024;
constexpr uint32_t kInodeSlots = 114;
constexpr uint32_t kSegiSlots = 123;
constexpr uint32_t kLogEntries = 127;
constexpr uint32_t kMaxExtentZones = 0xFFFF;
constexpr uint32_t kDirSector = 512;

constexpr uint16_t kModeType = 0xF000, kModeDir = 0x1000, kModeFile = 0x2000, kModeLink = 0x4000;
constexpr uint16_t kAttrClosed = 0x0080, kAttrDirNew = 0x00A0;

#pragma pack(push, 1)
struct Extent {
    uint32_t zone;
    uint16_t part;
    uint16_t count;
    bool operator==(const Extent &o) const { return zone == o.zone && part == o.part && count == o.count; }
};
static_assert(sizeof(Extent) == 8);

struct Superblock {
    uint32_t magic;
    uint32_t version;
    uint32_t writer;
    uint32_t fsckStatus;
    uint32_t zoneSize;
    uint32_t subs;
    Extent log;
    Extent root;
    uint8_t pad[512 - 0x28];
};
static_assert(sizeof(Superblock) == 512);
static_assert(offsetof(Superblock, log) == 0x18 && offsetof(Superblock, root) == 0x20);

struct Inode {
    uint32_t checksum;
    uint32_t magic;
    Extent self;
    Extent next;
    Extent last;
    Extent unused;
    Extent data[kInodeSlots];
    uint16_t mode;
    uint16_t attr;
    uint16_t uid;
    uint16_t gid;
    uint8_t atime[8];
    uint8_t ctime[8];
    uint8_t mtime[8];
    uint64_t size;
    uint32_t zones;       // data plus descriptor zones
    uint32_t entries;     // used entries of the logical extent list
    uint32_t descZones;   // 1 + continuation blocks
    uint32_t partHint;    // starts as the inode's part; rotates for new folders
    uint8_t pad[16];
};
static_assert(sizeof(Inode) == kBlock);
static_assert(offsetof(Inode, data) == 0x28 && offsetof(Inode, mode) == 0x3B8);
static_assert(offsetof(Inode, atime) == 0x3C0 && offsetof(Inode, size) == 0x3D8);
static_assert(offsetof(Inode, zones) == 0x3E0 && offsetof(Inode, partHint) == 0x3EC);

struct Segi {
    uint32_t checksum;
    uint32_t magic;
    Extent owner;  // the inode the block belongs to
    Extent next;
    Extent prev;   // the descriptor before it
    Extent unused;
    Extent data[kSegiSlots];
};
static_assert(sizeof(Segi) == kBlock);
static_assert(offsetof(Segi, data) == 0x28);

struct LogEntry {
    uint32_t sector;  // in its part
    uint16_t part;
    uint16_t offset;  // sectors from the log's start
};
struct LogHeader {
    uint32_t magic;
    uint16_t count;
    uint16_t checksum;  // low bits of the sum of the words from 0x008
    LogEntry entries[kLogEntries];
};
static_assert(sizeof(LogHeader) == kBlock);

struct DirRecord {
    uint32_t zone;
    uint8_t part;
    uint8_t nameLen;
    uint16_t lenType;  // low 12 bits record length, high 4 bits type
};
static_assert(sizeof(DirRecord) == 8);
#pragma pack(pop)

// Sum of the 255 words after the first.
inline uint32_t blockSum(const void *block)
{
    const uint8_t *p = static_cast<const uint8_t *>(block);
    uint32_t sum = 0;
    for (uint32_t i = 4; i < kBlock; i += 4) {
        uint32_t w;
        std::memcpy(&w, p + i, 4);
        sum += w;
    }
    return sum;
}

inline uint16_t logSum(const LogHeader &h)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&h);
    uint32_t sum = 0;
    for (uint32_t i = 8; i < kBlock; i += 4) {
        uint32_t w;
        std::memcpy(&w, p + i, 4);
        sum += w;
    }
    return (uint16_t)sum;
}

inline uint32_t recordMin(uint32_t nameLen) { return (nameLen + 8 + 3) & ~3u; }

// Sectors written for a part's bitmap at format (a deliberate over-estimate
// that other readers expect), and zones reserved for it.
inline uint32_t bitmapSectors(uint32_t zones)
{
    uint32_t b = zones / 8 + zones % 8;
    return b / 512 + b % 512;
}
inline uint32_t bitmapZones(uint32_t zones, uint32_t zoneSize)
{
    uint32_t spz = zoneSize / 512;
    return (bitmapSectors(zones) + spz - 1) / spz;
}

inline bool validZoneSize(uint32_t z) { return z >= 2048 && z <= 131072 && (z & (z - 1)) == 0; }

}  // namespace sim::hdd::pfs
