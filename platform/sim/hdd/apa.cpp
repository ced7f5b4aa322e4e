// APA partition table of the simulated hard disk.
#include "hdd/apa.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "core/console.h"
#include "hdd/disk_image.h"
#include "hdd/hdd_sim.h"
#include "hdd/pfs_volume.h"

namespace fs = std::filesystem;

namespace sim::hdd {

namespace {

// The same recursive mutex the image layer locks. It has to be recursive because functions here
// call each other while holding it: createPartition takes it, then readTable, findRoom's callers
// and writeSectors run under it.
std::recursive_mutex &diskLock() { return image::lock(); }

// Upper bound on the headers one walk accepts, 65536. A longer chain counts as corrupt.
constexpr int kMaxChain = 1 << 16;

// The last walk of the chain, kept until a write reaches a sector it read
// or the image changes from outside.
struct TableCache {
    bool valid = false;
    // Image generation the walk belongs to; a different one means the file changed from outside.
    uint64_t generation = 0;
    // 0 or the walk's error. A failure is kept too, so a damaged table is not walked again on each
    // call.
    int result = 0;
    std::vector<Entry> table;
    std::vector<uint32_t> headers;  // first sectors of the headers read, sorted
};

// Callers hold diskLock() while they use the reference.
TableCache &tableCache()
{
    static TableCache c;
    return c;
}

// Clearing valid is what forces the next walk; result and generation are overwritten by it.
void dropTable()
{
    TableCache &c = tableCache();
    c.valid = false;
    c.table.clear();
    c.headers.clear();
}

// Whether sectors [lba, lba + count) reach a header the walk read.
bool touchesTable(uint32_t lba, uint32_t count)
{
    const std::vector<uint32_t> &h = tableCache().headers;
    // Summed in 64 bits, so a range near the top of the 32-bit sector numbers does not wrap.
    // Example: with a header at 100, a write of one sector at 101 searches from 100, finds 100 <
    // 102 and reports a hit; a write at 102 searches from 101 and misses it.
    uint64_t end = (uint64_t)lba + count;
    // A header covers two sectors: the first one that could be reached.
    auto it = std::lower_bound(h.begin(), h.end(), lba > 0 ? lba - 1 : 0);
    return it != h.end() && *it < end;
}

// Follows the next links from sector 0 until one is 0. On damage it returns -5 and leaves in out
// the entries that passed before it.
int walkTable(std::vector<Entry> &out, std::vector<uint32_t> &headers)
{
    out.clear();
    headers.clear();
    uint64_t total = image::sectors();
    std::set<uint32_t> seen;
    uint32_t sector = 0;
    do {
        if (!seen.insert(sector).second || (int)out.size() >= kMaxChain)
            return -5;  // the chain loops
        Entry e;
        e.sector = sector;
        // Noted before it is read or checked, so a later write that repairs a bad header also
        // drops the cached failure.
        headers.push_back(sector);
        if ((uint64_t)sector + 2 > total || image::read(sector, 2, &e.header) < 0)
            return -5;
        // The start field must match the sector the link led to, and the partition must end within
        // the disk. Sector 0 has to hold the MBR, and only there is a length of 0 accepted; the
        // checksum covers everything else in the header.
        const ApaHeader &h = e.header;
        if (h.magic != kApaMagic || h.checksum != apaChecksum(h) || h.start != sector ||
            (uint64_t)h.start + h.length > total || (sector == 0 && h.type != kTypeMbr) ||
            (sector != 0 && h.length == 0))
            return -5;
        out.push_back(e);
        sector = h.next;
    } while (sector != 0);
    return 0;
}

// The table of the image as it is now: the cache, walked again if need be.
// nullptr without an image.
const TableCache *currentTable()
{
    // Asking for the generation also looks at the file again, so a replaced image is noticed here.
    // 0 is never a real generation.
    uint64_t gen = image::generation();
    if (gen == 0)
        return nullptr;
    TableCache &c = tableCache();
    if (!c.valid || c.generation != gen) {
        dropTable();
        // A damaged chain keeps the headers before the damage, as a walk
        // gives them.
        c.result = walkTable(c.table, c.headers);
        // touchesTable does a binary search, and the links of a damaged chain need not ascend.
        std::sort(c.headers.begin(), c.headers.end());
        // This is the generation from before the walk. If the file changed during it, the next
        // call sees a newer number and walks again.
        c.generation = gen;
        c.valid = true;
    }
    return &c;
}

// Adds nine hours to UTC and splits the result with gmtime_r, so the host's own time zone has no
// effect.
void nowJst(ApaTime &t)
{
    std::time_t now = std::time(nullptr) + 9 * 3600;
    std::tm tm{};
    gmtime_r(&now, &tm);
    t.unused = 0;
    t.sec = (uint8_t)tm.tm_sec;
    t.min = (uint8_t)tm.tm_min;
    t.hour = (uint8_t)tm.tm_hour;
    t.day = (uint8_t)tm.tm_mday;
    t.month = (uint8_t)(tm.tm_mon + 1);
    t.year = (uint16_t)(tm.tm_year + 1900);
}

// The largest main partition: the next power of two of a 64th of the disk,
// small disks counted as 0x04FFFFFF sectors.
uint32_t maxPartitionSectors(uint64_t total)
{
    // Example: the floor 0x04FFFFFF / 64 is 1310719. Doubling from 262144 stops at 2097152
    // sectors, so disks up to that size get partitions of at most 1 GB.
    uint64_t t = std::max<uint64_t>(total, 0x04FFFFFF) / 64;
    uint64_t p = kMinPartitionSectors;
    while (p < t)
        p <<= 1;
    return (uint32_t)std::min<uint64_t>(p, 0x80000000u);
}

// Clears the whole field first, so nothing of a longer old name remains. A 32-character name fills
// it without a closing NUL, which Entry::name() allows for.
void setName(ApaHeader &h, const std::string &name)
{
    std::memset(h.id, 0, sizeof h.id);
    std::memcpy(h.id, name.data(), std::min<size_t>(name.size(), sizeof h.id));
}

// The checksum is computed last and on a copy; the header in the caller's table keeps its old
// value.
int writeHeader(const ApaHeader &h, uint32_t sector)
{
    ApaHeader copy = h;
    copy.checksum = apaChecksum(copy);
    return writeSectors(sector, 2, &copy);
}

// Rewrites the links of the chain (sorted by start) and every header.
int writeTable(std::vector<Entry> &table)
{
    std::sort(table.begin(), table.end(), [](const Entry &a, const Entry &b) { return a.sector < b.sector; });
    for (size_t i = 0; i < table.size(); i++) {
        ApaHeader &h = table[i].header;
        h.next = i + 1 < table.size() ? table[i + 1].sector : 0;
        // The chain is a ring backwards: the first header's prev is the last partition, while the
        // last one's next is 0. Starts 0, 262144, 786432 get next 262144, 786432, 0 and prev
        // 786432, 0, 262144.
        h.prev = i > 0 ? table[i - 1].sector : table.back().sector;
        int r = writeHeader(h, table[i].sector);
        if (r < 0) {
            // Headers before the failed one are already rewritten, so the cached table no longer
            // describes the disk.
            dropTable();
            return r;
        }
    }
    dropTable();
    return 0;
}

// All other fields start as zero, which makes this a main partition without subs. The links and
// the checksum are filled in by writeTable, so a fresh header is not complete until it has gone
// through there.
ApaHeader freshHeader(const std::string &name, uint32_t start, uint32_t length, uint16_t type)
{
    ApaHeader h{};
    h.magic = kApaMagic;
    setName(h, name);
    h.start = start;
    h.length = length;
    h.type = type;
    nowJst(h.created);
    h.modver = 0x205;
    return h;
}

// Ranges are (start, length) and half open: one that starts at 262144 does not overlap one of
// 262144 sectors at 0.
bool overlaps(const std::vector<std::pair<uint64_t, uint64_t>> &used, uint64_t start, uint64_t length)
{
    for (auto &u : used) {
        if (start < u.first + u.second && u.first < start + length)
            return true;
    }
    return false;
}

// First start aligned to the size where the chunk fits, ending before the
// disk's last sector; 0 when there is none (sector 0 is always the MBR's).
uint32_t findRoom(const std::vector<std::pair<uint64_t, uint64_t>> &used, uint64_t total, uint32_t length)
{
    // Candidates are multiples of the length itself. With [0, 262144) used, a chunk of 524288 goes
    // to 524288 and leaves the gap before it for a smaller one.
    for (uint64_t start = length; start + length < total; start += length) {
        if (!overlaps(used, start, length))
            return (uint32_t)start;
    }
    return 0;
}

// Writes an empty file system over a PFS partition's parts: the main one,
// then its sub-partitions in the order of its header.
int formatPfs(const ApaHeader &main)
{
    // The order of the parts matters: partitionParts hands them out in the same order when the
    // file system is opened later.
    std::vector<pfs::PartRange> parts = {{main.start, main.length}};
    for (uint32_t i = 0; i < main.nsub && i < (uint32_t)kMaxSubPartitions; i++)
        parts.push_back({main.subs[i].start, main.subs[i].length});
    return pfs::format(parts, pfs::kDefaultZoneSize);
}

}  // namespace

// Starts at word 1 because word 0 is the checksum itself. The sum wraps at 32 bits.
uint32_t apaChecksum(const ApaHeader &h)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&h);
    uint32_t sum = 0;
    for (int i = 1; i < 256; i++) {
        uint32_t w;
        std::memcpy(&w, p + 4 * i, 4);
        sum += w;
    }
    return sum;
}

std::string Entry::name() const
{
    return std::string(header.id, strnlen(header.id, sizeof header.id));
}

std::string imagePath() { return consolePath("hdd0.img"); }

std::string pfsFolder(const std::string &partition)
{
    // Names come from the image: only one that can name a folder of its own
    // becomes a host path.
    if (checkName(partition) < 0)
        return "";
    return consolePath("hdd0.pfs") + "/" + partition;
}

bool imagePresent() { return image::present(); }

uint64_t diskSectors() { return image::sectors(); }

int readSectors(uint32_t lba, uint32_t count, void *buf) { return image::read(lba, count, buf); }

// Our own writes do not raise the image's generation, so the cache has to be checked by sector
// here. Writes that miss the headers, such as file data, leave the table cached.
int writeSectors(uint32_t lba, uint32_t count, const void *buf)
{
    std::lock_guard<std::recursive_mutex> g(diskLock());
    int r = image::write(lba, count, buf);
    // Even a failed write may have reached part of a header.
    if (tableCache().valid && touchesTable(lba, count))
        dropTable();
    return r;
}

// Gives a copy, so callers may edit it or write headers while they loop over it. With -5 the copy
// still holds the entries before the damage.
int readTable(std::vector<Entry> &out)
{
    std::lock_guard<std::recursive_mutex> g(diskLock());
    const TableCache *c = currentTable();
    if (!c) {
        out.clear();
        return -19;
    }
    out = c->table;
    return c->result;
}

void subPartitions(const std::vector<Entry> &table, const Entry &main, std::vector<Entry> &out)
{
    out.clear();
    std::vector<bool> taken(table.size(), false);
    // nsub comes from the disk; the cap keeps the index within subs[].
    uint32_t listed = std::min<uint32_t>(main.header.nsub, kMaxSubPartitions);
    for (uint32_t i = 0; i < listed; i++) {
        for (size_t j = 0; j < table.size(); j++) {
            // taken keeps a sub from appearing twice, when the list names one start twice or when
            // the second pass meets it again.
            if (!taken[j] && table[j].isSub() && table[j].sector == main.header.subs[i].start) {
                out.push_back(table[j]);
                taken[j] = true;
                break;
            }
        }
    }
    for (size_t j = 0; j < table.size(); j++) {
        if (!taken[j] && table[j].isSub() && table[j].header.main == main.sector)
            out.push_back(table[j]);
    }
}

std::vector<int> mainsOfSubs(const std::vector<Entry> &table)
{
    // mains maps a main partition's sector to its index, listed maps each start in a main's list
    // to that main's index. emplace keeps the first, so of two mains naming the same sub the
    // earlier in the table wins.
    std::map<uint32_t, int> mains, listed;
    for (size_t i = 0; i < table.size(); i++) {
        const Entry &e = table[i];
        if (e.isSub())
            continue;
        mains.emplace(e.sector, (int)i);
        for (uint32_t k = 0; k < std::min<uint32_t>(e.header.nsub, kMaxSubPartitions); k++)
            listed.emplace(e.header.subs[k].start, (int)i);
    }
    std::vector<int> out(table.size(), -1);
    for (size_t i = 0; i < table.size(); i++) {
        const Entry &e = table[i];
        if (!e.isSub())
            continue;
        // Example: a sub at 524288 whose main field matches no main partition still gets index 1
        // if the main at index 1 lists 524288.
        auto m = mains.find(e.header.main);
        if (m != mains.end()) {
            out[i] = m->second;
        } else if ((m = listed.find(e.sector)) != listed.end()) {
            out[i] = m->second;
        }
    }
    return out;
}

int checkName(const std::string &name)
{
    if (name.empty() || name.size() > (size_t)kNameMax || name == "." || name == "..")
        return -22;
    // NUL and control characters, separators, and the ',' that starts an
    // open's password field.
    for (unsigned char c : name) {
        // The character is unsigned, so bytes from 0x80 up are allowed; as signed values they
        // would fall below 0x20.
        if (c < 0x20 || c == '/' || c == '\\' || c == ',' || c == 0x7F)
            return -22;
    }
    return 0;
}

int formatDisk()
{
    std::lock_guard<std::recursive_mutex> g(diskLock());
    if (!imagePresent())
        return -19;
    uint64_t total = diskSectors();
    struct System {
        const char *name;
        uint32_t mb;
        uint16_t type;
    };
    // Placed in this order by findRoom: at 0, 128, 256, 512 and 640 MB, ending at 768 MB. Since
    // room must end before the last sector, an image of exactly 768 MB is too small.
    static const System system[] = {
        {"__mbr", 128, kTypeMbr}, {"__net", 128, kTypePfs}, {"__system", 256, kTypePfs},
        {"__sysconf", 128, kTypePfs}, {"__common", 128, kTypePfs},
    };
    std::vector<std::pair<uint64_t, uint64_t>> used;
    std::vector<Entry> table;
    for (const System &s : system) {
        uint32_t length = s.mb * kSectorsPerMB;
        uint32_t start = used.empty() ? 0 : findRoom(used, total, length);
        // Nothing has been written yet, so a disk that is too small keeps its old contents.
        if ((used.empty() && length >= total) || (!used.empty() && start == 0))
            return -28;  // too small a disk
        Entry e;
        e.sector = start;
        e.header = freshHeader(s.name, start, length, s.type);
        used.push_back({start, length});
        table.push_back(e);
    }
    ApaHeader &mbr = table[0].header;
    // The text is exactly 32 bytes and fills the field without a closing NUL.
    std::memcpy(mbr.mbr.magic, "Sony Computer Entertainment Inc.", 32);
    mbr.mbr.version = 2;
    // The field has 32 bits; larger disks are recorded as the maximum.
    mbr.mbr.nsector = (uint32_t)std::min<uint64_t>(total, 0xFFFFFFFFu);
    mbr.mbr.created = mbr.created;

    pfsPartitionGone("");
    int r = writeTable(table);
    if (r < 0)
        return r;
    // The table goes first and the file systems follow. A failure here returns with the new table
    // already on disk.
    for (const Entry &e : table) {
        if (e.header.type == kTypePfs && (r = formatPfs(e.header)) < 0)
            return r;
    }
    return 0;
}

int findPartition(const std::string &name, Entry &main, std::vector<Entry> *subs)
{
    std::lock_guard<std::recursive_mutex> g(diskLock());
    const TableCache *c = currentTable();
    if (!c)
        return -19;
    // A damaged table fails the search even if the name stands before the damage, so nothing is
    // changed through a chain known only in part.
    if (c->result < 0)
        return c->result;
    for (const Entry &e : c->table) {
        // Subs carry the same name as their main partition, so they must be passed over.
        if (!e.isSub() && e.name() == name) {
            main = e;
            if (subs)
                subPartitions(c->table, e, *subs);
            return 0;
        }
    }
    return -2;
}

// Works on the copies findPartition made, so it needs no lock of its own.
int partitionParts(const std::string &name, std::vector<pfs::PartRange> &parts)
{
    parts.clear();
    Entry main;
    std::vector<Entry> subs;
    int r = findPartition(name, main, &subs);
    if (r < 0)
        return r;
    if (main.header.type != kTypePfs)
        return -22;  // not a PFS file system
    if (main.header.nsub > (uint32_t)kMaxSubPartitions)
        return -5;
    parts.push_back(pfs::PartRange{main.header.start, main.header.length});
    for (uint32_t i = 0; i < main.header.nsub; i++) {
        const auto &want = main.header.subs[i];
        // Both start and length must agree with the sub's own header; a list and a header that
        // disagree count as corruption.
        auto it = std::find_if(subs.begin(), subs.end(), [&](const Entry &e) {
            return e.header.start == want.start && e.header.length == want.length;
        });
        if (it == subs.end()) {
            parts.clear();
            return -5;  // the table names a part that is not there
        }
        parts.push_back(pfs::PartRange{want.start, want.length});
    }
    return 0;
}

int createPartition(const std::string &name, uint32_t sizeMB, uint16_t type, uint32_t *madeMB)
{
    std::lock_guard<std::recursive_mutex> g(diskLock());
    // Set first, so each failure below reports 0 MB made.
    if (madeMB)
        *madeMB = 0;
    int r = checkName(name);
    if (r < 0 || sizeMB == 0 || type == kTypeFree || type == kTypeMbr)
        return -22;
    std::vector<Entry> table;
    if ((r = readTable(table)) < 0)
        return r;
    // Compares with subs as well as mains.
    for (const Entry &e : table) {
        if (e.name() == name)
            return -17;
    }
    uint64_t total = diskSectors();
    // Example: 200 MB gives (200 + 127) / 128 = 2 units, so 256 MB or 524288 sectors.
    uint64_t sectors = ((uint64_t)sizeMB + 127) / 128 * 128 * kSectorsPerMB;
    uint32_t maxPart = maxPartitionSectors(total);
    std::vector<uint32_t> chunks;
    // Takes the largest power of two that still fits each time. With a 1 GB maximum, 2560 MB
    // becomes 1024, 1024 and 512. The total is a multiple of 128 MB, so no chunk gets smaller than
    // that, and the first, which becomes the main partition, is never smaller than the rest.
    for (uint64_t left = sectors; left > 0;) {
        uint64_t c = maxPart;
        while (c > left)
            c >>= 1;
        chunks.push_back((uint32_t)c);
        left -= c;
    }
    if ((int)chunks.size() > kMaxSubPartitions + 1)
        return -22;

    std::vector<std::pair<uint64_t, uint64_t>> used;
    for (const Entry &e : table)
        used.push_back({e.header.start, e.header.length});
    std::vector<uint32_t> starts;
    // Each chunk joins used before the next search, so chunks cannot overlap each other. All
    // places are found before the first write: -28 leaves the disk unchanged.
    for (uint32_t c : chunks) {
        uint32_t s = findRoom(used, total, c);
        if (s == 0)
            return -28;
        starts.push_back(s);
        used.push_back({s, c});
    }

    Entry main;
    main.sector = starts[0];
    main.header = freshHeader(name, starts[0], chunks[0], type);
    main.header.nsub = (uint32_t)chunks.size() - 1;
    for (size_t i = 1; i < chunks.size(); i++) {
        main.header.subs[i - 1].start = starts[i];
        main.header.subs[i - 1].length = chunks[i];
        Entry sub;
        sub.sector = starts[i];
        sub.header = freshHeader(name, starts[i], chunks[i], type);
        // A nonzero flags is what isSub() tests. main leads back to the main partition's sector,
        // and removal and renaming find the subs through it; number counts from 1.
        sub.header.flags = 1;
        sub.header.main = starts[0];
        sub.header.number = (uint32_t)i;
        table.push_back(sub);
    }
    // The order of adding does not matter, as writeTable sorts by sector.
    table.push_back(main);
    if ((r = writeTable(table)) < 0)
        return r;
    if (type == kTypePfs && (r = formatPfs(main.header)) < 0) {
        removePartition(name);  // no partition without its file system
        return r;
    }
    if (madeMB)
        *madeMB = (uint32_t)(sectors / kSectorsPerMB);
    return 0;
}

// Blanks the headers of the partition and its subs, then links the remaining ones around the gap.
// The data sectors are not touched.
int removePartition(const std::string &name)
{
    std::lock_guard<std::recursive_mutex> g(diskLock());
    Entry main;
    int r = findPartition(name, main, nullptr);
    if (r < 0)
        return r;
    // The chain starts at this header; without it no walk would succeed.
    if (main.header.type == kTypeMbr)
        return -13;
    std::vector<Entry> table, kept;
    if ((r = readTable(table)) < 0)
        return r;
    static const uint8_t zero[1024] = {};
    // Loops over a copy, because the writes below drop the cached table.
    for (const Entry &e : table) {
        bool gone = e.sector == main.sector || (e.isSub() && e.header.main == main.sector);
        if (gone)
            writeSectors(e.sector, 2, zero);
        else
            kept.push_back(e);
    }
    pfsPartitionGone(name);
    // The neighbours still link to the blanked headers until this rewrite.
    return writeTable(kept);
}

int renamePartition(const std::string &from, const std::string &to)
{
    std::lock_guard<std::recursive_mutex> g(diskLock());
    int r = checkName(to);
    if (r < 0)
        return r;
    Entry main;
    if ((r = findPartition(from, main, nullptr)) < 0)
        return r;
    if (main.header.type == kTypeMbr)
        return -13;
    std::vector<Entry> table;
    if ((r = readTable(table)) < 0)
        return r;
    for (const Entry &e : table) {
        // Renaming a partition to its own name is allowed and just rewrites the table.
        if (e.name() == to && from != to)
            return -17;
    }
    for (Entry &e : table) {
        // Subs share the main partition's name, so all of them change together.
        if (e.sector == main.sector || (e.isSub() && e.header.main == main.sector))
            setName(e.header, to);
    }
    if (from != to)
        pfsPartitionGone(from);
    return writeTable(table);
}

bool makeBlankImage(const std::string &path, uint64_t sizeMB)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // Growing the emptied file with ftruncate leaves a hole that reads as zeros. Such an image has
    // no magic in sector 0, so readTable gives -5 until formatDisk has run.
    bool ok = ::ftruncate(fd, (off_t)(sizeMB * 1024 * 1024)) == 0;
    ::close(fd);
    return ok;
}

}  // namespace sim::hdd
