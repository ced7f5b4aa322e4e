// The PFS image maker and the APA chain walk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "pfs_image.h"
#include "pfs_image_apa.h"

namespace pfsimg {

// Finds a partition by following the APA headers from sector 0, then formats it and fills it from
// a list of entries. makePfs marks the reserved zones in bitmaps held in memory, then recurses
// over the folders: an inode's zone is taken first, then the contents are placed, and the inode is
// written after them, since its extent list is known only by then. Further zones come from
// Maker::alloc, which marks them in the same bitmaps, so these go to disk after the tree, and the
// superblock last.
bool preadAll(int fd, uint64_t off, void *buf, size_t n)
{
    uint8_t *p = static_cast<uint8_t *>(buf);
    while (n) {
        ssize_t got = ::pread(fd, p, n, (off_t)off);
        if (got <= 0) return false;
        p += got, off += (uint64_t)got, n -= (size_t)got;
    }
    return true;
}

bool pwriteAll(int fd, uint64_t off, const void *buf, size_t n)
{
    const uint8_t *p = static_cast<const uint8_t *>(buf);
    while (n) {
        ssize_t put = ::pwrite(fd, p, n, (off_t)off);
        if (put <= 0) return false;
        p += put, off += (uint64_t)put, n -= (size_t)put;
    }
    return true;
}

namespace {

void putExtent(uint8_t *p, const Extent &e)
{
    wr32(p, e.zone);
    wr16(p + 4, e.part);
    wr16(p + 6, e.count);
}

}  // namespace

// Returns -5 for a damaged chain or part and -2 when the chain ends without a match. parts[0] is
// the main partition and the subs follow in header order; headers after the match are not looked
// at.
int findApaPartition(int fd, uint64_t imageBytes, const std::string &name, std::vector<Part> &parts,
                     std::string &error)
{
    uint64_t sectors = imageBytes / 512;
    std::set<uint32_t> seen;
    uint32_t sector = 0;
    uint8_t h[1024];
    do {
        if (!seen.insert(sector).second || seen.size() > 4096) {
            error = "APA chain loops";
            return -5;
        }
        // The header spans two sectors, and 2ull keeps the sum in 64 bits so that a link of
        // 0xFFFFFFFF cannot wrap past the test.
        if (sector + 2ull > sectors || !preadAll(fd, uint64_t(sector) * 512, h, 1024) ||
            std::memcmp(h + 4, "APA\0", 4) != 0 || rd32(h) != blockSum(h)) {
            error = "bad APA header at sector " + std::to_string(sector);
            return -5;
        }
        // A name that fills all 32 bytes has no terminator, hence strnlen.
        std::string id((const char *)h + 0x10, strnlen((const char *)h + 0x10, 32));
        if (id == name && rd16(h + 0x4A) == 0) {
            uint32_t nsub = rd32(h + 0x4C);
            // The sub list starts at 0x200 with eight bytes an entry, so 64 entries end exactly at
            // 0x400, the end of h.
            if (nsub > 64) {
                error = "more than 64 subs";
                return -5;
            }
            parts.clear();
            parts.push_back({rd32(h + 0x40), rd32(h + 0x44)});
            for (uint32_t i = 0; i < nsub; i++) parts.push_back({rd32(h + 0x200 + 8 * i), rd32(h + 0x204 + 8 * i)});
            for (const Part &p : parts)
                if (uint64_t(p.start) + p.length > sectors || p.length < 2) {
                    error = "partition part outside the image";
                    return -5;
                }
            return 0;
        }
        sector = rd32(h + 8);
    } while (sector != 0);
    error = "no partition " + name;
    return -2;
}

namespace {

// The maker's state: the parts, their bitmaps and allocation cursors.
struct Maker {
    int fd = -1;
    std::vector<Part> parts;
    MakeOptions opt;
    uint32_t Z = 0, per = 0;
    // One bit per zone, set when the zone is taken: zone 13 is bit 5 of byte 1.
    std::vector<std::vector<uint8_t>> bits;
    std::vector<uint32_t> cursor;
    std::string error;

    uint32_t zones(uint16_t p) const { return parts[p].length / per; }
    uint64_t at(uint16_t p, uint32_t z) const { return uint64_t(parts[p].start) * 512 + uint64_t(z) * Z; }
    bool used(uint16_t p, uint32_t z) const { return bits[p][z / 8] >> (z % 8) & 1; }
    void mark(uint16_t p, uint32_t z) { bits[p][z / 8] |= uint8_t(1 << (z % 8)); }
    uint16_t pick(int want) const { return want >= 0 && size_t(want) < parts.size() ? uint16_t(want) : 0; }

    // Up to n zones from the part's cursor on; other parts when it is full.
    bool alloc(uint16_t p, uint32_t n, Extent &out)
    {
        // Each part gets one try, beginning with p, so the extent may lie in a part other than the
        // one asked for.
        for (size_t tries = 0; tries < parts.size(); tries++, p = uint16_t((p + 1) % parts.size())) {
            uint32_t z = cursor[p];
            while (z < zones(p) && used(p, z)) z++;
            if (z >= zones(p)) continue;
            // The run stops at a taken zone, the end of the part or the 16-bit limit of count, so
            // the caller may get fewer zones than n.
            uint32_t k = 0;
            while (k < n && k < 65535 && z + k < zones(p) && !used(p, z + k)) mark(p, z + k), k++;
            out = Extent{z, p, uint16_t(k)};
            // The cursor only moves forward, so gaps are not filled later. With fragment 2 and z =
            // 600, zones 600 and 601 are taken, 602 stays free and the search goes on from 603.
            cursor[p] = z + k + (opt.fragment ? 1 : 0);
            return true;
        }
        error = "full";
        return false;
    }
    // Keeps asking until n zones are covered, so out can gain many extents; n = 0 adds none, as
    // for an empty file.
    bool allocRun(uint16_t p, uint64_t n, std::vector<Extent> &out)
    {
        while (n) {
            uint32_t want = (uint32_t)std::min<uint64_t>(n, opt.fragment ? opt.fragment : 65535);
            Extent e;
            if (!alloc(p, want, e)) return false;
            out.push_back(e);
            n -= e.count;
        }
        return true;
    }
    bool writeZones(const std::vector<Extent> &ext, const std::string &bytes)
    {
        std::vector<uint8_t> zone(Z);
        size_t done = 0;
        for (const Extent &e : ext)
            for (uint32_t i = 0; i < e.count; i++) {
                std::fill(zone.begin(), zone.end(), 0);
                if (done < bytes.size()) {
                    size_t k = std::min<size_t>(Z, bytes.size() - done);
                    std::memcpy(zone.data(), bytes.data() + done, k);
                    done += k;
                }
                if (!pwriteAll(fd, at(e.part, e.zone + i), zone.data(), Z)) return false;
            }
        return true;
    }

    // Writes the inode zone (and continuation blocks) naming the data.
    bool writeInode(const Extent &self, const std::vector<Extent> &data, uint16_t mode, uint16_t attr, uint16_t owner,
                    uint64_t size)
    {
        // Logical list: the inode, then data, with a block's own extent at
        // each index that starts a continuation block.
        std::vector<Extent> logical{self};
        std::vector<size_t> blockAt;
        for (const Extent &e : data) {
            // The inode holds entries 0 to 113 and each block 123, the first being its own extent,
            // so blocks start at 114, 237, 360. One is added only when another data extent
            // follows: 113 data extents need no block, 114 need one.
            if (logical.size() >= 114 && (logical.size() - 114) % 123 == 0) {
                blockAt.push_back(logical.size());
                logical.push_back({});
            }
            logical.push_back(e);
        }
        std::vector<Extent> blocks;
        for (size_t i : blockAt) {
            Extent b;
            if (!alloc(self.part, 1, b)) return false;
            logical[i] = b;
            blocks.push_back(b);
        }
        // Counts the zones of the inode, the data and the blocks: an inode with one extent of 3
        // zones gives 4.
        uint32_t total = 0;
        for (const Extent &e : logical) total += e.count;
        std::vector<uint8_t> zone(Z, 0);
        uint8_t *ino = zone.data();
        wr32(ino + 4, kInodeMagic);
        putExtent(ino + 8, self);
        if (!blocks.empty()) putExtent(ino + 0x10, blocks[0]);
        putExtent(ino + 0x18, blocks.empty() ? self : blocks.back());
        // 114 entries of 8 bytes from 0x28 end at 0x3B8, right where the mode begins.
        for (size_t i = 0; i < 114 && i < logical.size(); i++) putExtent(ino + 0x28 + 8 * i, logical[i]);
        wr16(ino + 0x3B8, mode);
        wr16(ino + 0x3BA, attr);
        wr16(ino + 0x3BC, owner);
        wr16(ino + 0x3BE, owner);
        for (int t = 0; t < 3; t++) std::memcpy(ino + 0x3C0 + 8 * t, opt.time, 8);
        wr32(ino + 0x3D8, uint32_t(size));
        wr32(ino + 0x3DC, uint32_t(size >> 32));
        wr32(ino + 0x3E0, total);
        wr32(ino + 0x3E4, uint32_t(logical.size()));
        wr32(ino + 0x3E8, uint32_t(1 + blocks.size()));
        wr32(ino + 0x3EC, self.part);
        // The sum comes after every other field of the first 1 KiB; the attribute area behind it
        // is not covered and can be set later.
        wr32(ino, blockSum(ino));
        if ((mode & 0xF000) == 0x2000) wr16(ino + 1024 + 2, 1024);  // an empty attribute area
        if (!pwriteAll(fd, at(self.part, self.zone), zone.data(), Z)) return false;
        for (size_t b = 0; b < blocks.size(); b++) {
            std::fill(zone.begin(), zone.end(), 0);
            uint8_t *blk = zone.data();
            wr32(blk + 4, kContMagic);
            putExtent(blk + 8, self);
            if (b + 1 < blocks.size()) putExtent(blk + 0x10, blocks[b + 1]);
            putExtent(blk + 0x18, b == 0 ? self : blocks[b - 1]);
            for (size_t s = 0; s < 123; s++) {
                // Slot 0 of block 1 is entry 114 + 123 = 237, the block's own extent.
                size_t i = 114 + b * 123 + s;
                if (i < logical.size()) putExtent(blk + 0x28 + 8 * s, logical[i]);
            }
            wr32(blk, blockSum(blk));
            if (!pwriteAll(fd, at(blocks[b].part, blocks[b].zone), zone.data(), Z)) return false;
        }
        return true;
    }
};

struct Record {
    std::string name;
    Extent inode;
    uint16_t type;
};

// Directory sectors: records packed to their minimum, the last of each
// sector taking what is left; or one sector per record past "." and "..".
std::string dirBytes(const std::vector<Record> &recs, bool sectorPerRecord)
{
    std::string out;
    size_t sector = 0, off = 0, last = 0;
    // Stretches the last record as far as the offset given, keeping its type in the top four bits:
    // a ".." at offset 12 with nothing after it becomes 512 - 12 = 500 long.
    auto close = [&](size_t to) { wr16((uint8_t *)&out[last] + 6, uint16_t((to - last) | (uint8_t(out[last + 7]) & 0xF0) << 8)); };
    out.assign(512, '\0');
    for (size_t i = 0; i < recs.size(); i++) {
        const Record &r = recs[i];
        // Eight bytes of header plus the name, rounded up to a multiple of 4: a 5-letter name
        // takes 16.
        size_t len = (r.name.size() + 8 + 3) & ~size_t(3);
        if (off + len > 512 || (sectorPerRecord && i >= 2)) {
            close(sector + 512);
            sector += 512, off = 0;
            out.resize(sector + 512, '\0');
        }
        // Taken anew for each record, as resize may move the string's buffer.
        uint8_t *p = (uint8_t *)&out[sector + off];
        wr32(p, r.inode.zone);
        p[4] = uint8_t(r.inode.part);
        p[5] = uint8_t(r.name.size());
        wr16(p + 6, uint16_t(len | r.type << 12));
        std::memcpy(p + 8, r.name.data(), r.name.size());
        last = sector + off;
        off += len;
    }
    close(sector + 512);
    return out;
}

}  // namespace

int makePfs(const std::string &imagePath, const std::string &partition, const std::vector<MakeEntry> &tree,
            const MakeOptions &opt, std::string *error)
{
    Maker m;
    m.opt = opt;
    m.Z = opt.zoneSize;
    auto fail = [&](int rc, const std::string &why) {
        if (error) *error = why.empty() ? m.error : why;
        if (m.fd >= 0) ::close(m.fd);
        return rc;
    };
    // A power of two shares no bit with the number below it. The lower limit leaves room for the 1
    // KiB inode and the attribute area in one zone.
    if (m.Z < 2048 || m.Z > 131072 || (m.Z & (m.Z - 1))) return fail(-22, "zone size");
    m.per = m.Z / 512;
    m.fd = ::open(imagePath.c_str(), O_RDWR);
    if (m.fd < 0) return fail(-2, "cannot open the image");
    struct stat st;
    ::fstat(m.fd, &st);
    std::string why;
    int rc = findApaPartition(m.fd, (uint64_t)st.st_size, partition, m.parts, why);
    if (rc < 0) return fail(rc, why);
    if (m.parts[0].length / m.per < 0x2000 / m.per + 64) return fail(-22, "partition too small");
    // Has to come before the bitmaps and pick, so that the subs left out get no zones and are not
    // counted in the superblock.
    if (opt.subs >= 0 && size_t(opt.subs) + 1 < m.parts.size()) m.parts.resize(size_t(opt.subs) + 1);

    // Format: reserved zones, log, root and bitmaps as the layout places them.
    uint32_t r = 0x2000 / m.per, bm0 = bitmapZones(m.zones(0), m.Z);
    // With 8 KiB zones and a one-zone bitmap, the superblock is in zone 512, the bitmap in 513,
    // the log in 514 to 529, the root inode in 530 and its first data zone in 531.
    Extent log{r + 1 + bm0, 0, uint16_t(std::max<uint32_t>(1, 131072 / m.Z))};
    Extent root{log.zone + log.count, 0, 1};
    for (uint16_t p = 0; p < m.parts.size(); p++) {
        m.bits.emplace_back(size_t(bitmapSectors(m.zones(p))) * 512, 0);
        // The 3 covers the superblock's zone, the root inode and the root's first data zone, so k
        // is 512 + 16 + 3 + 1 = 532 in that example. A sub reserves zone 0 and its bitmap.
        uint32_t k = p == 0 ? r + log.count + 3 + bm0 : 1 + bitmapZones(m.zones(p), m.Z);
        for (uint32_t z = 0; z < k; z++) m.mark(p, z);
        m.cursor.push_back(k);
    }
    std::vector<uint8_t> zero(size_t(log.count) * m.Z, 0);
    std::memcpy(zero.data(), "LSFP", 4);
    if (!pwriteAll(m.fd, m.at(0, log.zone), zero.data(), zero.size())) return fail(-5, "write");

    // The tree: children by folder, in the order given.
    std::map<std::string, std::vector<size_t>> children;
    std::set<std::string> folders{"/"};
    for (size_t i = 0; i < tree.size(); i++) {
        const std::string &p = tree[i].path;
        size_t slash = p.rfind('/');
        std::string parent = slash == 0 ? "/" : p.substr(0, slash);
        // The parent must come earlier in the list and be a folder; a path below a file is
        // refused.
        if (p.empty() || p[0] != '/' || slash == std::string::npos || !folders.count(parent))
            return fail(-22, "bad path " + p);
        if (tree[i].folder) folders.insert(p);
        children[parent].push_back(i);
    }
    uint16_t inodePart = m.pick(opt.inodePart), dataPart = m.pick(opt.dataPart);
    // Writes a folder below parent whose inode zone is already taken.
    std::function<bool(const std::string &, const Extent &, const Extent &)> folder =
        [&](const std::string &path, const Extent &self, const Extent &parent) {
            std::vector<Record> recs{{".", self, 1}, {"..", parent, 1}};
            // An empty folder gets an empty list here. The recursion may add lists to the map
            // while this loop runs, which std::map allows without moving the others.
            for (size_t i : children[path]) {
                const MakeEntry &e = tree[i];
                Extent ino;
                // Taken before the contents are placed, since the record here and the ".." of any
                // subfolder need to name this zone.
                if (!m.alloc(inodePart, 1, ino)) return false;
                std::string name = e.path.substr(e.path.rfind('/') + 1);
                recs.push_back({name, ino, uint16_t(e.folder ? 1 : 2)});
                if (e.folder) {
                    if (!folder(e.path, ino, self)) return false;
                    continue;
                }
                std::vector<Extent> data;
                if (!m.allocRun(dataPart, (e.data.size() + m.Z - 1) / m.Z, data) || !m.writeZones(data, e.data) ||
                    !m.writeInode(ino, data, 0x21B6, 0x80, 0xFFFF, e.data.size()))
                    return false;
            }
            std::string bytes = dirBytes(recs, opt.sectorPerRecord);
            uint64_t zones = (bytes.size() + m.Z - 1) / m.Z;
            std::vector<Extent> data;
            // The format step has already marked this zone, so it is named directly and not
            // allocated. zones cannot drop below 0, as a folder has at least one sector.
            if (path == "/") {
                data.push_back({root.zone + 1, 0, 1});
                zones--;
            }
            if (!m.allocRun(path == "/" ? 0 : dataPart, zones, data) || !m.writeZones(data, bytes)) return false;
            return m.writeInode(self, data, 0x11FF, 0xA0, path == "/" ? 0 : 0xFFFF, bytes.size());
        };
    if (!folder("/", root, root)) return fail(-28, "");

    for (uint16_t p = 0; p < m.parts.size(); p++) {
        uint32_t first = p == 0 ? r + 1 : 1;
        if (!pwriteAll(m.fd, m.at(p, first), m.bits[p].data(), m.bits[p].size())) return fail(-5, "write");
    }
    uint8_t sb[512] = {};
    wr32(sb, kSuperMagic);
    wr32(sb + 4, 3);
    wr32(sb + 8, 0x0202);
    wr32(sb + 0x10, m.Z);
    wr32(sb + 0x14, uint32_t(m.parts.size() - 1));
    putExtent(sb + 0x18, log);
    putExtent(sb + 0x20, root);
    uint64_t sbAt = uint64_t(m.parts[0].start + kSuperSector) * 512;
    // The copy in the following sector goes first, so the main superblock is written once
    // everything else is in place.
    if (!pwriteAll(m.fd, sbAt + 512, sb, 512) || !pwriteAll(m.fd, sbAt, sb, 512)) return fail(-5, "write");
    ::close(m.fd);
    return 0;
}

}  // namespace pfsimg
