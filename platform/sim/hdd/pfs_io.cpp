// Sector I/O of a PFS volume and its journal: metadata blocks gather in
// memory during an operation and reach the disk through the log.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>

#include "core/host_fs.h"
#include "hdd/apa.h"
#include "hdd/pfs_impl.h"

namespace sim::hdd::pfs {

namespace {
// Carries the volume's disk traffic and makes metadata changes atomic where the log allows. File
// bytes go straight to their place through writeData, while metadata blocks collect in the dirty
// map through putBlock. Until commit sends them through the log, readRaw lays them over what it
// reads, so an operation sees its own changes. rollback throws them away instead. A failed write
// sets broken, after which writable refuses changes.
std::atomic<int> g_budget{-1};
std::atomic<int> g_done{0};
}  // namespace

void setWriteBudget(int writes)
{
    g_budget = writes;
    g_done = 0;
}

int writesDone() { return g_done; }

int diskWrite(uint32_t lba, uint32_t count, const void *buf)
{
    int b = g_budget;
    // The budget counts calls, not sectors, and a negative one sets no limit. With a budget of 3
    // the fourth write fails with -5 and leaves the disk untouched.
    if (b >= 0 && g_done >= b)
        return -5;
    g_done++;
    return writeSectors(lba, count, buf);
}

int diskRead(uint32_t lba, uint32_t count, void *buf) { return readSectors(lba, count, buf); }

void nowTime(uint8_t out[8]) { hostfs::toConsoleTime(std::time(nullptr), out); }

bool Volume::Impl::inPart(uint16_t part, uint64_t sector, uint64_t count) const
{
    // The last test catches a sum that wraps around 64 bits, which would otherwise pass as a small
    // end sector.
    return part < parts.size() && sector + count <= parts[part].length && sector + count >= sector;
}

int Volume::Impl::readRaw(uint16_t part, uint32_t sector, uint32_t count, void *buf)
{
    if (!inPart(part, sector, count))
        return -5;
    int r = diskRead(parts[part].start + sector, count, buf);
    if (r < 0)
        return r;
    uint8_t *out = static_cast<uint8_t *>(buf);
    if (!overlay.empty()) {
        // The layers go on from oldest to newest: disk, pending log, then dirty blocks, so the
        // latest contents win. Keys hold the part in their high half, which keeps the scan inside
        // one part.
        for (auto it = overlay.lower_bound(key(part, sector)); it != overlay.end() && it->first < key(part, sector + count); ++it)
            std::memcpy(out + (size_t)((uint32_t)it->first - sector) * 512, it->second.data(), 512);
    }
    if (!dirty.empty()) {
        // A dirty block starts at most one sector before the range.
        uint64_t from = key(part, sector > 0 ? sector - 1 : 0);
        for (auto it = dirty.lower_bound(from); it != dirty.end() && it->first < key(part, sector + count); ++it) {
            uint32_t s = (uint32_t)it->first;
            for (uint32_t i = 0; i < 2; i++) {
                // Only the overlapping half is copied: for a read from sector 10, a block at
                // sector 9 supplies just its second sector.
                if (s + i >= sector && s + i < sector + count)
                    std::memcpy(out + (size_t)(s + i - sector) * 512, it->second.data.data() + i * 512, 512);
            }
        }
    }
    return 0;
}

int Volume::Impl::writeData(uint16_t part, uint32_t sector, uint32_t count, const void *buf)
{
    if (!inPart(part, sector, count))
        return -5;
    int r = diskWrite(parts[part].start + sector, count, buf);
    if (r < 0)
        broken = true;
    return r;
}

void Volume::Impl::putBlock(uint16_t part, uint32_t sector, const void *data, int prio)
{
    auto [it, fresh] = dirty.try_emplace(key(part, sector));
    std::memcpy(it->second.data.data(), data, kBlock);
    // A block made new in this change stays new.
    it->second.prio = fresh ? prio : std::min(it->second.prio, prio);
}

void Volume::Impl::rollback()
{
    // Clearing nodes frees them, so Node pointers obtained earlier are dead after this. The
    // bitmaps are changed in memory during an operation and have to be read again from the disk.
    dirty.clear();
    dirtyChunks.clear();
    nodes.clear();
    if (loadBitmaps() < 0)
        broken = true;
}

int Volume::Impl::commit()
{
    // Changed bitmap chunks join the same journal as the other blocks. A chunk in which a zone was
    // freed goes last, even if zones were also taken in it.
    for (auto &[ck, freed] : dirtyChunks) {
        const uint8_t *bits = bitmap[ck.first].data() + (size_t)ck.second * kBlock;
        putBlock(ck.first, bitmapSector[ck.first] + ck.second * 2, bits, freed ? PRIO_FREED : PRIO_TAKEN);
    }
    dirtyChunks.clear();
    if (dirty.empty())
        return 0;
    std::vector<std::pair<uint64_t, const Dirty *>> blocks;
    for (auto &kv : dirty)
        blocks.push_back({kv.first, &kv.second});
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const auto &a, const auto &b) { return a.second->prio < b.second->prio; });

    uint32_t logStart = parts[0].start + sb.log.zone * spz;
    uint32_t logSectors = (uint32_t)sb.log.count * spz;
    // The header takes two sectors and each block two more: a log of 256 sectors holds (256 - 2) /
    // 2 = 127 blocks.
    size_t perRound = std::min<size_t>(kLogEntries, (logSectors - 2) / 2);
    std::vector<uint8_t> copies;
    int r = 0;
    // One round when it fits in the log (all or nothing); a larger change
    // goes in rounds ordered so that each leaves a file system that mounts.
    for (size_t at = 0; at < blocks.size() && r == 0; at += perRound) {
        size_t n = std::min(perRound, blocks.size() - at);
        LogHeader h{};
        h.magic = kLogMagic;
        h.count = (uint16_t)n;
        copies.resize(n * kBlock);
        for (size_t i = 0; i < n; i++) {
            std::memcpy(copies.data() + i * kBlock, blocks[at + i].second->data.data(), kBlock);
            h.entries[i].sector = (uint32_t)blocks[at + i].first;
            h.entries[i].part = (uint16_t)(blocks[at + i].first >> 32);
            h.entries[i].offset = (uint16_t)(2 + 2 * i);
        }
        h.checksum = logSum(h);
        // The copies must be on disk before the header that counts them. A cut between the two
        // writes leaves the previous header, which lists nothing.
        if ((r = diskWrite(logStart + 2, (uint32_t)n * 2, copies.data())) < 0 || (r = diskWrite(logStart, 2, &h)) < 0)
            break;
        for (size_t i = 0; i < n && r == 0; i++) {
            uint16_t part = h.entries[i].part;
            r = diskWrite(parts[part].start + h.entries[i].sector, 2, copies.data() + i * kBlock);
        }
        if (r < 0)
            break;
        // The log is emptied only after every block reached its place. If one of those writes
        // fails, the header stays and still names the good copies.
        LogHeader clean{};
        clean.magic = kLogMagic;
        r = diskWrite(logStart, 2, &clean);
    }
    dirty.clear();
    if (r < 0) {
        broken = true;
        return -5;
    }
    return 0;
}

}  // namespace sim::hdd::pfs
