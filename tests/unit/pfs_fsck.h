// A check of a PFS volume straight from the image bytes, apart from the
// volume's own code: every inode reads, every zone an inode owns is marked
// used and owned once, and the bitmaps mark nothing else.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hdd/pfs_volume.h"

// Rebuilds the zone bitmaps from the metadata and compares them with those on the disk. run()
// reads the superblock, marks the reserved zones of each part in owned_, then lets inode() walk
// the tree from the root, claiming each extent through own(). The bitmaps are compared last,
// because only a finished walk knows every owner. The first error ends the run and comes back as
// text. The tables filled by one run are not all reset, so use a new object for each check.
class PfsFsck {
public:
    PfsFsck(const std::string &image, const std::vector<sim::hdd::pfs::PartRange> &parts) : parts_(parts)
    {
        fd_ = ::open(image.c_str(), O_RDONLY);
    }
    ~PfsFsck() { ::close(fd_); }

    // "" when whole, else what is wrong.
    std::string run()
    {
        std::vector<uint8_t> sb = read(0, 0x2000, 1);
        if (u32(sb, 0) != 0x50465300)
            return "superblock";
        zs_ = u32(sb, 0x10);
        spz_ = zs_ / 512;
        uint32_t subs = u32(sb, 0x14);
        // The superblock may count fewer sub parts than the caller passes, as before a writable
        // mount has added them; the extra ones are left out. Counting more than were passed is an
        // error.
        if (subs + 1 > parts_.size())
            return "subs";
        parts_.resize(subs + 1);
        owned_.assign(parts_.size(), {});
        for (size_t p = 0; p < parts_.size(); p++) {
            uint32_t z = parts_[p].length / spz_;
            owned_[p].assign(z, false);
            // The remainders are added whole, not rounded up to one. 1024 zones give 128 bytes,
            // then 0 + 128 sectors, which is 8 zones of 16 sectors; 8192 zones give 1024 bytes,
            // then 2 sectors, which is 1 zone of 4.
            uint32_t b = z / 8 + z % 8, sectors = b / 512 + b % 512;
            // The main part reserves everything up to and including the superblock's zone at
            // sector 0x2000, a sub part only its zone 0. The bitmap follows in both.
            uint32_t reserved = (p == 0 ? 0x2000 / spz_ + 1 : 1) + (sectors + spz_ - 1) / spz_;
            for (uint32_t i = 0; i < reserved; i++)
                owned_[p][i] = true;
        }
        // One more run of zones in the main part belongs to no inode; the superblock gives its
        // start and length.
        for (uint32_t i = 0; i < u16(sb, 0x1E); i++)
            owned_[0][u32(sb, 0x18) + i] = true;
        std::string err = inode(u32(sb, 0x20), u16(sb, 0x24), 0);
        if (!err.empty())
            return err;
        for (size_t p = 0; p < parts_.size(); p++) {
            uint32_t z = (uint32_t)owned_[p].size();
            std::vector<uint8_t> bm = read(p, p == 0 ? 0x2000 + spz_ : spz_, (z + 4095) / 4096);
            for (uint32_t i = 0; i < z; i++) {
                // Zone i is bit i % 8 of byte i / 8, lowest bit first: zone 9 is bit 1 of byte 1.
                bool used = (bm[i / 8] >> (i % 8)) & 1;
                if (used != owned_[p][i])
                    return "bitmap of part " + std::to_string(p) + " zone " + std::to_string(i) +
                           (used ? " used by nothing" : " not marked");
            }
        }
        return "";
    }
    size_t inodes() const { return inodes_; }

private:
    std::vector<sim::hdd::pfs::PartRange> parts_;
    int fd_ = -1;
    uint32_t zs_ = 0, spz_ = 0;
    // One flag per zone for each part, set when a reserved area or an extent claims the zone.
    std::vector<std::vector<bool>> owned_;
    size_t inodes_ = 0;

    static uint32_t u32(const std::vector<uint8_t> &b, size_t o)
    {
        uint32_t v;
        std::memcpy(&v, b.data() + o, 4);
        return v;
    }
    static uint16_t u16(const std::vector<uint8_t> &b, size_t o)
    {
        uint16_t v;
        std::memcpy(&v, b.data() + o, 2);
        return v;
    }
    static uint32_t sum(const std::vector<uint8_t> &b)
    {
        uint32_t s = 0;
        // Starts at 4 because the first word holds the sum itself. The other 255 words are added
        // modulo 2^32.
        for (size_t i = 4; i < 1024; i += 4)
            s += u32(b, i);
        return s;
    }
    std::vector<uint8_t> read(size_t part, uint64_t sector, uint32_t count)
    {
        // A range outside the part, or a read that fails, leaves zeros. Those do not pass the
        // checks for the superblock, an inode or a continuation block, so no separate error is
        // needed.
        std::vector<uint8_t> b((size_t)count * 512, 0);
        if (part < parts_.size() && sector + count <= parts_[part].length)
            (void)!::pread(fd_, b.data(), b.size(), (off_t)(parts_[part].start + sector) * 512);
        return b;
    }
    bool own(uint32_t zone, uint16_t part, uint32_t count)
    {
        // The sum is made in 64 bits, so a large zone number cannot wrap round and pass as in
        // range.
        if (part >= owned_.size() || count == 0 || (uint64_t)zone + count > owned_[part].size())
            return false;
        for (uint32_t i = 0; i < count; i++) {
            if (owned_[part][zone + i])
                return false;
            owned_[part][zone + i] = true;
        }
        return true;
    }
    std::string inode(uint32_t zone, uint16_t part, int depth)
    {
        std::string at = std::to_string(part) + ":" + std::to_string(zone);
        // Both limits end the walk on a damaged tree that nests without end.
        if (depth > 64 || ++inodes_ > 100000)
            return "too deep at " + at;
        std::vector<uint8_t> ino = read(part, (uint64_t)zone * spz_, 2);
        if (u32(ino, 4) != 0x53454744 || u32(ino, 0) != sum(ino))
            return "inode " + at;
        uint32_t entries = u32(ino, 0x3E4), descs = 1, total = 0;
        uint16_t mode = u16(ino, 0x3B8);
        // A link has text where the extents would be, so only its own zone is claimed and its
        // slots are not read.
        if ((mode & 0xF000) == 0x4000)
            return own(zone, part, 1) ? "" : "link zone twice " + at;
        std::vector<std::pair<uint32_t, uint16_t>> data;  // zone, part of each data zone run start
        std::vector<uint32_t> counts;
        std::vector<uint8_t> blk = ino;
        // Slots are 8 bytes from 0x28: 114 of them end at 0x3B8, where the mode lies, while a
        // continuation block has no such fields and 123 fill it to byte 1024.
        size_t slot = 0, slots = 114;
        for (uint32_t i = 0; i < entries; i++, slot++) {
            // The next block is read only when an entry is still to come, so a full inode with
            // exactly 114 entries follows no link. With 303 entries the blocks start at entries
            // 114 and 237.
            if (slot == slots) {
                uint32_t nz = u32(blk, 0x10);
                uint16_t np = u16(blk, 0x14);
                blk = read(np, (uint64_t)nz * spz_, 2);
                if (u32(blk, 4) != 0x53454749 || u32(blk, 0) != sum(blk))
                    return "continuation block of " + at;
                slot = 0;
                slots = 123;
                descs++;
            }
            uint32_t z = u32(blk, 0x28 + 8 * slot);
            uint16_t p = u16(blk, 0x2C + 8 * slot), c = u16(blk, 0x2E + 8 * slot);
            if (!own(z, p, c))
                return "extent " + std::to_string(i) + " of " + at + " out of range or owned twice";
            total += c;
            // Slot 0 is the descriptor's own zone: claimed and counted like the others, but no
            // part of the contents.
            if (slot != 0) {
                data.push_back({z, p});
                counts.push_back(c);
            }
        }
        if (u32(ino, 0x3E8) != descs || u32(ino, 0x3E0) != total)
            return "counts of " + at;
        if ((mode & 0xF000) != 0x1000)
            return "";
        uint64_t size = u32(ino, 0x3D8);
        std::vector<uint8_t> dir;
        for (size_t i = 0; i < data.size() && dir.size() < size; i++) {
            std::vector<uint8_t> d = read(data[i].second, (uint64_t)data[i].first * spz_, counts[i] * spz_);
            dir.insert(dir.end(), d.begin(), d.end());
        }
        if (dir.size() < size)
            return "folder " + at + " shorter than its size";
        for (uint64_t s = 0; s < size; s += 512) {
            for (uint32_t o = 0; o < 512;) {
                uint32_t cz = u32(dir, s + o), len = u16(dir, s + o + 6) & 0xFFF;
                uint8_t nl = dir[s + o + 5];
                // A zero length would keep this loop from ending. The least length is 8 bytes of
                // header plus the name, rounded up to 4: a 9-character name needs 20.
                if (len == 0 || len % 4 || o + len > 512 || len < ((nl + 11u) & ~3u))
                    return "record in " + at;
                std::string name((const char *)dir.data() + s + o + 8, nl);
                // \".\" and \"..\" lead back to folders already claimed, so following them would
                // report their zones as owned twice.
                bool dots = s == 0 && (o == 0 || name == "..");
                // A record with zone 0 names nothing and only holds space.
                if (cz != 0 && !dots) {
                    std::string err = inode(cz, dir[s + o + 4], depth + 1);
                    if (!err.empty())
                        return err;
                }
                o += len;
            }
        }
        return "";
    }
};
