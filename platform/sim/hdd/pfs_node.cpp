// Inodes and their extent lists: loading with every field range-checked,
// storing into the journal, growing and cutting the zones of a file, and
// moving its bytes one call per contiguous run of sectors.
#include <algorithm>
#include <cstring>
#include <set>

#include "hdd/pfs_impl.h"

namespace sim::hdd::pfs {

namespace {

// Logical entry i: the inode's slot i, else a slot of continuation block b.
bool isDescriptor(size_t i) { return i == 0 || (i >= kInodeSlots && (i - kInodeSlots) % kSegiSlots == 0); }
// Counts continuation blocks for a list that includes their own entries: 114 entries need none,
// 115 to 237 need one, 238 need two.
size_t descriptorsFor(size_t entries)
{
    return entries > kInodeSlots ? (entries - kInodeSlots + kSegiSlots - 1) / kSegiSlots : 0;
}

}  // namespace

// Derives runs and dataZones from list, so it has to follow each change of the list before
// transfer uses the runs. Data extents of 4 and 6 zones give runs at file zones 0 and 4 and a
// dataZones of 10.
void Node::rebuildRuns()
{
    runs.clear();
    dataZones = 0;
    for (size_t i = 1; i < list.size(); i++) {
        if (isDescriptor(i))
            continue;
        runs.push_back({list[i], dataZones});
        dataZones += list[i].count;
    }
}

bool Volume::Impl::checkExtent(const Extent &e) const
{
    // Zone 0 is never valid here, and the 64-bit sum keeps a large zone number from wrapping past
    // the limit.
    return e.part < parts.size() && e.count > 0 && e.zone > 0 && (uint64_t)e.zone + e.count <= zones[e.part];
}

// Returns the cached node or reads and checks one. The nodes map owns the result, so the pointer
// holds until dropNode or rollback. A node enters the map only after passing its checks; a failed
// load leaves nothing behind.
int Volume::Impl::loadNode(const InodeRef &ref, Node *&out)
{
    auto it = nodes.find(key(ref.part, ref.zone));
    if (it != nodes.end()) {
        out = it->second.get();
        return 0;
    }
    Extent self{ref.zone, ref.part, 1};
    if (!checkExtent(self))
        return -5;
    auto n = std::make_unique<Node>();
    n->ref = ref;
    Inode &ino = n->ino;
    if (readRaw(ref.part, ref.zone * spz, 2, &ino) < 0)
        return -5;
    if (ino.magic != kInodeMagic || ino.checksum != blockSum(&ino) || !(ino.self == self))
        return -5;
    if (n->isLink()) {
        // The target path lies where the extents would: only the inode's
        // own zone belongs to a link.
        n->list.push_back(self);
        n->rebuildRuns();
        out = n.get();
        nodes[key(ref.part, ref.zone)] = std::move(n);
        return 0;
    }
    size_t entries = ino.entries;
    // The chain length follows from entries, and the inode's own count has to agree with it before
    // the chain is walked.
    size_t segis = descriptorsFor(entries);
    if (entries == 0 || ino.descZones != segis + 1)
        return -5;
    for (size_t i = 0; i < std::min<size_t>(entries, kInodeSlots); i++)
        n->list.push_back(ino.data[i]);
    std::set<uint64_t> seen{key(ref.part, ref.zone)};
    Extent at = ino.next;
    for (size_t b = 0; b < segis; b++) {
        // A zone met twice means the chain loops, and the load fails instead of going round.
        if (!checkExtent(at) || at.count != 1 || !seen.insert(key(at.part, at.zone)).second)
            return -5;
        Segi s;
        if (readRaw(at.part, at.zone * spz, 2, &s) < 0)
            return -5;
        // Slot 0 of a continuation block holds the block's own extent. That slot is also a logical
        // entry, number 114 for the first block, so the list contains its descriptors at fixed
        // places.
        if (s.magic != kSegiMagic || s.checksum != blockSum(&s) || !(s.owner == self) || !(s.data[0] == at))
            return -5;
        size_t first = kInodeSlots + b * kSegiSlots;
        for (size_t k = 0; k < kSegiSlots && first + k < entries; k++)
            n->list.push_back(s.data[k]);
        n->segi.push_back(s);
        at = s.next;
    }
    if (!(n->list[0] == self))
        return -5;
    for (size_t i = 1; i < n->list.size(); i++) {
        if (!checkExtent(n->list[i]) || (isDescriptor(i) && n->list[i].count != 1))
            return -5;
    }
    n->rebuildRuns();
    // Later reads rely on this: with the size inside the data zones, runAt finds a run for every
    // offset below it.
    if (ino.size > n->dataZones * zs)
        return -5;
    if (n->isDir() && (ino.size % kDirSector != 0 || ino.size < kDirSector))
        return -5;
    n->segiDirty.assign(n->segi.size(), false);
    out = n.get();
    nodes[key(ref.part, ref.zone)] = std::move(n);
    return 0;
}

// Brings the on-disk form in line with list, segi and dataZones and queues it for the journal. It
// must run after growZones or shrinkZones, which change the node in memory but leave the inode's
// counts and slots stale.
void Volume::Impl::storeNode(Node &n)
{
    Inode &ino = n.ino;
    // A link keeps its target path in the bytes of the extent slots, so rebuilding them from list
    // would destroy it.
    if (n.isLink()) {
        ino.checksum = blockSum(&ino);
        putBlock(n.ref.part, n.ref.zone * spz, &ino, PRIO_INODE);
        return;
    }
    ino.entries = (uint32_t)n.list.size();
    ino.descZones = (uint32_t)(1 + n.segi.size());
    ino.zones = (uint32_t)(n.dataZones + ino.descZones);
    std::memset(ino.data, 0, sizeof ino.data);
    for (size_t i = 0; i < n.list.size() && i < kInodeSlots; i++)
        ino.data[i] = n.list[i];
    for (size_t b = 0; b < n.segi.size(); b++) {
        Segi s = n.segi[b];
        std::memset(s.data, 0, sizeof s.data);
        // With 300 entries, block 0 takes 114 to 236 and block 1 takes 237 to 299, its other slots
        // staying zero.
        size_t first = kInodeSlots + b * kSegiSlots;
        for (size_t k = 0; k < kSegiSlots && first + k < n.list.size(); k++)
            s.data[k] = n.list[first + k];
        s.checksum = blockSum(&s);
        // Unchanged blocks are not queued, which keeps the commit small. Link changes were made in
        // n.segi[b] itself and so are in both copies; segiDirty reports them.
        if (n.segiDirty[b] || std::memcmp(&s, &n.segi[b], sizeof s) != 0) {
            n.segi[b] = s;
            const Extent &at = n.list[first];
            putBlock(at.part, at.zone * spz, &s, PRIO_BLOCK);
            n.segiDirty[b] = false;
        }
    }
    ino.checksum = blockSum(&ino);
    putBlock(n.ref.part, n.ref.zone * spz, &ino, PRIO_INODE);
}

// Adds up to want zones and may stop early: got tells how many came, and -28 is returned only when
// none did. It first stretches the last extent in place, then adds new extents, putting a
// continuation block in front when the slots run out.
int Volume::Impl::growZones(Node &n, uint32_t want, uint32_t &got)
{
    got = 0;
    while (got < want) {
        size_t last = n.list.size() - 1;
        Extent &e = n.list[last];
        if (!isDescriptor(last)) {
            // The count is a 16-bit field, so an extent stops at 65535 zones and the rest goes
            // into a new one.
            while (got < want && e.count < kMaxExtentZones && !used(e.part, e.zone + e.count)) {
                setBits({e.zone + e.count, e.part, 1}, true);
                e.count++;
                got++;
                n.dataZones++;
            }
            if (got == want)
                break;
        }
        // This is a copy because the push_backs below can move the list in memory.
        Extent tail = n.list.back();
        if (isDescriptor(n.list.size())) {
            // The slots are full: a continuation block first.
            Extent blk;
            if (search(tail.part, tail.zone + tail.count, 1, 1, blk) < 0)
                break;
            Segi s{};
            s.magic = kSegiMagic;
            s.owner = n.list[0];
            // Finds the list position of the preceding descriptor: the inode at 0 for the first
            // block, 114 for the second, 237 for the third.
            size_t prevIdx = n.segi.empty() ? 0 : kInodeSlots + (n.segi.size() - 1) * kSegiSlots;
            s.prev = n.list[prevIdx];
            if (n.segi.empty()) {
                n.ino.next = blk;
            } else {
                n.segi.back().next = blk;
                n.segiDirty.back() = true;
            }
            n.ino.last = blk;
            // This queued block has no checksum or data slots yet; storeNode replaces its
            // contents. Queuing it here gives it PRIO_NEW, which putBlock then keeps, so it
            // reaches the disk before the blocks that link to it.
            putBlock(blk.part, blk.zone * spz, &s, PRIO_NEW);
            n.list.push_back(blk);
            n.segi.push_back(s);
            n.segiDirty.push_back(true);
            tail = blk;
        }
        uint32_t need = std::min<uint32_t>(want - got, kMaxExtentZones);
        // A file of 20 data zones that needs 1 more searches with wide = 20 and need = 1; the
        // file's own size counts for 32 at most.
        uint32_t wide = std::max<uint32_t>(need, (uint32_t)std::min<uint64_t>(n.dataZones, 32));
        Extent fresh;
        if (search(tail.part, tail.zone + tail.count, wide, need, fresh) < 0)
            break;
        n.list.push_back(fresh);
        got += fresh.count;
        n.dataZones += fresh.count;
    }
    // A continuation block left without data goes again.
    if (n.list.size() > 1 && isDescriptor(n.list.size() - 1))
        shrinkZones(n, n.dataZones);
    n.rebuildRuns();
    return got > 0 || want == 0 ? 0 : -28;
}

// Keeps the first keep data zones and frees the others, leaving ino.size to the caller. For
// extents of 4, 6 and 5 zones with keep = 7, the first stays, the second is cut to 3 and the third
// is freed. With keep = 0 just the inode's entry remains.
void Volume::Impl::shrinkZones(Node &n, uint64_t keep)
{
    uint64_t acc = 0;
    size_t cut = n.list.size();
    for (size_t i = 1; i < n.list.size(); i++) {
        if (isDescriptor(i))
            continue;
        Extent &e = n.list[i];
        if (acc >= keep) {
            cut = std::min(cut, i);
            setBits(e, false);
        } else if (acc + e.count > keep) {
            uint32_t stay = (uint32_t)(keep - acc);
            setBits({e.zone + stay, e.part, (uint16_t)(e.count - stay)}, false);
            acc += e.count;
            e.count = (uint16_t)stay;
            continue;
        }
        acc += e.count;
    }
    // Continuation blocks past the cut go with the data, and so does one
    // left holding no data.
    auto lastDesc = [&] { return kInodeSlots + (n.segi.size() - 1) * kSegiSlots; };
    bool dropped = false;
    // With two blocks and cut = 115, the one at 237 lies past the cut and goes. The one at 114
    // would then be the last entry, so it goes too and cut becomes 114.
    while (!n.segi.empty() && (lastDesc() >= cut || lastDesc() + 1 == std::min(cut, n.list.size()))) {
        size_t at = lastDesc();
        setBits(n.list[at], false);
        cut = std::min(cut, at);
        n.segi.pop_back();
        n.segiDirty.pop_back();
        dropped = true;
    }
    n.list.resize(cut);
    // The chain has to end at the block that is now last. Without one, last names the inode again,
    // as in a fresh file.
    if (dropped) {
        if (n.segi.empty()) {
            n.ino.next = {};
            n.ino.last = n.list[0];
        } else {
            n.segi.back().next = {};
            n.segiDirty.back() = true;
            n.ino.last = n.list[lastDesc()];
        }
    }
    n.rebuildRuns();
}

// Creates an inode in memory and queues its blocks, but gives it no name; that is left to the
// caller. A folder also gets a data zone with its two first records, a file gets none until it is
// written.
int Volume::Impl::newInode(Node &parent, bool folder, uint16_t mode, const InodeRef &parentRef, Node *&out)
{
    Extent e, d{};
    if (folder) {
        uint16_t p = folderPart(parent);
        if (search(p, 0, 2, 1, e) < 0 || search(e.part, e.zone, 1, 1, d) < 0)
            return -28;
    } else if (search(parent.ref.part, parent.ref.zone, 2, 1, e) < 0) {
        return -28;
    }
    auto n = std::make_unique<Node>();
    n->ref = {e.zone, e.part};
    Inode &ino = n->ino;
    ino.magic = kInodeMagic;
    ino.self = ino.last = e;
    // The type bits come from folder alone; those in mode are dropped.
    ino.mode = (uint16_t)((mode & ~kModeType) | (folder ? kModeDir : kModeFile));
    ino.attr = folder ? kAttrDirNew : kAttrClosed;
    ino.uid = ino.gid = 0xFFFF;
    nowTime(ino.atime);
    std::memcpy(ino.ctime, ino.atime, 8);
    std::memcpy(ino.mtime, ino.atime, 8);
    ino.partHint = e.part;
    n->list.push_back(e);
    uint8_t block[kBlock] = {};
    if (folder) {
        n->list.push_back(d);
        ino.size = kDirSector;
        DirRecord dot{e.zone, (uint8_t)e.part, 1, (uint16_t)(12 | kModeDir)};
        DirRecord dotdot{parentRef.zone, (uint8_t)parentRef.part, 2, (uint16_t)(500 | kModeDir)};
        std::memcpy(block, &dot, 8);
        block[8] = '.';
        std::memcpy(block + 12, &dotdot, 8);
        block[20] = block[21] = '.';
        putBlock(d.part, d.zone * spz, block, PRIO_NEW);
    } else {
        block[3] = 0x04;  // one empty attribute record over the KiB
        // The record fills the second KiB of the inode's zone, which is there because a zone has
        // at least 2048 bytes.
        putBlock(e.part, e.zone * spz + 2, block, PRIO_NEW);
    }
    n->rebuildRuns();
    n->segiDirty.clear();
    // Queued before storeNode for its priority alone: putBlock keeps the lower value, so the inode
    // stays PRIO_NEW when storeNode queues the finished block as PRIO_INODE.
    putBlock(e.part, e.zone * spz, &ino, PRIO_NEW);
    storeNode(*n);
    out = n.get();
    nodes[key(e.part, e.zone)] = std::move(n);
    return 0;
}

namespace {

// Locates the run holding file zone z.
size_t runAt(const Node &n, uint64_t z)
{
    // Finds the first run that starts after z and steps back one. With runs at 0, 4 and 10, zone 7
    // gives index 1. z must lie below dataZones, and an empty run list would wrap the result.
    auto it = std::upper_bound(n.runs.begin(), n.runs.end(), z,
                               [](uint64_t v, const Run &r) { return v < r.fileZone; });
    return (size_t)(it - n.runs.begin()) - 1;
}

}  // namespace

// Bytes [offset, offset+size) of the file's zones, which must exist. Whole
// sectors of a run move in one call; a partial head or tail sector goes
// through a copy.
static int transfer(Volume::Impl &v, Node &n, uint64_t offset, uint8_t *buf, uint64_t size, bool write)
{
    uint64_t zs = v.zs;
    uint8_t tmp[512];
    while (size > 0) {
        size_t ri = runAt(n, offset / zs);
        const Run &r = n.runs[ri];
        uint64_t inRun = offset - r.fileZone * zs;
        uint64_t len = std::min<uint64_t>(size, (uint64_t)r.e.count * zs - inRun);
        uint64_t pos = (uint64_t)r.e.zone * zs + inRun;  // bytes within the part
        uint64_t left = len;
        uint8_t *p = buf;
        while (left > 0) {
            uint32_t sector = (uint32_t)(pos / 512), head = (uint32_t)(pos % 512);
            int rc;
            // Take pos 700 and 1500 bytes: the head copies 324 bytes up to 1024, the next call
            // moves two whole sectors, and the last 152 bytes go through tmp. A partial write
            // reads the sector first so that its other bytes survive.
            if (head != 0 || left < 512) {
                uint32_t k = (uint32_t)std::min<uint64_t>(512 - head, left);
                if ((rc = v.readRaw(r.e.part, sector, 1, tmp)) < 0)
                    return rc;
                if (write) {
                    std::memcpy(tmp + head, p, k);
                    rc = v.writeData(r.e.part, sector, 1, tmp);
                } else {
                    std::memcpy(p, tmp + head, k);
                }
                if (rc < 0)
                    return rc;
                p += k, pos += k, left -= k;
                continue;
            }
            uint32_t count = (uint32_t)(left / 512);
            rc = write ? v.writeData(r.e.part, sector, count, p) : v.readRaw(r.e.part, sector, count, p);
            if (rc < 0)
                return rc;
            p += (uint64_t)count * 512, pos += (uint64_t)count * 512, left -= (uint64_t)count * 512;
        }
        buf += len, offset += len, size -= len;
    }
    return 0;
}

// Clips the request at the file size and returns the bytes read, 0 at or past the end.
int Volume::Impl::readBytes(Node &n, uint64_t offset, void *buf, uint32_t size)
{
    if (offset >= n.ino.size)
        return 0;
    uint64_t len = std::min<uint64_t>(size, n.ino.size - offset);
    int r = transfer(*this, n, offset, static_cast<uint8_t *>(buf), len, false);
    return r < 0 ? -5 : (int)len;
}

// Writes the bytes in place at once and queues the inode for a later commit. When space runs short
// it writes what fits and returns that smaller count, or -28 if not even the first byte fits.
int Volume::Impl::writeBytes(Node &n, uint64_t offset, const void *buf, uint32_t size)
{
    if (size == 0)
        return 0;
    uint64_t end = offset + size;
    uint64_t needZones = (end + zs - 1) / zs;
    if (needZones > n.dataZones) {
        uint64_t want = needZones - n.dataZones;
        uint32_t got;
        // The result can be ignored because the capacity computed next shows what was gained.
        growZones(n, (uint32_t)std::min<uint64_t>(want, 0xFFFFFFFFu), got);
    }
    uint64_t capacity = n.dataZones * zs;
    if (capacity <= offset)
        return -28;
    uint64_t len = std::min(end, capacity) - offset;
    // A gap past the old end reads as zeros.
    static const uint8_t zeros[65536] = {};
    // Zones just taken may still hold old bytes, so the gap is really written. With size 1000 and
    // offset 5000, 4000 zero bytes go out first.
    for (uint64_t at = n.ino.size; at < offset;) {
        uint64_t k = std::min<uint64_t>(sizeof zeros, offset - at);
        if (transfer(*this, n, at, const_cast<uint8_t *>(zeros), k, true) < 0)
            return -5;
        at += k;
    }
    if (transfer(*this, n, offset, static_cast<uint8_t *>(const_cast<void *>(buf)), len, true) < 0)
        return -5;
    // The inode's counts still date from the last storeNode, so a difference reveals new zones or
    // extents. Overwriting inside the file changes none of them and leaves the inode, including
    // mtime, alone.
    if (offset + len > n.ino.size || n.list.size() != n.ino.entries || n.dataZones + 1 + n.segi.size() != n.ino.zones) {
        n.ino.size = std::max<uint64_t>(n.ino.size, offset + len);
        nowTime(n.ino.mtime);
        storeNode(n);
    }
    return (int)len;
}

}  // namespace sim::hdd::pfs
