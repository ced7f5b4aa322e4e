// An empty PFS file system over a partition and its sub-partitions, laid
// out as other tools lay it out, byte for byte.
#include <algorithm>
#include <cstring>
#include <vector>

#include "hdd/pfs_impl.h"

namespace sim::hdd::pfs {

// Lays down an empty file system with direct writes, not through the journal. format works out the
// zone map of the main part and checks that the reserved zones leave room in each part before it
// writes. It then blanks the main superblock and writes the bitmaps through writeFreshBitmap, an
// empty log, the root folder's records, its inode and finally the superblock copies. The first
// failing write ends the run with its code.
int writeFreshBitmap(const PartRange &part, uint32_t sector, uint32_t zones, uint32_t reserved)
{
    uint32_t sectors = bitmapSectors(zones);
    if ((uint64_t)sector + sectors > part.length)
        return -22;
    std::vector<uint8_t> bits((size_t)sectors * 512, 0);
    std::memset(bits.data(), 0xFF, reserved / 8);
    // The lowest bit stands for the lowest zone: 13 reserved zones give one byte 0xFF, then 0x1F.
    if (reserved % 8)
        bits[reserved / 8] = (uint8_t)((1u << (reserved % 8)) - 1);
    return diskWrite(part.start + sector, sectors, bits.data());
}

int format(const std::vector<PartRange> &parts, uint32_t zoneSize)
{
    if (parts.empty() || parts.size() > 65 || !validZoneSize(zoneSize))
        return -22;
    uint32_t spz = zoneSize / 512;
    uint32_t apaZones = kSuperSector / spz;
    uint32_t z0 = parts[0].length / spz;
    uint32_t bm0 = bitmapZones(z0, zoneSize);
    uint32_t logZone = apaZones + 1 + bm0;
    uint32_t logCount = std::max<uint32_t>(1, 131072 / zoneSize);
    uint32_t root = logZone + logCount;
    // The 3 are the superblock's zone, the root inode and the root's data zone. With 8 KiB zones
    // this comes to 512 + 16 + 3 + bm0.
    uint32_t reserved0 = apaZones + logCount + 3 + bm0;
    if (reserved0 >= z0)
        return -22;
    for (size_t p = 1; p < parts.size(); p++) {
        uint32_t z = parts[p].length / spz;
        if (1 + bitmapZones(z, zoneSize) >= z)
            return -22;
    }

    // A format cut short leaves no file system rather than a mixed one.
    static const uint8_t blank[512] = {};
    int r = diskWrite(parts[0].start + kSuperSector, 1, blank);
    if (r < 0)
        return r;
    for (size_t p = 0; p < parts.size(); p++) {
        uint32_t z = parts[p].length / spz;
        // Sub-partitions carry no superblock, so their bitmap starts at zone 1, behind the
        // reserved zone 0.
        uint32_t sector = p == 0 ? kSuperSector + spz : spz;
        uint32_t reserved = p == 0 ? reserved0 : 1 + bitmapZones(z, zoneSize);
        if ((r = writeFreshBitmap(parts[p], sector, z, reserved)) < 0)
            return r;
    }
    uint32_t base = parts[0].start;
    LogHeader log{};
    log.magic = kLogMagic;
    if ((r = diskWrite(base + logZone * spz, 2, &log)) < 0)
        return r;

    uint8_t dir[kBlock] = {};
    DirRecord dot{root, 0, 1, (uint16_t)(12 | kModeDir)};
    // Lengths 12 and 500 fill the 512-byte folder sector exactly. The root is its own parent, so
    // both records name it.
    DirRecord dotdot{root, 0, 2, (uint16_t)(500 | kModeDir)};
    std::memcpy(dir, &dot, 8);
    dir[8] = '.';
    std::memcpy(dir + 12, &dotdot, 8);
    dir[20] = dir[21] = '.';
    if ((r = diskWrite(base + (root + 1) * spz, 2, dir)) < 0)
        return r;

    Inode ino{};
    ino.magic = kInodeMagic;
    ino.self = ino.last = ino.data[0] = {root, 0, 1};
    ino.data[1] = {root + 1, 0, 1};
    ino.mode = 0x11FF;
    ino.attr = kAttrDirNew;
    nowTime(ino.atime);
    std::memcpy(ino.ctime, ino.atime, 8);
    std::memcpy(ino.mtime, ino.atime, 8);
    ino.size = kDirSector;
    ino.zones = 2;
    ino.entries = 2;
    ino.descZones = 1;
    // The sum covers every later word of the block, so it must follow the last field change.
    ino.checksum = blockSum(&ino);
    if ((r = diskWrite(base + root * spz, 2, &ino)) < 0)
        return r;

    Superblock sb{};
    sb.magic = kSuperMagic;
    sb.version = kFormatVersion;
    sb.writer = kWriterVersion;
    sb.zoneSize = zoneSize;
    sb.subs = (uint32_t)parts.size() - 1;
    sb.log = {logZone, 0, (uint16_t)logCount};
    sb.root = {root, 0, 1};
    if ((r = diskWrite(base + kSuperSector + 1, 1, &sb)) < 0)
        return r;
    // The main copy goes last, so its sector stays blank until everything it points to is written.
    return diskWrite(base + kSuperSector, 1, &sb);
}

}  // namespace sim::hdd::pfs
