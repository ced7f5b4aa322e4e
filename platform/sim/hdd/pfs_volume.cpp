// Mounting a PFS volume, paths inside it, and the operations on its files
// and folders. Each operation ends in one journal commit.
#include "hdd/pfs_volume.h"

#include <algorithm>
#include <cstring>

#include "hdd/pfs_impl.h"

namespace sim::hdd::pfs {

namespace {

// Limit on the whole path string, apart from kMaxName for one part of it. A path of 1024 bytes
// passes, and one of 1025 gives -91.
constexpr size_t kMaxPath = 1024;
// Checked as an operation ends and not while it runs, so the cache may grow past this in between
// and Node pointers stay usable until finish or finishRead.
constexpr size_t kNodeCache = 512;

// Turns a path into its names: "/a//./b" gives {"a", "b"}, while "" and "/" give an empty list,
// which resolve takes as the root. After an error, out may hold the names read so far.
int splitPath(const std::string &path, std::vector<std::string> &out)
{
    out.clear();
    if (path.size() > kMaxPath)
        return -91;
    size_t i = 0;
    // The bound is <= because i may equal the length after a trailing '/': "a/" gives "a", then an
    // empty part at i = 2 that is skipped, and i = 3 ends the loop.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        std::string part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return -22;
        if (part.size() > kMaxName)
            return -91;
        // A std::string can carry a zero byte inside it, so such a name is refused here rather
        // than taken as a longer one.
        if (part.find('\0') != std::string::npos)
            return -22;
        out.push_back(part);
    }
    return 0;
}

void fillStat(const Node &n, Stat &st)
{
    st.mode = n.ino.mode;
    st.attr = n.ino.attr;
    st.uid = n.ino.uid;
    st.gid = n.ino.gid;
    std::memcpy(st.atime, n.ino.atime, 8);
    std::memcpy(st.ctime, n.ino.ctime, 8);
    std::memcpy(st.mtime, n.ino.mtime, 8);
    st.size = n.ino.size;
    st.inode = n.ref;
}

}  // namespace

Volume::Volume() : impl_(std::make_unique<Impl>()) {}
// Defined here and not in the header because unique_ptr needs the complete Impl to delete it.
Volume::~Volume() = default;

uint32_t Volume::zoneSize() const { return impl_->zs; }
uint64_t Volume::freeZones() const { return impl_->totalFree(); }
bool Volume::readOnly() const { return impl_->readOnly; }

// The volume is built in v and handed over at the very end, so any failure leaves out null. The
// order matters: superblock, log replay, bitmaps, root, clearing the log, then joining new
// sub-partitions.
int Volume::mount(const std::vector<PartRange> &parts, bool readOnly, std::unique_ptr<Volume> &out)
{
    out.reset();
    // At most 65 parts: the main one and 64 sub-partitions. The main part must reach past both
    // superblock sectors, kSuperSector and the one after it.
    if (parts.empty() || parts.size() > 65 || parts[0].length < kSuperSector + 2)
        return -22;
    Superblock sb;
    if (diskRead(parts[0].start + kSuperSector, 1, &sb) < 0)
        return -5;
    static const Superblock blank{};
    // An all-zero sector means there is no file system (-22), which callers can tell from a
    // damaged one (-5).
    if (std::memcmp(&sb, &blank, sizeof sb) == 0)
        return -22;  // never formatted
    // The superblock may count fewer sub-partitions than were passed in, since the rest join
    // below, but not more. The subtraction cannot wrap because an empty list was refused above.
    if (sb.magic != kSuperMagic || sb.version > kFormatVersion || !validZoneSize(sb.zoneSize) ||
        sb.subs > parts.size() - 1)
        return -5;

    std::unique_ptr<Volume> v(new Volume());
    Impl &m = *v->impl_;
    m.readOnly = readOnly;
    m.sb = sb;
    m.zs = sb.zoneSize;
    m.spz = sb.zoneSize / 512;
    // Takes just the parts the superblock counts. The others have no bitmap of this file system
    // yet, so loadBitmaps must not meet them here.
    m.parts.assign(parts.begin(), parts.begin() + sb.subs + 1);
    m.zones.clear();
    // The division drops sectors at the end of a part that do not fill a zone: with 16 sectors per
    // zone, 100 sectors give 6 zones.
    for (const PartRange &p : m.parts)
        m.zones.push_back(p.length / m.spz);
    // The smallest usable log is 4 sectors: 2 for the header and 2 for one copied block.
    uint32_t logSectors = (uint32_t)sb.log.count * m.spz;
    if (sb.log.part != 0 || !m.checkExtent(sb.log) || logSectors < 4 || sb.root.count != 1 || !m.checkExtent(sb.root))
        return -5;

    // The journal: a whole pending log is replayed (or, read-only, laid
    // over the reads); a broken one refuses the mount with nothing written.
    uint32_t logAt = sb.log.zone * m.spz;
    LogHeader h;
    if (m.readRaw(0, logAt, 2, &h) < 0)
        return -5;
    // A wrong magic or checksum counts as no pending log: nothing is replayed, and a writable
    // mount puts an empty header in its place.
    bool valid = h.magic == kLogMagic && h.checksum == logSum(h);
    bool rewrite = !valid;
    if (valid && h.count > 0) {
        if (h.count > kLogEntries)
            return -5;
        // All entries are checked before the first one is written, so a bad entry leaves the disk
        // as it was. An offset below 2 would point into the header, and with a 16-sector log the
        // last valid offset is 14.
        for (uint32_t i = 0; i < h.count; i++) {
            const LogEntry &e = h.entries[i];
            uint32_t lowest = e.part == 0 ? kSuperSector : 2;
            if (e.part >= m.parts.size() || e.sector < lowest || !m.inPart(e.part, e.sector, 2) || e.offset < 2 ||
                (uint32_t)e.offset + 2 > logSectors)
                return -5;
        }
        std::vector<uint8_t> copies((size_t)logSectors * 512);
        if (m.readRaw(0, logAt, logSectors, copies.data()) < 0)
            return -5;
        for (uint32_t i = 0; i < h.count; i++) {
            const LogEntry &e = h.entries[i];
            const uint8_t *src = copies.data() + (size_t)e.offset * 512;
            if (readOnly) {
                for (uint32_t s = 0; s < 2; s++)
                    std::memcpy(m.overlay[Impl::key(e.part, e.sector + s)].data(), src + s * 512, 512);
            } else if (diskWrite(m.parts[e.part].start + e.sector, 2, src) < 0) {
                // The log header is still in place here, so the next mount can replay from the
                // start. Copying the same blocks twice gives the same result.
                return -5;
            }
        }
        rewrite = !readOnly;
    }
    // Must follow the replay, because the log may hold newer copies of the bitmap blocks.
    if (m.loadBitmaps() < 0)
        return -5;
    Node *root;
    if (m.loadNode({sb.root.zone, sb.root.part}, root) < 0 || !root->isDir())
        return -5;
    // The log is cleared after the bitmaps and root have loaded, so a mount that fails on them
    // leaves the log's header as it was.
    if (!readOnly && rewrite) {
        LogHeader clean{};
        clean.magic = kLogMagic;
        if (diskWrite(m.parts[0].start + logAt, 2, &clean) < 0)
            return -5;
    }

    // More sub-partitions than the file system knows: they join it.
    if (!readOnly && parts.size() - 1 > sb.subs) {
        for (size_t p = sb.subs + 1; p < parts.size(); p++) {
            uint32_t z = parts[p].length / m.spz;
            uint32_t reserved = 1 + bitmapZones(z, m.zs);
            if (reserved >= z || writeFreshBitmap(parts[p], m.spz, z, reserved) < 0)
                return -5;
        }
        // The count goes up after the new bitmaps are on the disk. A power cut before this leaves
        // the old count, and the next writable mount given the same parts does the join again.
        m.sb.subs = (uint32_t)parts.size() - 1;
        if (diskWrite(parts[0].start + kSuperSector, 1, &m.sb) < 0 ||
            diskWrite(parts[0].start + kSuperSector + 1, 1, &m.sb) < 0)
            return -5;
        m.parts = parts;
        if (m.loadBitmaps() < 0)
            return -5;
    }
    out = std::move(v);
    return 0;
}

// Ends a changing operation: a negative r undoes its changes, while 0 or a positive byte count
// commits them, and a failed commit replaces that result. Node pointers must not be used
// afterwards, since the cache may be emptied here.
int Volume::Impl::finish(int r)
{
    if (r < 0) {
        rollback();
    } else {
        int c = commit();
        if (c < 0)
            r = c;
    }
    if (nodes.size() > kNodeCache)
        nodes.clear();
    return broken ? -5 : r;
}

// The ending for operations that change nothing, so there is no commit or rollback. It still
// answers -5 if the volume is broken by now.
int Volume::Impl::finishRead(int r)
{
    if (nodes.size() > kNodeCache)
        nodes.clear();
    return broken ? -5 : r;
}

// Walks from the root, one name at a time. The chain receives the folders passed through but not
// the node found: "/a/b" gives the root and a, with b in out.
int Volume::Impl::resolve(const std::string &path, Node *&out, std::vector<InodeRef> *chain)
{
    if (broken)
        return -5;
    std::vector<std::string> names;
    int r = splitPath(path, names);
    if (r < 0)
        return r;
    Node *n;
    if ((r = loadNode({sb.root.zone, sb.root.part}, n)) < 0)
        return r;
    for (const std::string &name : names) {
        if (chain)
            chain->push_back(n->ref);
        if (!n->isDir())
            return -20;
        InodeRef ref;
        if ((r = findName(*n, name, ref)) < 0)
            return r;
        if ((r = loadNode(ref, n)) < 0)
            return r;
    }
    out = n;
    return 0;
}

// Splits off the last name and resolves the rest: "/a/b/c" gives leaf "c" and parent b. For "/c"
// the rest is empty, which resolves to the root.
int Volume::Impl::resolveParent(const std::string &path, Node *&parent, std::string &leaf, std::vector<InodeRef> *chain)
{
    std::vector<std::string> names;
    int r = splitPath(path, names);
    if (r < 0)
        return r;
    if (names.empty())
        return -22;  // the root has no name
    leaf = names.back();
    std::string up;
    for (size_t i = 0; i + 1 < names.size(); i++)
        up += "/" + names[i];
    if ((r = resolve(up, parent, chain)) < 0)
        return r;
    // resolve leaves its final node out of the chain, so the parent is added to make it hold all
    // the folders above the leaf.
    if (chain)
        chain->push_back(parent->ref);
    return parent->isDir() ? 0 : -20;
}

int Volume::lookup(const std::string &path, Stat &out)
{
    Node *n;
    int r = impl_->resolve(path, n);
    if (r == 0)
        fillStat(*n, out);
    return impl_->finishRead(r);
}

int Volume::list(const std::string &path, std::vector<DirEntry> &out)
{
    Node *n;
    int r = impl_->resolve(path, n);
    if (r == 0)
        r = n->isDir() ? impl_->listFolder(*n, out) : -20;
    return impl_->finishRead(r);
}

int Volume::stat(const InodeRef &ref, Stat &out)
{
    // Access by inode does not pass through resolve, which makes this test for path lookups.
    if (impl_->broken)
        return -5;
    Node *n;
    int r = impl_->loadNode(ref, n);
    if (r == 0)
        fillStat(*n, out);
    return impl_->finishRead(r);
}

int Volume::read(const InodeRef &file, uint64_t offset, void *buf, uint32_t size)
{
    if (impl_->broken)
        return -5;
    Node *n;
    int r = impl_->loadNode(file, n);
    // The size is capped so that the count fits a positive int, as negative results are errors.
    if (r == 0)
        r = n->isDir() ? -21 : !n->isFile() ? -22 : impl_->readBytes(*n, offset, buf, std::min<uint32_t>(size, 0x7FFFFFFF));
    return impl_->finishRead(r);
}

namespace {

// The node of a file to change: -21 for a folder, -22 for another kind.
int writableFile(Volume::Impl &m, const InodeRef &file, Node *&n)
{
    int r = m.writable();
    if (r == 0)
        r = m.loadNode(file, n);
    if (r == 0 && !n->isFile())
        r = n->isDir() ? -21 : -22;
    return r;
}

}  // namespace

int Volume::write(const InodeRef &file, uint64_t offset, const void *buf, uint32_t size)
{
    Impl &m = *impl_;
    Node *n = nullptr;
    int r = writableFile(m, file, n);
    // Catches a 64-bit wrap: an offset of 2^64 - 1 with size 2 adds up to 1, which is below the
    // offset.
    if (r == 0 && offset + size < offset)
        r = -22;
    if (r == 0)
        r = m.writeBytes(*n, offset, buf, std::min<uint32_t>(size, 0x7FFFFFFF));
    return m.finish(r);
}

int Volume::truncate(const InodeRef &file, uint64_t size)
{
    Impl &m = *impl_;
    Node *n = nullptr;
    int r = writableFile(m, file, n);
    if (r == 0 && size < n->ino.size) {
        // Rounds up to whole zones, so a partly used last zone stays: with 8192-byte zones, 8193
        // bytes keep 2 and 0 bytes keep none.
        m.shrinkZones(*n, (size + m.zs - 1) / m.zs);
        n->ino.size = size;
        nowTime(n->ino.mtime);
        m.storeNode(*n);
    } else if (r == 0 && size > n->ino.size) {
        // Grows the file by writing one zero byte at its new last position. size is above the old
        // size here, so size - 1 cannot wrap.
        uint8_t zero = 0;
        r = m.writeBytes(*n, size - 1, &zero, 1);
        // One byte written means success, and none means the disk is full. The negative result
        // makes finish roll back.
        r = r == 1 ? 0 : r < 0 ? r : -28;
    }
    return m.finish(r);
}

namespace {

// A new file or folder of the path's name in its parent folder.
int addEntry(Volume::Impl &m, const std::string &path, bool folder, uint16_t mode, Node *&n)
{
    int r = m.writable();
    Node *parent = nullptr;
    std::string leaf;
    InodeRef ref;
    if (r == 0)
        r = m.resolveParent(path, parent, leaf);
    if (r == 0)
        r = m.findName(*parent, leaf, ref) == 0 ? -17 : 0;
    if (r == 0)
        r = m.newInode(*parent, folder, mode, parent->ref, n);
    // The entry's type comes from the folder flag and not from the caller's mode: 0x1000 >> 12 is
    // 1 for a folder, 0x2000 >> 12 is 2 for a file. If this fails, the caller's finish undoes the
    // new inode too.
    if (r == 0)
        r = m.addName(*parent, leaf, n->ref, (folder ? kModeDir : kModeFile) >> 12);
    return r;
}

}  // namespace

int Volume::create(const std::string &path, uint16_t mode, Stat &out)
{
    Impl &m = *impl_;
    Node *n = nullptr;
    int r = addEntry(m, path, false, mode, n);
    // Copied before finish, which may empty the node cache that n points into.
    if (r == 0)
        fillStat(*n, out);
    return m.finish(r);
}

int Volume::mkdir(const std::string &path, uint16_t mode)
{
    Impl &m = *impl_;
    Node *n = nullptr;
    return m.finish(addEntry(m, path, true, mode, n));
}

namespace {

// Takes the entry out of its folder and frees every zone the inode owns.
int unlink(Volume::Impl &m, const std::string &path, bool folder)
{
    Node *parent, *n;
    std::string leaf;
    InodeRef ref;
    int r = m.resolveParent(path, parent, leaf);
    if (r == 0)
        r = m.findName(*parent, leaf, ref);
    if (r == 0)
        r = m.loadNode(ref, n);
    if (r < 0)
        return r;
    if (folder) {
        if (!n->isDir())
            return -20;
        std::vector<DirEntry> entries;
        if ((r = m.listFolder(*n, entries)) < 0)
            return r;
        // A folder counts as empty when it lists nothing besides "." and "..".
        for (const DirEntry &e : entries) {
            if (e.name != "." && e.name != "..")
                return -90;
        }
    } else if (n->isDir()) {
        return -21;
    }
    // Nothing has been changed before this call. The name, the zone bits and the inode then go in
    // one commit.
    if ((r = m.removeName(*parent, leaf)) < 0)
        return r;
    for (const Extent &e : n->list)
        m.setBits(e, false);
    // Comes after the loop, which still needs the zone list in n.
    m.dropNode(ref);
    return 0;
}

}  // namespace

int Volume::remove(const std::string &path)
{
    int r = impl_->writable();
    if (r == 0)
        r = unlink(*impl_, path, false);
    return impl_->finish(r);
}

int Volume::rmdir(const std::string &path)
{
    int r = impl_->writable();
    if (r == 0)
        r = unlink(*impl_, path, true);
    return impl_->finish(r);
}

int Volume::rename(const std::string &from, const std::string &to)
{
    Impl &m = *impl_;
    int r = m.writable();
    Node *pf = nullptr, *pt = nullptr, *n = nullptr;
    std::string leafF, leafT;
    InodeRef ref, other;
    std::vector<InodeRef> chain;
    if (r == 0)
        r = m.resolveParent(from, pf, leafF);
    if (r == 0)
        r = m.findName(*pf, leafF, ref);
    if (r == 0)
        r = m.loadNode(ref, n);
    if (r == 0)
        r = m.resolveParent(to, pt, leafT, &chain);
    if (r == 0)
        r = m.findName(*pt, leafT, other) == 0 ? -17 : 0;
    // The chain holds the folders from the root down to the target's parent. Moving "/a" to
    // "/a/b/c" gives root, a, b, and finding a there means the folder would end up inside itself.
    if (r == 0 && n->isDir() && std::find(chain.begin(), chain.end(), ref) != chain.end())
        r = -22;
    bool moved = r == 0 && !(pf->ref == pt->ref);
    // The old name goes before the new one is added. If adding fails, the rollback in finish
    // brings the old name back.
    if (r == 0)
        r = m.removeName(*pf, leafF);
    if (r == 0)
        r = m.addName(*pt, leafT, ref, (uint16_t)(n->ino.mode >> 12));
    // A folder's link to its parent needs rewriting when it changes folders; a rename in place
    // leaves it right.
    if (r == 0 && moved && n->isDir())
        r = m.setParentLink(*n, pt->ref);
    return m.finish(r);
}

int Volume::setStat(const std::string &path, const Stat &st, unsigned mask)
{
    Impl &m = *impl_;
    int r = m.writable();
    Node *n = nullptr;
    if (r == 0)
        r = m.resolve(path, n);
    if (r == 0) {
        Inode &ino = n->ino;
        // The type bits stay as stored, so a caller cannot turn a file into a folder. uid, gid and
        // size in st are ignored.
        if (mask & STAT_MODE)
            ino.mode = (uint16_t)((ino.mode & kModeType) | (st.mode & ~kModeType));
        if (mask & STAT_ATTR)
            ino.attr = st.attr;
        if (mask & STAT_CTIME)
            std::memcpy(ino.ctime, st.ctime, 8);
        if (mask & STAT_ATIME)
            std::memcpy(ino.atime, st.atime, 8);
        if (mask & STAT_MTIME)
            std::memcpy(ino.mtime, st.mtime, 8);
        m.storeNode(*n);
    }
    return m.finish(r);
}

static int setClosed(Volume::Impl &m, const InodeRef &file, bool closed)
{
    int r = m.writable();
    Node *n = nullptr;
    if (r == 0)
        r = m.loadNode(file, n);
    if (r == 0 && !n->isFile())
        r = -22;
    if (r == 0) {
        uint16_t attr = closed ? (uint16_t)(n->ino.attr | kAttrClosed) : (uint16_t)(n->ino.attr & ~kAttrClosed);
        // The inode is stored just when the flag changes, so repeating an open or a close dirties
        // nothing.
        if (attr != n->ino.attr) {
            n->ino.attr = attr;
            m.storeNode(*n);
        }
    }
    return m.finish(r);
}

// The cleared flag is committed before this returns, so a power cut during the writing leaves the
// file marked as not closed.
int Volume::openForWrite(const InodeRef &file) { return setClosed(*impl_, file, false); }
int Volume::closeAfterWrite(const InodeRef &file) { return setClosed(*impl_, file, true); }

// Nothing can be waiting, since finish has already committed each change; this reports whether the
// volume still works.
int Volume::sync() { return impl_->broken ? -5 : 0; }

}  // namespace sim::hdd::pfs
