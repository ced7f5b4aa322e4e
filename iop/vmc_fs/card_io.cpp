// Pages, clusters and the allocation table of a mounted image, and the time
// stamps the card's entries carry.
#include <cstring>

#include "iop/cdvdman.h"
#include "iop/vmc_fs/vmc_fs.h"

namespace vmc {

namespace {

// Folds the byte onto its lowest bit, which ends up 1 for an odd number of ones: 0x07 becomes 6,
// then 5, whose low bit is 1. The shifts cover eight bits, so v must not exceed 255.
constexpr bool parity(unsigned v)
{
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1;
}

// Bit 7: the byte's parity; bits 0-2 and 4-6: the column parities.
constexpr uint8_t parityOf(unsigned b)
{
    // For b = 3 the whole byte has even parity, and only the masks 0x55 and 0xAA catch a single
    // one, which gives 0x01 | 0x10 = 0x11.
    return uint8_t((parity(b) ? 0x80 : 0) | (parity(b & 0x55) ? 0x01 : 0) | (parity(b & 0x33) ? 0x02 : 0) |
                   (parity(b & 0x0F) ? 0x04 : 0) | (parity(b & 0xAA) ? 0x10 : 0) | (parity(b & 0xCC) ? 0x20 : 0) |
                   (parity(b & 0xF0) ? 0x40 : 0));
}

struct ParityTable {
    uint8_t v[256];
    constexpr ParityTable() : v()
    {
        for (unsigned i = 0; i < 256; i++) v[i] = parityOf(i);
    }
};
constexpr ParityTable kParity;
// Checks the first entries while compiling, so a wrong mask in parityOf stops the build instead of
// writing bad check bytes.
static_assert(kParity.v[0] == 0x00 && kParity.v[1] == 0x87 && kParity.v[2] == 0x96 && kParity.v[3] == 0x11 &&
              kParity.v[4] == 0xA5 && kParity.v[5] == 0x22 && kParity.v[6] == 0x33 && kParity.v[7] == 0xB4);

// The distance between page starts in the image. With ecc set, a spare area follows every page, so
// offsets must be computed from this and not from kPageSize.
uint32_t pageStride(const Unit &u) { return kPageSize + (u.ecc ? kSpareSize : 0); }

// The seek takes and returns an int, so offsets past 0x7FFFFFFF are refused before the cast could
// turn them negative.
bool seekTo(Unit &u, uint64_t offset)
{
    if (offset > 0x7FFFFFFF) return false;
    return iomanX_lseek(u.fd, int(offset), 0) == int(offset);
}

// The last time read, in the layout timeNow gives out: zero, second, minute, hour, day, month,
// year low byte, year high byte. Until the clock has been read it stands at 10:00:00 on 1 January
// 2008.
uint8_t lastTime[8] = {0, 0, 0, 10, 1, 1, 2008 & 0xFF, 2008 >> 8};

// Two decimal digits, one per nibble: 0x59 gives 5 * 10 + 9 = 59.
int fromBcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

}  // namespace

uint8_t eccParity(uint8_t value) { return kParity.v[value]; }

// Makes the three check bytes of 128 data bytes. With a single byte of value 1 at index 5 and
// zeros elsewhere, c2 is 5, c1 is 0xFA and c0 is 0x87, so out becomes 0x70, 0x05, 0x7A.
void chunkEcc(const uint8_t *chunk, uint8_t out[3])
{
    // A byte of odd parity adds its index i to the third byte and ~i to the
    // second, and the first is the table value of all bytes XORed together.
    // Bit k of the third byte is so the parity of the XOR of the bytes whose
    // index has bit k set: worked out eight bytes at a time.
    uint64_t v[16];
    std::memcpy(v, chunk, sizeof v);
    uint64_t odd = v[1] ^ v[3] ^ v[5] ^ v[7] ^ v[9] ^ v[11] ^ v[13] ^ v[15];
    uint64_t even = v[0] ^ v[2] ^ v[4] ^ v[6] ^ v[8] ^ v[10] ^ v[12] ^ v[14];
    uint64_t all = odd ^ even;
    const uint64_t byWord[4] = {
        odd,
        v[2] ^ v[3] ^ v[6] ^ v[7] ^ v[10] ^ v[11] ^ v[14] ^ v[15],
        v[4] ^ v[5] ^ v[6] ^ v[7] ^ v[12] ^ v[13] ^ v[14] ^ v[15],
        v[8] ^ v[9] ^ v[10] ^ v[11] ^ v[12] ^ v[13] ^ v[14] ^ v[15],
    };
    // The masks pick the bytes whose index within a word has bit 0, 1 or 2 set, and rely on
    // little-endian words. Bits 3 to 6 of the index are the word's number, which byWord covers.
    static const uint64_t kInWord[3] = {0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
    auto parity64 = [](uint64_t v) { return uint8_t(__builtin_parityll(v)); };
    uint8_t c2 = 0;
    for (int k = 0; k < 3; k++) c2 |= uint8_t(parity64(all & kInWord[k]) << k);
    for (int k = 0; k < 4; k++) c2 |= uint8_t(parity64(byWord[k]) << (k + 3));
    uint8_t oddBytes = parity64(all) ? 0xFF : 0x00;
    uint64_t x = all ^ (all >> 32);
    x ^= x >> 16;
    x ^= x >> 8;
    uint8_t c0 = kParity.v[x & 0xFF];
    // XORing ~i instead of i differs only when the number of odd-parity bytes is odd; then all
    // bits are inverted, otherwise c1 equals c2.
    uint8_t c1 = uint8_t(c2 ^ oddBytes);
    // The bytes are stored inverted with the unused bits cleared, so a chunk of zeros gives 0x77,
    // 0x7F, 0x7F.
    out[0] = uint8_t(~c0 & 0x77);
    out[1] = uint8_t(~c1 & 0x7F);
    out[2] = uint8_t(~c2 & 0x7F);
}

// Four chunks of 128 bytes give bytes 0 to 11, three each, and the last four are filled with
// erase. The spare may lie directly behind the page in one buffer, as both card writers use it.
void pageSpare(const uint8_t *page, uint8_t erase, uint8_t spare[kSpareSize])
{
    for (int q = 0; q < 4; q++) chunkEcc(page + 128 * q, spare + 3 * q);
    std::memset(spare + 12, erase, 4);
}

static int writePageToCard(Unit &u, uint32_t page, const void *buf);
static int writeClustersToCard(Unit &u, uint32_t first, uint32_t count, const void *buf);

// To the first page of a run of count clusters from first; false when the
// run does not lie whole on the card or the image cannot be placed there.
static bool seekToRun(Unit &u, uint32_t first, uint32_t count)
{
    // first is tested before the subtraction, so that cannot wrap, and first + count, which could
    // overflow, is never formed.
    if (count == 0 || count > kRunClusters || first >= u.clustersPerCard || count > u.clustersPerCard - first)
        return false;
    return seekTo(u, uint64_t(first) * kPagesPerCluster * pageStride(u));
}

// The cache slot holding absolute cluster c, or -1.
static int folderSlot(const Unit &u, uint32_t c)
{
    if (!u.dirCache) return -1;
    for (uint32_t i = 0; i < kDirSlots; i++)
        if (u.dirTag[i] == int64_t(c)) return int(i);
    return -1;
}

// After a write of pages [first, first + count) from buf (or a failed one, buf nullptr).
static void noteWritten(Unit &u, uint32_t firstPage, uint32_t pages, const uint8_t *buf)
{
    // Keeps cached folder clusters equal to the card. Good data is copied page by page; after a
    // failed write the card's content is unknown, so the slot is emptied and the next read goes to
    // the card.
    for (uint32_t p = 0; p < pages; p++) {
        int slot = folderSlot(u, (firstPage + p) / kPagesPerCluster);
        if (slot < 0) continue;
        if (buf)
            std::memcpy(u.dirCache + slot * kClusterSize + ((firstPage + p) % kPagesPerCluster) * kPageSize,
                        buf + p * kPageSize, kPageSize);
        else
            u.dirTag[slot] = -1;
    }
}

int readPage(Unit &u, uint32_t page, void *buf)
{
    // Reads the data bytes alone; a spare area behind them is passed over by the next seek.
    if (page >= u.pages || !seekTo(u, uint64_t(page) * pageStride(u))) return R_UNFORMATTED;
    return iomanX_read(u.fd, buf, int(kPageSize)) == int(kPageSize) ? 0 : R_UNFORMATTED;
}

int writePage(Unit &u, uint32_t page, const void *buf)
{
    int r = writePageToCard(u, page, buf);
    noteWritten(u, page, 1, r < 0 ? nullptr : static_cast<const uint8_t *>(buf));
    return r;
}

static int writePageToCard(Unit &u, uint32_t page, const void *buf)
{
    if (page >= u.pages || !seekTo(u, uint64_t(page) * pageStride(u))) return R_UNFORMATTED;
    if (!u.ecc) return iomanX_write(u.fd, buf, int(kPageSize)) == int(kPageSize) ? 0 : R_UNFORMATTED;
    // Data and spare are put together in u.io and go out in one write. The read and write paths
    // share that buffer, so nothing in it outlasts a call.
    uint8_t *out = u.io;
    std::memcpy(out, buf, kPageSize);
    pageSpare(out, u.erase, out + kPageSize);
    return iomanX_write(u.fd, out, int(kPageSize + kSpareSize)) == int(kPageSize + kSpareSize) ? 0 : R_UNFORMATTED;
}

int readClusters(Unit &u, uint32_t first, uint32_t count, void *buf)
{
    if (!seekToRun(u, first, count)) return R_UNFORMATTED;
    uint32_t pages = count * kPagesPerCluster;
    if (!u.ecc) {
        int n = int(pages * kPageSize);
        return iomanX_read(u.fd, buf, n) == n ? 0 : R_UNFORMATTED;
    }
    // Reads the run with its spares in one request, then copies only the data, closing the gaps.
    // The limit of kRunClusters in seekToRun bounds what u.io has to hold.
    int n = int(pages * (kPageSize + kSpareSize));
    if (iomanX_read(u.fd, u.io, n) != n) return R_UNFORMATTED;
    uint8_t *out = static_cast<uint8_t *>(buf);
    for (uint32_t p = 0; p < pages; p++)
        std::memcpy(out + p * kPageSize, u.io + p * (kPageSize + kSpareSize), kPageSize);
    return 0;
}

int writeClusters(Unit &u, uint32_t first, uint32_t count, const void *buf)
{
    int r = writeClustersToCard(u, first, count, buf);
    // A run refused for its length or its start has written nothing, so the cache stays. This also
    // bounds the loop in noteWritten.
    if (count <= kRunClusters && first < u.clustersPerCard)
        noteWritten(u, first * kPagesPerCluster, count * kPagesPerCluster,
                    r < 0 ? nullptr : static_cast<const uint8_t *>(buf));
    return r;
}

// Serves a cluster from the cache, filling the slots in turn. Without a cache it reads straight
// from the card.
int readFolderCluster(Unit &u, uint32_t cluster, void *buf)
{
    int slot = folderSlot(u, cluster);
    if (slot < 0) {
        if (!u.dirCache) return readClusters(u, cluster, 1, buf);
        slot = int(u.dirNext);
        u.dirNext = (u.dirNext + 1) % kDirSlots;
        // Emptied before the read, because a failed one may leave the slot half overwritten, and
        // the old tag would then vouch for wrong bytes.
        u.dirTag[slot] = -1;
        if (readClusters(u, cluster, 1, u.dirCache + slot * kClusterSize) < 0) return R_UNFORMATTED;
        u.dirTag[slot] = cluster;
    }
    std::memcpy(buf, u.dirCache + slot * kClusterSize, kClusterSize);
    return 0;
}

// Clears only the tags; the cached bytes stay but can no longer be found.
void dropFolderCache(Unit &u)
{
    for (uint32_t i = 0; i < kDirSlots; i++) u.dirTag[i] = -1;
    u.dirNext = 0;
}

static int writeClustersToCard(Unit &u, uint32_t first, uint32_t count, const void *buf)
{
    if (!seekToRun(u, first, count)) return R_UNFORMATTED;
    uint32_t pages = count * kPagesPerCluster;
    if (!u.ecc) {
        int n = int(pages * kPageSize);
        return iomanX_write(u.fd, buf, n) == n ? 0 : R_UNFORMATTED;
    }
    const uint8_t *in = static_cast<const uint8_t *>(buf);
    for (uint32_t p = 0; p < pages; p++) {
        uint8_t *out = u.io + p * (kPageSize + kSpareSize);
        std::memcpy(out, in + p * kPageSize, kPageSize);
        pageSpare(out, u.erase, out + kPageSize);
    }
    int n = int(pages * (kPageSize + kSpareSize));
    return iomanX_write(u.fd, u.io, n) == n ? 0 : R_UNFORMATTED;
}

// ---- the allocation table ------------------------------------------------------------------

namespace {

uint32_t le32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Brings the FAT cluster holding entry n into the cache.
int loadFat(Unit &u, uint32_t n)
{
    if (n >= u.fatEntries) return R_UNFORMATTED;
    // Two levels lead to an entry: ifcList names an indirect cluster, whose entries name the table
    // clusters. Entry kFatPerCluster + 3 is found through entry 1 of the first indirect cluster,
    // as entry 3 of the table cluster named there.
    uint32_t perIfc = kFatPerCluster * kFatPerCluster;
    uint32_t ifc = u.ifcList[n / perIfc];
    if (ifc == 0 || ifc >= u.clustersPerCard) return R_UNFORMATTED;
    if (u.ifcCluster != ifc) {
        // Marked empty until the read succeeds, so a failure cannot leave the old number on new or
        // partial bytes. fatCluster is treated the same way below.
        u.ifcCluster = -1;
        if (readClusters(u, ifc, 1, u.ifcCache) < 0) return R_UNFORMATTED;
        u.ifcCluster = ifc;
    }
    uint32_t fat = le32(u.ifcCache + 4 * ((n / kFatPerCluster) % kFatPerCluster));
    if (fat == 0 || fat >= u.clustersPerCard) return R_UNFORMATTED;
    if (u.fatCluster != fat) {
        // There is one table buffer, so changed pages must reach the card before another cluster
        // replaces them.
        if (fatFlush(u) < 0) return R_UNFORMATTED;
        u.fatCluster = -1;
        // Through the folder clusters' cache, which every write keeps true: a
        // folder's chain walked again meets the same table clusters.
        if (readFolderCluster(u, fat, u.fatCache) < 0) return R_UNFORMATTED;
        u.fatCluster = fat;
    }
    return 0;
}

}  // namespace

int fatGet(Unit &u, uint32_t n, uint32_t &value)
{
    if (loadFat(u, n) < 0) return R_UNFORMATTED;
    value = le32(u.fatCache + 4 * (n % kFatPerCluster));
    return 0;
}

// Changes the entry in the cache only. It reaches the card with fatFlush, or when loadFat needs
// the buffer for another cluster.
int fatSet(Unit &u, uint32_t n, uint32_t value)
{
    if (loadFat(u, n) < 0) return R_UNFORMATTED;
    uint32_t at = 4 * (n % kFatPerCluster);
    for (int i = 0; i < 4; i++) u.fatCache[at + i] = uint8_t(value >> (8 * i));
    // One bit per page of the cluster: with 512-byte pages, entry 130 lies at byte 520 and marks
    // page 1.
    u.fatDirty |= 1u << (at / kPageSize);
    return 0;
}

int fatFlush(Unit &u)
{
    if (!u.fatDirty || u.fatCluster < 0) {
        u.fatDirty = 0;
        return 0;
    }
    int r = 0;
    // Writes the marked pages only, and goes on after a failure so the other pages still get their
    // chance; the result reports it at the end.
    for (uint32_t p = 0; p < kPagesPerCluster; p++)
        if ((u.fatDirty & (1u << p)) &&
            writePage(u, uint32_t(u.fatCluster) * kPagesPerCluster + p, u.fatCache + p * kPageSize) < 0)
            r = R_UNFORMATTED;
    u.fatDirty = 0;
    return r;
}

// Gives 1 with next set, 0 at the chain's end, or a negative error. Cluster numbers here are
// relative to allocOffset.
int nextCluster(Unit &u, uint32_t rel, uint32_t &next)
{
    uint32_t v;
    if (fatGet(u, rel, v) < 0) return R_UNFORMATTED;
    // Tested before the used bit is removed, which would turn the end mark into a cluster number.
    if (v == FAT_END) return 0;
    if (!(v & FAT_USED)) return R_UNFORMATTED;
    next = v & ~FAT_USED;
    return validCluster(u, next) ? 1 : R_UNFORMATTED;
}

// Takes the first free cluster from freeMark on and marks it FAT_END, a chain of one that the
// caller can link. freeMark is an absolute number, rel a relative one, and no free cluster may lie
// below the mark.
int allocCluster(Unit &u, uint32_t &rel)
{
    if (u.freeMark < u.allocOffset) u.freeMark = u.allocOffset;
    for (uint32_t c = u.freeMark; c < u.allocEnd; c++) {
        uint32_t v;
        if (fatGet(u, c - u.allocOffset, v) < 0) return R_UNFORMATTED;
        if (v == FAT_FREE || !(v & FAT_USED)) {
            if (fatSet(u, c - u.allocOffset, FAT_END) < 0) return R_UNFORMATTED;
            // The mark stays on the cluster just taken; the next search sees it in use and moves
            // on.
            u.freeMark = c;
            rel = c - u.allocOffset;
            return 0;
        }
    }
    // With the card full, later calls fail at once without a scan, until noteFree lowers the mark.
    u.freeMark = u.allocEnd;
    return R_NO_SPACE;
}

// Must follow the freeing of a cluster, or allocCluster would not look there again. With
// allocOffset 41 and the mark at 500, freeing relative cluster 100 moves it to 141; a cluster
// above the mark changes nothing. The table entry itself is not touched.
void noteFree(Unit &u, uint32_t rel)
{
    if (rel + u.allocOffset < u.freeMark) u.freeMark = rel + u.allocOffset;
}

int freeSpace(Unit &u)
{
    uint32_t n = 0;
    for (uint32_t c = u.allocOffset; c < u.allocEnd; c++) {
        uint32_t v;
        if (fatGet(u, c - u.allocOffset, v) < 0) return R_UNFORMATTED;
        // The used bit alone decides, as in allocCluster, so an entry that still holds a link but
        // lacks the bit counts as free.
        if (!(v & FAT_USED)) n++;
    }
    return int(n * u.clusterSize);
}

// Resets to FAT_FREE the unused entries that still hold another value. They already counted as
// free, so neither the free space nor freeMark changes.
int purge(Unit &u)
{
    for (uint32_t c = u.allocOffset; c < u.allocEnd; c++) {
        uint32_t v;
        if (fatGet(u, c - u.allocOffset, v) < 0) return R_UNFORMATTED;
        if (!(v & FAT_USED) && v != FAT_FREE && fatSet(u, c - u.allocOffset, FAT_FREE) < 0) return R_UNFORMATTED;
    }
    // The last changed table cluster is still only in the cache when the loop ends.
    return fatFlush(u);
}

// ---- time ------------------------------------------------------------------------------------

void timeNow(uint8_t out[8])
{
    sceCdCLOCK c;
    // When the clock cannot be read, lastTime is left alone and the previous stamp is given again,
    // so out is filled in either case.
    if (sceCdReadClock(&c) == 1) {
        int year = 2000 + fromBcd(c.year);
        // The year takes two bytes, low one first: clock value 0x24 gives 2024, stored as 0xE8,
        // 0x07.
        uint8_t t[8] = {0, uint8_t(fromBcd(c.second)), uint8_t(fromBcd(c.minute)), uint8_t(fromBcd(c.hour)),
                        uint8_t(fromBcd(c.day)), uint8_t(fromBcd(c.month)), uint8_t(year & 0xFF), uint8_t(year >> 8)};
        std::memcpy(lastTime, t, 8);
    }
    std::memcpy(out, lastTime, 8);
}

}  // namespace vmc
