// Files on a mounted card: open with creation and truncation, read, write
// with the chain growing cluster by cluster, lseek, close.
#include <cstring>

#include "iop/vmc_fs/device_ops.h"

namespace vmc {

namespace {

// The state behind one open file, kept in privdata from openFile to closeFile. It has its own copy
// of the directory entry, which writeFile updates and writes back to the card.
struct OpenFile {
    int unit;
    // The unit's generation at the time of opening. A mount or unmount raises the unit's number,
    // and the file is then refused.
    uint32_t generation;
    int flags;
    Entry entry;
    uint32_t page;  // of the entry
    // Stays between 0 and the file's length: lseekFile refuses anything beyond, and reads and
    // writes move it by what they transferred.
    uint32_t pos;
    // The cluster under the last position used: index in the chain, relative number.
    bool cursorValid;
    // Both fields count for something only while cursorValid is set. The cluster number is
    // relative to allocOffset.
    uint32_t cursorIndex;
    uint32_t cursorCluster;
    // The last cluster a part was read from or written to, as the card holds it,
    // so that requests smaller than a cluster do not read it again.
    uint32_t cached;
    uint8_t cache[kClusterSize];
};

// Used in place of unitOf by the operations on an open file: besides a mounted image it asks for
// the very mount the file was opened on.
int fileOf(iop_file_t *f, OpenFile *&o, Unit *&u)
{
    o = static_cast<OpenFile *>(f->privdata);
    if (!deviceReady || !o) return R_FAIL;
    u = &units[o->unit];
    if (u->fd < 0 || u->generation != o->generation) return R_NO_IMAGE;
    return 0;
}

// Moves the cursor to cluster index idx of the file's chain.
int seekCluster(Unit &u, OpenFile &o, uint32_t idx)
{
    // Chains link forward only, so going back means starting again at the first cluster. From
    // index 5, reaching 7 takes two steps, while reaching 3 starts over and takes three.
    if (!o.cursorValid || idx < o.cursorIndex) {
        if (!validCluster(u, o.entry.cluster())) return R_UNFORMATTED;
        o.cursorIndex = 0;
        o.cursorCluster = o.entry.cluster();
        o.cursorValid = true;
    }
    while (o.cursorIndex < idx) {
        uint32_t next;
        // The chain ending before idx is an error here, since callers ask for clusters that the
        // file's length says it has.
        if (nextCluster(u, o.cursorCluster, next) != 1) return R_UNFORMATTED;
        o.cursorCluster = next;
        o.cursorIndex++;
    }
    return 0;
}

// From the cursor's cluster: how many clusters lie one after the other on
// the card, at most max. The cursor ends on the last of them.
int contiguousRun(Unit &u, OpenFile &o, uint32_t max, uint32_t &run)
{
    run = 1;
    // Links 10, 11, 12, 20 starting at 10 give a run of 3 and leave the cursor on 12. Callers
    // therefore note the first cluster before the call.
    uint32_t start = o.cursorCluster;
    while (run < max) {
        uint32_t next;
        int r = nextCluster(u, o.cursorCluster, next);
        if (r < 0) return r;
        if (r == 0 || next != start + run) break;
        o.cursorCluster = next;
        o.cursorIndex++;
        run++;
    }
    return 0;
}

// Rounds up, in 64 bits so the addition cannot overflow: with 1024-byte clusters, 0 bytes need 0,
// 1024 need 1 and 1025 need 2.
uint32_t clustersFor(uint64_t bytes) { return uint32_t((bytes + kClusterSize - 1) / kClusterSize); }

// Gives the file at least want clusters; *got the clusters it has after.
int growChain(Unit &u, OpenFile &o, uint32_t want, uint32_t &got)
{
    Entry &e = o.entry;
    // The count is derived from the length instead of walking the chain. An entry that has a
    // cluster but a length of zero still owns that one.
    uint32_t have = e.cluster() == NO_CLUSTER ? 0 : clustersFor(e.length());
    if (have == 0 && e.cluster() != NO_CLUSTER) have = 1;
    uint32_t last = 0;
    if (have > 0) {
        if (seekCluster(u, o, have - 1) < 0) return R_UNFORMATTED;
        last = o.cursorCluster;
    }
    while (have < want) {
        uint32_t c;
        int r = allocCluster(u, c);
        // A full card is no failure here: got then stays below want, and writeFile shortens the
        // write to match.
        if (r == R_NO_SPACE) break;
        if (r < 0) return r;
        // The first cluster of an empty file is recorded in the entry, later ones in the link of
        // the cluster before. The entry changes in memory here and is written out by writeFile.
        if (have == 0)
            e.setCluster(c);
        else if (fatSet(u, last, FAT_USED | c) < 0)
            return R_UNFORMATTED;
        last = c;
        have++;
    }
    got = have;
    return 0;
}

int openFile(iop_file_t *f, const char *name, int flags, int)
{
    Unit *u;
    int r = unitOf(f, u);
    if (r < 0) return r;
    Folder parent;
    char leaf[kNameSize + 1];
    r = lookupParent(*u, name, parent, leaf);
    if (r < 0) return r;
    if (std::strcmp(leaf, ".") == 0 || std::strcmp(leaf, "..") == 0) return R_FAIL;
    Found found;
    int where = findInFolder(*u, parent, leaf, found);
    if (where < 0) return where;
    // Truncation needs write access; FIO_O_TRUNC on a file opened for reading alone leaves it as
    // it is.
    bool writing = (flags & FIO_O_WRONLY) != 0;
    Entry e;
    uint32_t page;
    if (where == 1) {
        e = found.entry;
        page = found.page;
        if (!e.isFile()) return R_FAIL;
        if ((flags & FIO_O_TRUNC) && writing) {
            uint32_t n;
            // The length itself is not used: the walk proves the chain whole before freeChain
            // begins to change it.
            if (chainLength(*u, e.cluster(), n) < 0) return R_UNFORMATTED;
            // Unlike a removal, this leaves no links behind, so the old contents cannot be brought
            // back by undelete.
            if (freeChain(*u, e.cluster()) < 0) return finish(*u, R_UNFORMATTED);
            e.setCluster(NO_CLUSTER);
            e.setLength(0);
            timeNow(e.created());
            std::memcpy(e.modified(), e.created(), 8);
            if (fatFlush(*u) < 0 || writePage(*u, page, &e) < 0) return R_UNFORMATTED;
        }
    } else {
        if (!(flags & FIO_O_CREAT)) return R_FAIL;
        // A removed entry of the name gives its slot: the folder keeps one entry per name.
        std::memset(&e, 0, sizeof e);
        e.setMode(MODE_NEW_FILE);
        // A new file owns no cluster until its first write.
        e.setCluster(NO_CLUSTER);
        timeNow(e.created());
        std::memcpy(e.modified(), e.created(), 8);
        std::memcpy(e.name(), leaf, std::strlen(leaf));
        uint32_t index;
        r = addEntry(*u, parent, where == 2 ? &found : nullptr, e, page, index);
        if (r < 0) return finish(*u, r);
    }
    OpenFile *o = static_cast<OpenFile *>(allocMemory(sizeof(OpenFile)));
    if (!o) return R_FAIL;
    o->unit = f->unit;
    o->generation = u->generation;
    o->flags = flags;
    o->entry = e;
    o->page = page;
    o->pos = 0;
    o->cursorValid = false;
    o->cursorIndex = 0;
    o->cursorCluster = 0;
    // NO_CLUSTER marks the cache as empty, since no real cluster bears that number.
    o->cached = NO_CLUSTER;
    f->privdata = o;
    return finish(*u, 0);
}

// Nothing is left to write here: writeFile sends data, table and entry to the card before it
// returns.
int closeFile(iop_file_t *f)
{
    freeMemory(f->privdata);
    f->privdata = nullptr;
    return 0;
}

int readFile(iop_file_t *f, void *buf, int size)
{
    OpenFile *o;
    Unit *u;
    int r = fileOf(f, o, u);
    if (r < 0) return r;
    if (!(o->flags & FIO_O_RDONLY) || size < 0) return R_FAIL;
    uint32_t len = o->entry.length();
    if (o->pos >= len || size == 0) return 0;
    // Reads are cut at the end of the file. The position is below len here, so the subtraction
    // cannot wrap.
    uint32_t n = len - o->pos < uint32_t(size) ? len - o->pos : uint32_t(size);
    uint8_t *out = static_cast<uint8_t *>(buf);
    uint32_t done = 0;
    while (done < n) {
        uint32_t p = o->pos + done, off = p % kClusterSize;
        if (seekCluster(*u, *o, p / kClusterSize) < 0) return R_UNFORMATTED;
        uint32_t first = u->allocOffset + o->cursorCluster;
        // Whole clusters go straight to the caller's buffer, up to kRunClusters at a time; partial
        // ones pass through the cache. With 1024-byte clusters, 3000 bytes from position 1000 are
        // 24 from the cache, two clusters direct (in one read if adjacent), then 928 from the
        // cache.
        if (off == 0 && n - done >= kClusterSize) {
            uint32_t run, max = (n - done) / kClusterSize;
            if (contiguousRun(*u, *o, max < kRunClusters ? max : kRunClusters, run) < 0 ||
                readClusters(*u, first, run, out + done) < 0)
                return R_UNFORMATTED;
            done += run * kClusterSize;
            continue;
        }
        if (o->cached != o->cursorCluster) {
            // Cleared before the read, so that a failed one does not leave the cache labelled with
            // a cluster it does not hold.
            o->cached = NO_CLUSTER;
            if (readClusters(*u, first, 1, o->cache) < 0) return R_UNFORMATTED;
            o->cached = o->cursorCluster;
        }
        uint32_t take = kClusterSize - off < n - done ? kClusterSize - off : n - done;
        std::memcpy(out + done, o->cache + off, take);
        done += take;
    }
    // Moved once everything has been read; an error on the way leaves the position where it was.
    o->pos += n;
    return int(n);
}

int writeFile(iop_file_t *f, void *buf, int size)
{
    OpenFile *o;
    Unit *u;
    int r = fileOf(f, o, u);
    if (r < 0) return r;
    if (!(o->flags & FIO_O_WRONLY) || size < 0) return R_FAIL;
    Entry &e = o->entry;
    uint32_t oldLen = e.length();
    if (o->flags & FIO_O_APPEND) o->pos = oldLen;
    uint64_t end = uint64_t(o->pos) + uint32_t(size);
    // Keeps lengths and positions within a signed int, which is how lseekFile returns them.
    if (end > 0x7FFFFFFF) end = 0x7FFFFFFF;
    uint32_t n = uint32_t(end - o->pos);
    uint32_t have;
    if (growChain(*u, *o, clustersFor(end), have) < 0) return finish(*u, R_UNFORMATTED);
    // The card ran full: the write is cut to the clusters obtained. With 3 clusters of 1024 bytes
    // and a position of 2000, 1072 bytes still fit.
    if (uint64_t(have) * kClusterSize < end) n = uint32_t(uint64_t(have) * kClusterSize - o->pos);
    const uint8_t *in = static_cast<const uint8_t *>(buf);
    uint32_t done = 0;
    while (done < n) {
        uint32_t p = o->pos + done, off = p % kClusterSize;
        if (seekCluster(*u, *o, p / kClusterSize) < 0) return finish(*u, R_UNFORMATTED);
        uint32_t first = u->allocOffset + o->cursorCluster;
        if (off == 0 && n - done >= kClusterSize) {
            uint32_t run, max = (n - done) / kClusterSize;
            uint32_t startRel = o->cursorCluster;
            if (contiguousRun(*u, *o, max < kRunClusters ? max : kRunClusters, run) < 0 ||
                writeClusters(*u, first, run, in + done) < 0)
                return finish(*u, R_UNFORMATTED);
            // The run was written past the cache, so a cached cluster inside it now holds old
            // bytes and is dropped.
            if (o->cached != NO_CLUSTER && o->cached >= startRel && o->cached < startRel + run) o->cached = NO_CLUSTER;
            done += run * kClusterSize;
            continue;
        }
        uint32_t take = kClusterSize - off < n - done ? kClusterSize - off : n - done;
        // Only bytes of the file that the write leaves alone are read back.
        uint32_t clusterStart = p - off;
        // With a length of 1500 and 1024-byte clusters, writing 476 bytes at 1024 replaces all the
        // file has there and needs no read; writing 100 would leave 376 bytes that must be kept.
        bool keepsData = clusterStart < oldLen && (off > 0 || (p + take < oldLen));
        if (o->cached != o->cursorCluster) {
            o->cached = NO_CLUSTER;
            if (keepsData) {
                if (readClusters(*u, first, 1, o->cache) < 0) return finish(*u, R_UNFORMATTED);
            } else {
                std::memset(o->cache, 0, kClusterSize);
            }
        }
        std::memcpy(o->cache + off, in + done, take);
        // The cluster goes to the card at once, so the cache holds no unwritten data.
        if (writeClusters(*u, first, 1, o->cache) < 0) return finish(*u, R_UNFORMATTED);
        o->cached = o->cursorCluster;
        done += take;
    }
    o->pos += n;
    // A write inside the file never shortens it.
    if (o->pos > oldLen) e.setLength(o->pos);
    timeNow(e.modified());
    // Data is on the card by now; the table follows and the entry comes last, so a new length is
    // not recorded before the chain that carries it.
    if (fatFlush(*u) < 0 || writePage(*u, o->page, &e) < 0) return R_UNFORMATTED;
    // A write that found room for part of the data returns that smaller count; R_NO_SPACE is for
    // when nothing fitted.
    if (n == 0 && size > 0) return R_NO_SPACE;
    return int(n);
}

// Changes the position alone. The chain is walked at the next read or write, when seekCluster
// brings the cursor along.
int lseekFile(iop_file_t *f, int offset, int whence)
{
    OpenFile *o;
    Unit *u;
    int r = fileOf(f, o, u);
    if (r < 0) return r;
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = o->pos; break;
    case 2: base = o->entry.length(); break;
    default: return R_FAIL;
    }
    int64_t at = base + offset;
    // The end itself is allowed, for appending, but nothing past it, so a write cannot leave a
    // gap. The 64-bit sum keeps a large offset from wrapping.
    if (at < 0 || at > int64_t(o->entry.length())) return R_FAIL;
    o->pos = uint32_t(at);
    return int(at);
}

}  // namespace

// Called by makeOps, which sets up the rest of the table.
void installFileOps(iop_device_ops_t &ops)
{
    ops.open = openFile;
    ops.close = closeFile;
    ops.read = readFile;
    ops.write = writeFile;
    ops.lseek = lseekFile;
}

}  // namespace vmc
