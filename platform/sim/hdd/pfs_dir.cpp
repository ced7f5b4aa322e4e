// Folder records: 512-byte sectors of records that cover each sector
// exactly. Every record is checked before it is used.
#include <cstring>
#include <functional>

#include "hdd/pfs_impl.h"

namespace sim::hdd::pfs {

namespace {

// Bounds the memory that a size read from the disk can claim, and keeps the size within the 32
// bits readBytes is given.
constexpr uint64_t kMaxFolderBytes = 64u << 20;

struct Rec {
    uint32_t offset;  // in the folder's bytes
    DirRecord h;
    std::string name;
    // The low 12 bits hold the length, the top 4 the type: length 512 with type 2 is stored as
    // 0x2200.
    uint32_t len() const { return h.lenType & 0x0FFF; }
};

// Calls fn for each record in order until it returns true; -5 on a broken
// record, 1 when fn stopped the walk, else 0.
int walk(const std::vector<uint8_t> &buf, const std::function<bool(const Rec &, const Rec *prev)> &fn)
{
    for (uint32_t s = 0; s + kDirSector <= buf.size(); s += kDirSector) {
        // Starts afresh in each sector, as records never cross sectors and so may only be joined
        // within one.
        Rec prev{};
        bool havePrev = false;
        for (uint32_t o = 0; o < kDirSector;) {
            // Lengths are multiples of 4, so a record could start at 508, where its 8-byte header
            // would run past the sector.
            if (o + sizeof(DirRecord) > kDirSector)
                return -5;
            Rec r;
            r.offset = s + o;
            std::memcpy(&r.h, buf.data() + s + o, sizeof r.h);
            uint32_t len = r.len();
            // A zero length would keep the loop on the spot for ever; the other tests keep the
            // record inside its sector and its name inside the record.
            if (len == 0 || len % 4 != 0 || o + len > kDirSector || len < recordMin(r.h.nameLen))
                return -5;
            // Zone 0 marks a free record, whose name is neither read nor checked.
            if (r.h.zone != 0) {
                r.name.assign((const char *)buf.data() + s + o + 8, r.h.nameLen);
                if (r.name.empty() || r.name.find('/') != std::string::npos || r.name.find('\0') != std::string::npos)
                    return -5;
            }
            if (fn(r, havePrev ? &prev : nullptr))
                return 1;
            prev = r;
            havePrev = true;
            o += len;
        }
    }
    return 0;
}

// Clears all len bytes first, so nothing of an earlier record stays behind the new name. The
// caller must have made sure that the name fits len and that len fits 12 bits.
void putRecord(uint8_t *sector, uint32_t at, const InodeRef &ref, const std::string &name, uint32_t len, uint16_t type)
{
    DirRecord h{ref.zone, (uint8_t)ref.part, (uint8_t)name.size(), (uint16_t)(len | (uint16_t)(type << 12))};
    std::memset(sector + at, 0, len);
    std::memcpy(sector + at, &h, sizeof h);
    std::memcpy(sector + at + 8, name.data(), name.size());
}

// Changes the length alone; the type in the top 4 bits stays.
void setLength(uint8_t *sector, uint32_t at, uint32_t len)
{
    uint16_t lt;
    std::memcpy(&lt, sector + at + 6, 2);
    lt = (uint16_t)((lt & 0xF000) | len);
    std::memcpy(sector + at + 6, &lt, 2);
}

}  // namespace

// Reads the whole folder into memory for walk. A read that comes back short is an error (-5), so
// callers never work on part of a folder.
int Volume::Impl::readFolder(Node &dir, std::vector<uint8_t> &out)
{
    if (!dir.isDir())
        return -20;
    if (dir.ino.size > kMaxFolderBytes)
        return -5;
    out.resize(dir.ino.size);
    int r = readBytes(dir, 0, out.data(), (uint32_t)out.size());
    return r < 0 ? r : (uint32_t)r == out.size() ? 0 : -5;
}

// The clock is read once, so all three times are equal.
void Volume::Impl::touch(Node &n)
{
    nowTime(n.ino.atime);
    std::memcpy(n.ino.ctime, n.ino.atime, 8);
    std::memcpy(n.ino.mtime, n.ino.atime, 8);
}

// Writes one folder sector through its 1 KiB block, the unit putBlock takes. The offset must be a
// multiple of 512 inside zones the folder already has.
void Volume::Impl::writeDirSector(Node &dir, uint64_t offset, const uint8_t *sector512)
{
    uint64_t z = offset / zs;
    size_t ri = 0;
    // Finds the last run that starts at or before the zone, which relies on runs being in file
    // order.
    while (ri + 1 < dir.runs.size() && dir.runs[ri + 1].fileZone <= z)
        ri++;
    const Run &r = dir.runs[ri];
    // With 8192-byte zones and a run at zone 100 that holds the file from zone 2, offset 17920
    // gives sector 1603; its block starts at 1602 and the new bytes go in the second half.
    uint32_t sector = (uint32_t)(((uint64_t)r.e.zone * zs + (offset - r.fileZone * zs)) / 512);
    uint8_t block[kBlock];
    uint32_t base = sector & ~1u;
    if (readRaw(r.e.part, base, 2, block) < 0)
        std::memset(block, 0, sizeof block);
    std::memcpy(block + (sector - base) * 512, sector512, 512);
    putBlock(r.e.part, base, block, PRIO_BLOCK);
}

// Gives the first record of that name. The walk stops there, so a broken record further on goes
// unnoticed, while one before it gives -5.
int Volume::Impl::findName(Node &dir, const std::string &name, InodeRef &ref, uint32_t *offset)
{
    std::vector<uint8_t> buf;
    int r = readFolder(dir, buf);
    if (r < 0)
        return r;
    r = walk(buf, [&](const Rec &rec, const Rec *) {
        if (rec.h.zone == 0 || rec.name != name)
            return false;
        ref = {rec.h.zone, rec.h.part};
        if (offset)
            *offset = rec.offset;
        return true;
    });
    return r < 0 ? r : r == 1 ? 0 : -2;
}

int Volume::Impl::listFolder(Node &dir, std::vector<DirEntry> &out)
{
    std::vector<uint8_t> buf;
    int r = readFolder(dir, buf);
    if (r < 0)
        return r;
    out.clear();
    // The walk runs to the end, so one broken record fails the whole listing, with out holding the
    // entries before it.
    r = walk(buf, [&](const Rec &rec, const Rec *) {
        if (rec.h.zone != 0)
            out.push_back({rec.name, {rec.h.zone, rec.h.part}, (uint16_t)(rec.h.lenType >> 12)});
        return false;
    });
    return r < 0 ? r : 0;
}

// Puts the name in the first record with room, or in a new sector at the end. It does not look for
// the same name already there; that is for the caller to check.
int Volume::Impl::addName(Node &dir, const std::string &name, const InodeRef &ref, uint16_t type)
{
    std::vector<uint8_t> buf;
    int r = readFolder(dir, buf);
    if (r < 0)
        return r;
    uint32_t need = recordMin((uint32_t)name.size());
    Rec found{};
    r = walk(buf, [&](const Rec &rec, const Rec *) {
        // A free record offers all its bytes, a used one what its own name leaves over: 40 bytes
        // with 16 needed leave 24.
        uint32_t room = rec.h.zone == 0 ? rec.len() : rec.len() - recordMin(rec.h.nameLen);
        if (room < need)
            return false;
        found = rec;
        return true;
    });
    if (r < 0)
        return r;
    uint8_t sector[kDirSector];
    if (r == 1) {
        uint32_t s = found.offset / kDirSector * kDirSector, o = found.offset % kDirSector;
        std::memcpy(sector, buf.data() + s, kDirSector);
        // The new record takes all the bytes that are free there, and a split keeps the sum of
        // both lengths, so the sector stays exactly covered as walk demands.
        if (found.h.zone == 0) {
            putRecord(sector, o, ref, name, found.len(), type);
        } else {
            uint32_t keep = recordMin(found.h.nameLen);
            setLength(sector, o, keep);
            putRecord(sector, o + keep, ref, name, found.len() - keep, type);
        }
        writeDirSector(dir, s, sector);
    } else {
        uint64_t size = dir.ino.size;
        // Zones are added before anything else changes, so a full disk leaves the folder's size
        // and sectors as they were.
        if (dir.dataZones * zs < size + kDirSector) {
            uint32_t got;
            if (growZones(dir, 1, got) < 0)
                return -28;
        }
        std::memset(sector, 0, sizeof sector);
        // The only record of a new sector spans all 512 bytes; later names are split off from it.
        putRecord(sector, 0, ref, name, kDirSector, type);
        dir.ino.size = size + kDirSector;
        writeDirSector(dir, size, sector);
    }
    touch(dir);
    storeNode(dir);
    return 0;
}

// Takes away the name only; the inode it pointed to and its zones are not touched here.
int Volume::Impl::removeName(Node &dir, const std::string &name)
{
    std::vector<uint8_t> buf;
    int r = readFolder(dir, buf);
    if (r < 0)
        return r;
    Rec found{}, before{};
    bool hasBefore = false;
    r = walk(buf, [&](const Rec &rec, const Rec *prev) {
        if (rec.h.zone == 0 || rec.name != name)
            return false;
        found = rec;
        hasBefore = prev != nullptr;
        if (prev)
            before = *prev;
        return true;
    });
    if (r < 0)
        return r;
    if (r == 0)
        return -2;
    uint32_t s = found.offset / kDirSector * kDirSector;
    uint8_t sector[kDirSector];
    std::memcpy(sector, buf.data() + s, kDirSector);
    if (hasBefore) {
        // The record before takes over the bytes, so walk steps across the old one: lengths 16 and
        // 24 become 40.
        setLength(sector, before.offset % kDirSector, before.len() + found.len());
    } else {
        // The first record of a sector has none before it to join, so it becomes a free record
        // that addName can fill again.
        std::memset(sector, 0, 6);  // zone, part, name length; the length stays
        // An emptied last sector leaves the folder.
        if (found.len() == kDirSector && s + kDirSector == dir.ino.size && s > 0)
            dir.ino.size -= kDirSector;
    }
    writeDirSector(dir, s, sector);
    touch(dir);
    storeNode(dir);
    return 0;
}

// Points ".." at another parent by overwriting zone and part in place. Length, name and type stay,
// so the records around it are not disturbed.
int Volume::Impl::setParentLink(Node &dir, const InodeRef &parent)
{
    std::vector<uint8_t> buf;
    int r = readFolder(dir, buf);
    if (r < 0)
        return r;
    Rec found{};
    r = walk(buf, [&](const Rec &rec, const Rec *) {
        if (rec.h.zone == 0 || rec.name != "..")
            return false;
        found = rec;
        return true;
    });
    // A folder without ".." is treated as broken too.
    if (r != 1)
        return -5;
    uint32_t s = found.offset / kDirSector * kDirSector, o = found.offset % kDirSector;
    uint8_t sector[kDirSector];
    std::memcpy(sector, buf.data() + s, kDirSector);
    std::memcpy(sector + o, &parent.zone, 4);
    sector[o + 4] = (uint8_t)parent.part;
    writeDirSector(dir, s, sector);
    return 0;
}

}  // namespace sim::hdd::pfs
