// Zone bitmaps of a mounted PFS volume: kept in memory, searched for free
// runs, and written back through the journal in 1 KiB chunks.
#include <algorithm>

#include "hdd/pfs_impl.h"

namespace sim::hdd::pfs {

namespace {
// How many zones one 1 KiB chunk describes at a bit each: 8192.
constexpr uint32_t kChunkBits = kBlock * 8;
}

// Counts each partition's free zones from the bits just read, so freeCount starts in step with the
// bitmap; setBits keeps it so.
int Volume::Impl::loadBitmaps()
{
    size_t n = parts.size();
    bitmap.assign(n, {});
    zones.assign(n, 0);
    freeCount.assign(n, 0);
    bitmapSector.assign(n, 0);
    for (size_t p = 0; p < n; p++) {
        // A last stretch shorter than a zone is left out by the division.
        zones[p] = parts[p].length / spz;
        bitmapSector[p] = p == 0 ? kSuperSector + spz : spz;
        // Rounded up, so 10000 zones take 2 chunks, read as 4 sectors.
        uint32_t chunks = (zones[p] + kChunkBits - 1) / kChunkBits;
        bitmap[p].resize((size_t)chunks * kBlock);
        int r = readRaw((uint16_t)p, bitmapSector[p], chunks * 2, bitmap[p].data());
        if (r < 0)
            return -5;
        uint32_t usedZones = 0;
        for (uint32_t z = 0; z < zones[p]; z++)
            usedZones += (bitmap[p][z / 8] >> (z % 8)) & 1;
        freeCount[p] = zones[p] - usedZones;
    }
    return 0;
}

bool Volume::Impl::used(uint16_t part, uint32_t zone) const
{
    // Anything out of range counts as used, so it is never taken for free space.
    if (part >= bitmap.size() || zone >= zones[part])
        return true;
    return (bitmap[part][zone / 8] >> (zone % 8)) & 1;
}

void Volume::Impl::setBits(const Extent &e, bool use)
{
    if (e.part >= bitmap.size())
        return;
    for (uint32_t i = 0; i < e.count; i++) {
        uint32_t z = e.zone + i;
        if (z >= zones[e.part])
            break;
        uint8_t &byte = bitmap[e.part][z / 8];
        uint8_t bit = (uint8_t)(1u << (z % 8));
        // A bit already in the wanted state is skipped, which keeps freeCount exact and leaves an
        // unchanged chunk out of dirtyChunks.
        if (((byte & bit) != 0) == use)
            continue;
        byte ^= bit;
        freeCount[e.part] += use ? -1 : 1;
        // The flag stays true once any zone of the chunk was freed, even if later calls only take
        // zones there.
        bool &freed = dirtyChunks[{e.part, z / kChunkBits}];
        freed = freed || !use;
    }
}

uint64_t Volume::Impl::totalFree() const
{
    uint64_t t = 0;
    for (uint32_t f : freeCount)
        t += f;
    return t;
}

// Looks for a run of n free zones, then n/2, n/4 and so on, but takes at most m of what it finds.
// With n = 8, m = 3 and a longest run of 4, the first 3 zones are taken. They are marked used
// before returning, so the next search passes them by.
int Volume::Impl::search(uint16_t part, uint32_t start, uint32_t n, uint32_t m, Extent &out)
{
    size_t np = parts.size();
    if (part >= np || n == 0)
        return -28;
    auto findRun = [&](uint16_t p, uint32_t from, uint32_t want) -> int64_t {
        const std::vector<uint8_t> &bm = bitmap[p];
        uint32_t run = 0;
        for (uint32_t z = from; z < zones[p]; z++) {
            // A full byte is stepped over whole: from 16, z goes to 23 and the loop makes it 24.
            if (z % 8 == 0 && bm[z / 8] == 0xFF) {
                run = 0;
                z += 7;
                continue;
            }
            if ((bm[z / 8] >> (z % 8)) & 1) {
                run = 0;
            } else if (++run == want) {
                return (int64_t)z - want + 1;
            }
        }
        return -1;
    };
    std::vector<std::pair<uint16_t, uint32_t>> order;
    order.push_back({part, start});
    for (size_t i = 1; i < np; i++)
        order.push_back({(uint16_t)((part + i) % np), 0});
    // The starting partition comes round again from zone 0, for space before start. With 3
    // partitions and part 1 the order is 1, 2, 0, 1.
    if (start != 0)
        order.push_back({part, 0});
    for (auto [p, from] : order) {
        // All sizes are tried in one partition before the next, so a short run near the hint wins
        // over a long one elsewhere.
        for (uint32_t want = n; want >= 1; want /= 2) {
            if (freeCount[p] < want)
                continue;
            int64_t z = findRun(p, from, want);
            if (z >= 0) {
                out = {(uint32_t)z, p, (uint16_t)std::min(m, want)};
                setBits(out, true);
                return 0;
            }
        }
    }
    return -28;
}

// Deals new folders out to the partitions in turn. The hint moves on in the parent's inode in
// memory only; storing that node is left to the caller.
uint16_t Volume::Impl::folderPart(Node &parent)
{
    size_t np = parts.size();
    uint16_t p = (uint16_t)((parent.ino.partHint + 1) % np);
    parent.ino.partHint = p;
    uint64_t allZones = 0;
    for (uint32_t z : zones)
        allZones += z;
    auto pct = [&](uint64_t f, uint64_t z) { return z ? (int64_t)(f * 100 / z) : 0; };
    int64_t whole = pct(totalFree(), allZones);
    // With 50% free overall, a partition at 39% is passed over for the one with the largest free
    // share, while one at 40% is kept.
    if (pct(freeCount[p], zones[p]) < whole - 10) {
        for (size_t i = 0; i < np; i++) {
            if (pct(freeCount[i], zones[i]) > pct(freeCount[p], zones[p]))
                p = (uint16_t)i;
        }
    }
    return p;
}

}  // namespace sim::hdd::pfs
