// An empty 8 MB card: superblock, indirect FAT, FAT, root folder, every
// other page erased (backup blocks included), with spare areas when asked.
#include <cstring>

#include "iop/vmc_fs/vmc_fs.h"

namespace vmc {

namespace {

// Builds a freshly formatted card image page by page. emptyPage works out the bytes of one page
// from its number and a time stamp, and formatImage fills batches of pages in order and writes
// them from the start of the file. The layout constants feed both the superblock fields and the
// choice of page content, so they have to change together.
constexpr uint32_t kClusters = 8192;
constexpr uint32_t kPages = kClusters * kPagesPerCluster;
constexpr uint32_t kIfcCluster = 8;
constexpr uint32_t kFatFirst = 9;
constexpr uint32_t kFatClusters = kClusters / kFatPerCluster;  // 32
constexpr uint32_t kAllocOffset = kFatFirst + kFatClusters;   // 41
// Counted from kAllocOffset: 41 + 8135 = 8176, the first cluster of erase block 1022 at 8 clusters
// a block, so allocation stops short of both backup blocks.
constexpr uint32_t kAllocEnd = 8135;
constexpr uint32_t kBackup1 = 1023, kBackup2 = 1022;  // erase blocks of 16 pages
constexpr uint8_t kErase = 0xFF;
constexpr uint8_t kCardFlags = 0x2B;
constexpr uint32_t kBatchPages = 32;

void put16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Page p of the empty card.
void emptyPage(uint32_t p, uint8_t *out, const uint8_t now[8])
{
    // Erased is the default, so a page that no branch below claims is already finished.
    std::memset(out, kErase, kPageSize);
    uint32_t cluster = p / kPagesPerCluster, half = p % kPagesPerCluster;
    if (p == 0) {
        std::memset(out, 0, kPageSize);
        std::memcpy(out, "Sony PS2 Memory Card Format ", 28);
        std::memcpy(out + 0x1C, "1.2.0.0", 7);
        put16(out + 0x28, uint16_t(kPageSize));
        put16(out + 0x2A, uint16_t(kPagesPerCluster));
        put16(out + 0x2C, 16);
        put16(out + 0x2E, 0xFF00);
        put32(out + 0x30, kClusters);
        put32(out + 0x34, kAllocOffset);
        put32(out + 0x38, kAllocEnd);
        put32(out + 0x3C, 0);
        put32(out + 0x40, kBackup1);
        put32(out + 0x44, kBackup2);
        put32(out + 0x50, kIfcCluster);
        std::memset(out + 0xD0, 0xFF, 0x80);  // no bad blocks
        out[0x150] = 2;
        out[0x151] = kCardFlags;
    } else if (cluster == kIfcCluster) {
        for (uint32_t i = 0; i < kFatPerCluster / 2; i++) {
            uint32_t n = half * (kFatPerCluster / 2) + i;
            if (n < kFatClusters) put32(out + 4 * i, kFatFirst + n);
        }
    } else if (cluster >= kFatFirst && cluster < kAllocOffset) {
        for (uint32_t i = 0; i < kFatPerCluster / 2; i++) {
            uint32_t n = (cluster - kFatFirst) * kFatPerCluster + half * (kFatPerCluster / 2) + i;
            // Entry 0 ends the root folder's one-cluster chain. Entries from 8135 up lie past the
            // allocatable area and must not read as free.
            put32(out + 4 * i, n == 0 || n >= kAllocEnd ? FAT_END : FAT_FREE);
        }
    } else if (cluster == kAllocOffset) {
        Entry *e = reinterpret_cast<Entry *>(out);
        std::memset(out, 0, kPageSize);
        e->setMode(half == 0 ? 0x8427 : 0xA426);
        // The "." entry carries the folder's entry count, here "." and ".." themselves.
        e->setLength(half == 0 ? 2 : 0);
        e->setCluster(0);
        std::memcpy(e->created(), now, 8);
        std::memcpy(e->modified(), now, 8);
        std::memcpy(e->name(), half == 0 ? "." : "..", half == 0 ? 1 : 2);
    }
}

}  // namespace

int formatImage(int fd, int ecc)
{
    uint32_t stride = kPageSize + (ecc ? kSpareSize : 0);
    uint8_t *buf = static_cast<uint8_t *>(allocMemory(kBatchPages * stride));
    if (!buf) return R_FAIL;
    uint8_t now[8];
    timeNow(now);
    int r = iomanX_lseek(fd, 0, 0) == 0 ? 0 : R_FAIL;
    // 16384 pages divide evenly into 512 batches, so the inner loop never passes the last page.
    for (uint32_t p = 0; p < kPages && r == 0; p += kBatchPages) {
        for (uint32_t i = 0; i < kBatchPages; i++) {
            uint8_t *page = buf + i * stride;
            emptyPage(p + i, page, now);
            if (ecc) pageSpare(page, kErase, page + kPageSize);
        }
        int n = int(kBatchPages * stride);
        // A short write counts as failure and ends the loop; pages already written stay in the
        // file.
        if (iomanX_write(fd, buf, n) != n) r = R_FAIL;
    }
    freeMemory(buf);
    return r;
}

}  // namespace vmc
