// The reader and checker of PFS partitions in a raw image.
#include "pfs_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "pfs_image_apa.h"

namespace pfsimg {

// Little-endian, so 01 02 00 00 reads as 0x201. The last byte is widened to unsigned first,
// because shifting a value of 128 or more by 24 would overflow an int.
uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t rd16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
void wr32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void wr16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

// Adds the 255 words after the first, wrapping at 32 bits. Word 0 is left out because it holds the
// stored sum. The block must be 1024 bytes long.
uint32_t blockSum(const uint8_t *block)
{
    uint32_t s = 0;
    for (int i = 4; i < 1024; i += 4) s += rd32(block + i);
    return s;
}

// Both remainders are added whole instead of being rounded up to one: 4099 zones give 512 + 3 =
// 515 bytes, then 1 + 3 = 4 sectors. The result is never smaller than the bits need. Both the
// bitmap reads and the areas check() reserves depend on it.
uint32_t bitmapSectors(uint32_t zones)
{
    uint32_t b = zones / 8 + zones % 8;
    return b / 512 + b % 512;
}

// Rounds up to whole zones: with 8192-byte zones (16 sectors), 4 sectors take one zone and 17 take
// two.
uint32_t bitmapZones(uint32_t zones, uint32_t zoneSize)
{
    uint32_t per = zoneSize / 512;
    return (bitmapSectors(zones) + per - 1) / per;
}

namespace {

// An extent is 8 bytes on disk: a 32-bit zone, then a 16-bit part and a 16-bit count.
Extent extentAt(const uint8_t *p) { return Extent{rd32(p), rd16(p + 4), rd16(p + 6)}; }

std::string where(const Extent &e)
{
    return std::to_string(e.part) + ":" + std::to_string(e.zone) + "+" + std::to_string(e.count);
}

// Only powers of two from 2048 to 131072 pass. The lower bound keeps zoneSize_ / 512 above zero as
// a divisor, and leaves room in one zone for the inode and the 1024 bytes after it that walk()
// reads.
bool validZoneSize(uint32_t z) { return z >= 2048 && z <= 131072 && (z & (z - 1)) == 0; }

constexpr int kMaxDepth = 64;
// Limits what walk() adds; check() appends its own findings past this count.
constexpr size_t kMaxProblems = 64;

}  // namespace

Image::~Image()
{
    if (fd_ >= 0) ::close(fd_);
}

bool Image::readBytes(uint64_t offset, void *buf, size_t n) const
{
    // Compares by subtraction, so a huge offset or length cannot wrap around and pass. The loop
    // below then carries on after short reads and fails on an error or an early end of file.
    if (fd_ < 0 || offset > imageBytes_ || n > imageBytes_ - offset) return false;
    uint8_t *p = static_cast<uint8_t *>(buf);
    while (n) {
        ssize_t got = ::pread(fd_, p, n, (off_t)offset);
        if (got <= 0) return false;
        p += got, offset += (uint64_t)got, n -= (size_t)got;
    }
    return true;
}

int Image::open(const std::string &imagePath, const std::string &partition)
{
    if (fd_ >= 0) ::close(fd_);
    // The part list is refilled only at the very end, so after a failed open zonesOf() gives 0 and
    // no extent counts as in range. check() uses parts_[0] directly and needs an open that
    // returned 0.
    parts_.clear();
    fd_ = ::open(imagePath.c_str(), O_RDONLY);
    if (fd_ < 0) {
        error_ = "cannot open the image";
        return -2;
    }
    struct stat st;
    ::fstat(fd_, &st);
    imageBytes_ = (uint64_t)st.st_size;
    std::vector<Part> all;
    int rc = findApaPartition(fd_, imageBytes_, partition, all, error_);
    if (rc < 0) return rc;
    // The first entry is the main partition and the rest are its subs.
    apaSubs_ = uint32_t(all.size() - 1);
    // The length must cover the sector after the superblock too, where check() looks for the
    // backup copy.
    if (!readBytes(uint64_t(all[0].start + kSuperSector) * 512, super_, 512) || all[0].length <= kSuperSector + 1) {
        error_ = "no superblock";
        return -5;
    }
    if (rd32(super_) != kSuperMagic || rd32(super_ + 4) > 3) {
        error_ = "superblock magic or version";
        return -5;
    }
    zoneSize_ = rd32(super_ + 0x10);
    if (!validZoneSize(zoneSize_)) {
        error_ = "zone size " + std::to_string(zoneSize_);
        return -5;
    }
    uint32_t subs = rd32(super_ + 0x14);
    if (subs > apaSubs_) {
        error_ = "file system larger than partition";
        return -5;
    }
    // Keeps only the parts the file system uses, which may be fewer than the partition has: with 3
    // subs on the disk and 1 in the superblock, two parts remain.
    parts_.assign(all.begin(), all.begin() + 1 + subs);
    log_ = extentAt(super_ + 0x18);
    root_ = extentAt(super_ + 0x20);
    return 0;
}

uint32_t Image::zonesOf(uint16_t part) const
{
    // Counts whole zones only. An unknown part gives 0, which makes the range tests on extents
    // fail without a separate check.
    return part < parts_.size() ? parts_[part].length / (zoneSize_ / 512) : 0;
}

// Does not check the part number, so the caller must have done so. Widening before the
// multiplications keeps offsets beyond 4 GiB intact.
uint64_t Image::zoneOffset(uint16_t part, uint32_t zone) const
{
    return uint64_t(parts_[part].start) * 512 + uint64_t(zone) * zoneSize_;
}

// Reads an inode and its continuation chain; dir gets a folder's records.
bool Image::readInode(const Extent &at, Node &n, std::vector<uint8_t> *dir, std::string &why)
{
    // The end is computed in 64 bits, since a zone near the 32-bit limit plus its count would
    // otherwise wrap and look valid.
    auto inRange = [&](const Extent &e) {
        return e.part < parts_.size() && e.count > 0 && uint64_t(e.zone) + e.count <= zonesOf(e.part);
    };
    if (!inRange(at) || at.count != 1) {
        why = "inode address " + where(at) + " outside the file system";
        return false;
    }
    uint8_t ino[1024];
    if (!readBytes(zoneOffset(at.part, at.zone), ino, 1024)) {
        why = "inode " + where(at) + " unreadable";
        return false;
    }
    if (rd32(ino + 4) != kInodeMagic) {
        why = "inode " + where(at) + " magic";
        return false;
    }
    // Magic and checksum are settled before other fields are used, so later messages concern an
    // intact but inconsistent inode.
    if (rd32(ino) != blockSum(ino)) {
        why = "inode " + where(at) + " checksum";
        return false;
    }
    if (!(extentAt(ino + 8) == at)) {
        why = "inode " + where(at) + " names itself " + where(extentAt(ino + 8));
        return false;
    }
    n.inode = at;
    n.mode = rd16(ino + 0x3B8), n.attr = rd16(ino + 0x3BA);
    n.uid = rd16(ino + 0x3BC), n.gid = rd16(ino + 0x3BE);
    std::memcpy(n.atime, ino + 0x3C0, 8);
    std::memcpy(n.ctime, ino + 0x3C8, 8);
    std::memcpy(n.mtime, ino + 0x3D0, 8);
    n.size = uint64_t(rd32(ino + 0x3D8)) | uint64_t(rd32(ino + 0x3DC)) << 32;
    uint32_t used = rd32(ino + 0x3E0), entries = rd32(ino + 0x3E4), descs = rd32(ino + 0x3E8);
    // 0x3EC starts as the inode's part but folders keep a rotating hint
    // there, so it is not checked.
    uint64_t room = 114 + uint64_t(descs ? descs - 1 : 0) * 123;
    // The inode holds 114 slots and each continuation block 123, and a block's own slot 0 is
    // counted as an entry. So 114 entries need no block, 115 to 237 need one, and 238 need two;
    // the descriptor count is one more, for the inode itself.
    uint32_t blocksNeeded = entries > 114 ? (entries - 114 + 122) / 123 : 0;
    if (entries < 1 || descs < 1 || entries > room || descs != blocksNeeded + 1) {
        why = "inode " + where(at) + " counts: entries " + std::to_string(entries) + ", descriptors " +
              std::to_string(descs);
        return false;
    }
    if (!(extentAt(ino + 0x28) == at)) {
        why = "inode " + where(at) + " entry 0 is not the inode";
        return false;
    }
    n.data.clear(), n.blocks.clear();
    uint64_t zones = 1;
    uint8_t blk[1024];
    const uint8_t *desc = ino;  // the descriptor holding the current slots
    Extent descAt = at;
    std::set<std::pair<uint16_t, uint32_t>> seen{{at.part, at.zone}};
    for (uint32_t i = 1; i < entries; i++) {
        const uint8_t *slot;
        if (i < 114) {
            slot = ino + 0x28 + 8 * i;
        } else {
            uint32_t s = (i - 114) % 123;
            if (s == 0) {
                // The next address must be taken before the read below, because from the second
                // block on desc points into blk, which that read overwrites.
                Extent next = extentAt(desc + 0x10);
                // The seen set starts with the inode, so a chain leading back to it or to an
                // earlier block ends here instead of going round.
                if (!inRange(next) || next.count != 1 || !seen.insert({next.part, next.zone}).second) {
                    why = "continuation block " + where(next) + " of inode " + where(at) + " bad or looping";
                    return false;
                }
                if (!readBytes(zoneOffset(next.part, next.zone), blk, 1024) || rd32(blk + 4) != kContMagic ||
                    rd32(blk) != blockSum(blk)) {
                    why = "continuation block " + where(next) + " magic or checksum";
                    return false;
                }
                // A block must name its inode, itself in slot 0, and the descriptor before it;
                // this catches an intact block that belongs to another chain.
                if (!(extentAt(blk + 8) == at) || !(extentAt(blk + 0x28) == next) ||
                    !(extentAt(blk + 0x18) == descAt)) {
                    why = "continuation block " + where(next) + " links";
                    return false;
                }
                n.blocks.push_back(next);
                zones += 1;
                desc = blk, descAt = next;
                // Slot 0 of a block is its own address and not data, so entry 114 ends here and
                // entry 115 is the first data extent in the block.
                continue;
            }
            slot = blk + 0x28 + 8 * s;
        }
        Extent e = extentAt(slot);
        if (!inRange(e)) {
            why = "extent " + where(e) + " of inode " + where(at) + " outside its part";
            return false;
        }
        n.data.push_back(e);
        zones += e.count;
    }
    // Without continuation blocks descAt is still the inode, which must then name itself as the
    // last descriptor.
    if (!(extentAt(ino + 0x18) == descAt)) {
        why = "inode " + where(at) + " last descriptor " + where(extentAt(ino + 0x18)) + ", chain ends at " +
              where(descAt);
        return false;
    }
    if (zones != used) {
        why = "inode " + where(at) + " counts " + std::to_string(used) + " zones, holds " + std::to_string(zones);
        return false;
    }
    // The inode and its continuation blocks hold no file data. With 8192-byte zones, 7 zones and
    // one block leave 5, or 40960 bytes.
    uint64_t capacity = (zones - 1 - n.blocks.size()) * zoneSize_;
    if (n.size > capacity) {
        why = "inode " + where(at) + " size " + std::to_string(n.size) + " past its zones";
        return false;
    }
    if (n.folder()) {
        if (n.size < 512 || n.size % 512) {
            why = "folder " + where(at) + " size " + std::to_string(n.size);
            return false;
        }
        if (dir) {
            dir->clear();
            bool ok = readData(n, [&](const uint8_t *p, size_t k) {
                dir->insert(dir->end(), p, p + k);
                return true;
            }, why);
            if (!ok) return false;
        }
    }
    return true;
}

// Passes the data on zone by zone, cutting the last piece to the size: 10000 bytes in 8192-byte
// zones arrive as 8192 and 1808. It returns false when the sink refuses or the extents run out
// early, and sets why only for an unreadable zone.
bool Image::readData(const Node &n, const std::function<bool(const uint8_t *, size_t)> &sink, std::string &why)
{
    uint64_t left = n.size;
    std::vector<uint8_t> zone(zoneSize_);
    for (const Extent &e : n.data) {
        for (uint32_t z = 0; z < e.count && left; z++) {
            if (!readBytes(zoneOffset(e.part, e.zone + z), zone.data(), zoneSize_)) {
                why = "data zone unreadable";
                return false;
            }
            size_t k = (size_t)std::min<uint64_t>(left, zoneSize_);
            if (!sink(zone.data(), k)) return false;
            left -= k;
        }
    }
    return left == 0;
}

void Image::walk(std::vector<Node> &nodes, std::vector<std::string> &problems, bool deep)
{
    auto problem = [&](const std::string &s) {
        if (problems.size() < kMaxProblems) problems.push_back(s);
    };
    Node root;
    root.path = "/";
    std::vector<uint8_t> dir;
    std::string why;
    if (!readInode(root_, root, &dir, why)) {
        problem("root: " + why);
        return;
    }
    if (!root.folder()) {
        problem("root is not a folder");
        return;
    }
    // Holds an index into nodes and not a pointer, since nodes grows while folders wait. The
    // parent is kept to check the ".." record.
    struct Pending {
        size_t node;
        Extent parent;
        std::vector<uint8_t> dir;
        int depth;
    };
    // Inodes already reached, over the whole tree. A second name for one is reported and not
    // followed, so a folder cycle cannot keep the walk going.
    std::set<std::pair<uint16_t, uint32_t>> seen{{root_.part, root_.zone}};
    nodes.push_back(root);
    std::vector<Pending> todo{{0, root_, dir, 0}};
    while (!todo.empty()) {
        Pending f = std::move(todo.back());
        todo.pop_back();
        // A copy, because the push_back further down may move the vector's elements.
        const Node self = nodes[f.node];
        std::string base = self.path == "/" ? "/" : self.path + "/";
        std::set<std::string> names;
        size_t index = 0;
        bool broken = false;
        for (size_t sec = 0; sec < f.dir.size() && !broken; sec += 512) {
            size_t off = 0;
            while (off < 512) {
                const uint8_t *r = f.dir.data() + sec + off;
                // The low 12 bits are the record's length and the top 4 its type: 0x100C means
                // type 1 and length 12.
                uint16_t len = rd16(r + 6) & 0xFFF, type = rd16(r + 6) >> 12;
                uint32_t zone = rd32(r);
                uint8_t nameLen = r[5];
                std::string at = self.path + " record at " + std::to_string(sec + off);
                if (off + 8 > 512 || len < 8 || len % 4 || off + len > 512) {
                    problem(at + ": length " + std::to_string(len) + (off + len > 512 ? " crosses the sector" : ""));
                    broken = true;
                    break;
                }
                // Moving on before the remaining checks lets each continue below go straight to
                // the next record.
                off += len;
                // Applies only after the first two records, so a zero zone in place of "." or ".."
                // is still reported.
                if (zone == 0 && index > 1) continue;  // an empty slot
                // A name takes 8 bytes of header and is padded to a multiple of 4: 5 characters
                // need 16 bytes. The record may be longer than that.
                if (uint32_t((nameLen + 8 + 3) & ~3) > len) {
                    problem(at + ": shorter than its name");
                    broken = true;
                    break;
                }
                std::string name((const char *)r + 8, nameLen);
                Extent child{zone, r[4], 1};
                size_t i = index++;
                // The first two records must be "." and "..", in the first sector and of type 1.
                // The root was queued as its own parent, so its ".." has to lead back to itself.
                if (i < 2) {
                    const char *want = i == 0 ? "." : "..";
                    Extent to = i == 0 ? self.inode : f.parent;
                    if (sec != 0 || name != want || !(child == to) || type != 1)
                        problem(at + ": \"" + want + "\" expected, found \"" + name + "\" -> " + where(child));
                    continue;
                }
                if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
                    name.find('\0') != std::string::npos) {
                    problem(at + ": bad name \"" + name + "\"");
                    continue;
                }
                if (!names.insert(name).second) {
                    problem(self.path + ": name \"" + name + "\" twice");
                    continue;
                }
                if (!seen.insert({child.part, child.zone}).second) {
                    problem(base + name + ": inode " + where(child) + " named twice");
                    continue;
                }
                Node n;
                n.path = base + name;
                std::vector<uint8_t> sub;
                // A bad inode is reported and left out of nodes, while its siblings are still
                // read. Nodes in the list have therefore passed the extent checks, which check()
                // relies on when it indexes by zone.
                if (!readInode(child, n, &sub, why)) {
                    problem(n.path + ": " + why);
                    continue;
                }
                if (n.mode >> 12 != type) problem(n.path + ": record type " + std::to_string(type) + ", mode " +
                                                  std::to_string(n.mode));
                if (deep && !n.folder()) {
                    uint8_t attr[1024];
                    bool ok = readBytes(zoneOffset(child.part, child.zone) + 1024, attr, 1024);
                    // The records must fill the 1024 bytes exactly, each long enough for its
                    // 4-byte head and the two lengths it states. The minimum of 4 keeps the loop
                    // advancing.
                    for (size_t a = 0; ok && a < 1024;) {
                        uint16_t rl = rd16(attr + a + 2);
                        if (rl < 4 || rl % 4 || a + rl > 1024 || attr[a] + attr[a + 1] + 4u > rl) ok = false;
                        else a += rl;
                    }
                    if (!ok) problem(n.path + ": attribute area not well formed");
                }
                nodes.push_back(n);
                if (n.folder()) {
                    // The folder itself is already in nodes; past the limit only its contents are
                    // left out.
                    if (f.depth + 1 >= kMaxDepth) problem(n.path + ": folders too deep");
                    else todo.push_back({nodes.size() - 1, self.inode, std::move(sub), f.depth + 1});
                }
            }
        }
        if (index < 2 && !broken) problem(self.path + ": no \".\" and \"..\"");
    }
}

std::vector<Node> Image::list(std::vector<std::string> *problems)
{
    std::vector<Node> nodes;
    std::vector<std::string> local;
    walk(nodes, problems ? *problems : local, false);
    return nodes;
}

// Walks the whole tree on each call to find the path. It returns -21 for a folder, -2 when nothing
// matches and -5 when reading fails, by which time the sink may have received part of the data.
int Image::readFile(const std::string &path, const std::function<void(const uint8_t *, size_t)> &sink)
{
    for (const Node &n : list()) {
        if (n.path != path) continue;
        if (n.folder()) return -21;
        std::string why;
        return readData(n, [&](const uint8_t *p, size_t k) {
            sink(p, k);
            return true;
        }, why) ? 0 : -5;
    }
    return -2;
}

int Image::readFile(const std::string &path, std::string &out)
{
    out.clear();
    return readFile(path, [&](const uint8_t *p, size_t k) { out.append((const char *)p, k); });
}

bool Image::readBitmap(uint16_t part, std::vector<uint8_t> &bits) const
{
    uint32_t zones = zonesOf(part);
    uint32_t per = zoneSize_ / 512;
    // In part 0 the bitmap follows the zone that holds the superblock; in the other parts it
    // starts at zone 1.
    uint32_t first = part == 0 ? kSuperSector / per + 1 : 1;
    bits.assign(size_t(bitmapSectors(zones)) * 512, 0);
    return readBytes(zoneOffset(part, first), bits.data(), bits.size());
}

uint64_t Image::freeZones()
{
    uint64_t free = 0;
    std::vector<uint8_t> bits;
    for (uint16_t p = 0; p < parts_.size(); p++) {
        if (!readBitmap(p, bits)) continue;
        uint32_t zones = zonesOf(p);
        // A clear bit means free, lowest bit first: zone 10 is bit 2 of byte 1. A part whose
        // bitmap cannot be read adds nothing to the total.
        for (uint32_t z = 0; z < zones; z++)
            if (!(bits[z / 8] >> (z % 8) & 1)) free++;
    }
    return free;
}

std::vector<std::string> Image::check()
{
    std::vector<std::string> problems;
    uint8_t backup[512];
    if (!readBytes(uint64_t(parts_[0].start + kSuperSector + 1) * 512, backup, 512) ||
        std::memcmp(backup, super_, 512) != 0)
        problems.push_back("superblock backup differs");
    if (rd32(super_ + 0x0C) & 1) problems.push_back("superblock records a write error");
    uint32_t per = zoneSize_ / 512, reserved = kSuperSector / per;
    uint8_t log[1024];
    if (log_.part != 0 || log_.count == 0 || uint64_t(log_.zone) + log_.count > zonesOf(0) ||
        log_.zone <= reserved) {
        problems.push_back("log extent " + where(log_) + " bad");
        // The steps below read the log and reserve its zones, so a bad extent ends the check here.
        return problems;
    }
    if (!readBytes(zoneOffset(0, log_.zone), log, 1024) || rd32(log) != kLogMagic)
        problems.push_back("journal header magic");
    else if (rd16(log + 4) != 0)
        problems.push_back("journal header holds " + std::to_string(rd16(log + 4)) + " entries");

    std::vector<Node> nodes;
    walk(nodes, problems, true);

    // Who owns each zone: reserved areas first, then every inode's zones.
    std::vector<std::vector<int>> owner(parts_.size());
    // In this table -1 means no owner, kReserved the file system's own zones, and a value from 0
    // up is an index into nodes.
    for (uint16_t p = 0; p < parts_.size(); p++) owner[p].assign(zonesOf(p), -1);
    constexpr int kReserved = -2;
    auto reserve = [&](uint16_t p, uint32_t from, uint32_t n) {
        for (uint32_t z = from; z < from + n && z < owner[p].size(); z++) owner[p][z] = kReserved;
    };
    // In part 0 this covers the zones up to and including the superblock's, then the bitmap. The
    // other parts reserve one zone and their bitmap.
    reserve(0, 0, reserved + 1 + bitmapZones(zonesOf(0), zoneSize_));
    reserve(0, log_.zone, log_.count);
    for (uint16_t p = 1; p < parts_.size(); p++) reserve(p, 0, 1 + bitmapZones(zonesOf(p), zoneSize_));
    size_t twice = 0;
    for (size_t i = 0; i < nodes.size(); i++) {
        std::vector<Extent> all = nodes[i].data;
        all.push_back(nodes[i].inode);
        all.insert(all.end(), nodes[i].blocks.begin(), nodes[i].blocks.end());
        for (const Extent &e : all)
            for (uint32_t z = e.zone; z < e.zone + e.count; z++) {
                int &o = owner[e.part][z];
                if (o != -1) {
                    // The first owner stays recorded, and only the first eight clashes are written
                    // out. A zone listed twice by one file shows up too, with the same path on
                    // both sides.
                    if (twice++ < 8)
                        problems.push_back("zone " + std::to_string(e.part) + ":" + std::to_string(z) + " of " +
                                           nodes[i].path + " also used by " +
                                           (o == kReserved ? std::string("the file system") : nodes[o].path));
                    continue;
                }
                o = int(i);
            }
    }
    std::vector<uint8_t> bits;
    for (uint16_t p = 0; p < parts_.size(); p++) {
        if (!readBitmap(p, bits)) {
            problems.push_back("bitmap of part " + std::to_string(p) + " unreadable");
            continue;
        }
        size_t unmarked = 0, orphan = 0;
        std::string first;
        for (uint32_t z = 0; z < owner[p].size(); z++) {
            bool used = bits[z / 8] >> (z % 8) & 1;
            int o = owner[p][z];
            // The post-increment counts each such zone but describes only the first, so a badly
            // damaged bitmap still gives one line per part.
            if (o != -1 && !used && !unmarked++)
                first += " zone " + std::to_string(z) + " of " + (o >= 0 ? nodes[o].path : "the file system") +
                         " not marked used;";
            if (o == -1 && used && !orphan++) first += " zone " + std::to_string(z) + " marked used, owned by none;";
        }
        if (unmarked || orphan)
            problems.push_back("bitmap of part " + std::to_string(p) + ": " + std::to_string(unmarked) +
                               " zones in use but free, " + std::to_string(orphan) + " marked but unowned:" + first);
    }
    return problems;
}

}  // namespace pfsimg
