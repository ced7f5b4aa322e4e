// The partition table of the HDD manager: one record per partition name,
// the disk's summary, and the figures of every PFS partition.
#include "filemanager/hdd_info.h"

#include <cstdio>
#include <cstring>

#include "ee/fileXio_rpc.h"
#include "ee/libhdd.h"
#include "launcher/draw.h"
#include "launcher/language.h"
#include "launcher/startup.h"
#include "launcher/timer.h"

// Builds the HDD manager's picture of the disk in shared globals. readHddInfo clears them, checks
// the disk, then walks the partition table once, merging records of the same name into one
// PartitionInfo and mounting each PFS partition briefly in turn for its figures. Sizes are in MB,
// obtained by shifting counts of 512-byte sectors right by 11. Free space is computed last, since
// it depends on the completed used total.
PartitionInfo partitionInfos[PARTITION_INFO_MAX];
int partitionInfoCount = 0;
uint32_t hddSizeMB = 0;
uint32_t hddUsedMB = 0;
uint32_t hddFreeMB = 0;
uint32_t hddFreePercent = 0;
int hddConnected = 0;
int hddFormatted = 0;

namespace {


// Types not listed here count as inaccessible, so no attempt is made to mount them.
int32_t kindOfType(uint32_t type)
{
    switch (type) {
    case 0x0001: return PART_SYSTEM;
    case 0x1337: return PART_HDL;
    case 0x0100: return PART_PFS;
    default: return PART_INACCESSIBLE;
    }
}

// The PFS figures of a new record; it stays mounted on "pfs0:".
void readPfsFigures(PartitionInfo &p, uint32_t subCount)
{
    // Prefix, 32 name characters and the final zero need 38 bytes.
    char path[40];
    std::snprintf(path, sizeof path, "hdd0:%s", p.name);
    int fd = fileXioOpen(path, EE_O_RDONLY);
    if (fd < 0) {
        p.kind = PART_INACCESSIBLE;
        return;
    }
    // The count comes from the disk: no partition has more than 64 parts.
    for (uint32_t i = 0; i <= subCount && i <= 64; i++) {
        uint32_t index = i;
        // One query per part, from index 0 to subCount, so two sub-partitions mean three calls. A
        // failed query adds nothing, and each part is rounded down to whole MB.
        int sectors = fileXioIoctl2(fd, 0x6833, &index, 4, nullptr, 0);
        if (sectors > 0)
            p.pfsSizeMB += (uint32_t)sectors >> 11;
    }
    fileXioClose(fd);
    // The previous partition is still mounted here, so it has to go before the new mount. The
    // result is ignored because nothing is mounted the first time.
    fileXioUmount("pfs0:");
    if (fileXioMount("pfs0:", path, FIO_MT_RDONLY) < 0) {
        p.kind = PART_INACCESSIBLE;
        return;
    }
    int zoneSize = fileXioDevctl("pfs0:", 0x5001, nullptr, 0, nullptr, 0);
    int freeZones = fileXioDevctl("pfs0:", 0x5002, nullptr, 0, nullptr, 0);
    // Multiplied in 64 bits because the byte count can pass 4 GB: 1000000 free zones of 8192 bytes
    // give 7812 MB. If either query fails, the free figure stays 0 and the partition shows as
    // full.
    if (zoneSize > 0 && freeZones > 0)
        p.pfsFreeMB = ((uint64_t)(uint32_t)freeZones * (uint32_t)zoneSize) >> 20;
    // A free figure above the size would wrap the used one.
    p.pfsUsedMB = p.pfsSizeMB > p.pfsFreeMB ? p.pfsSizeMB - p.pfsFreeMB : 0;
}

}  // namespace

void computeHddFree()
{
    // Used space above the disk size gives 0 instead of wrapping. The mask rounds down to a
    // multiple of 128 MB: size 2000 and used 1000 leave 1000, which becomes 896, or 44 percent.
    hddFreeMB = (hddSizeMB > hddUsedMB ? hddSizeMB - hddUsedMB : 0) & 0x7FFFFF80u;
    // A disk under 1 MB has no share to give.
    hddFreePercent = hddSizeMB ? (uint32_t)((uint64_t)hddFreeMB * 100 / hddSizeMB) : 0;
}

void hddResultPause()
{
    // Blocks in a busy loop for 1.5 seconds so the message can be read. It overwrites the shared
    // waitStartTime.
    waitStartTime = timerMs();
    while (timerMs() < waitStartTime + 1500) {
    }
}

void readHddInfo()
{
    // Cleared before the checks, so a missing or unformatted disk leaves zeros and not the last
    // disk's figures.
    partitionInfoCount = 0;
    hddSizeMB = hddUsedMB = hddFreeMB = hddFreePercent = 0;
    hddConnected = hddFormatted = 0;
    showMessage(uiText(179));
    bool truncated = false;
    if (hddCheckPresent() >= 0) {
        hddConnected = 1;
        if (hddCheckFormatted() >= 0) {
            hddFormatted = 1;
            hddSizeMB = (uint32_t)fileXioDevctl("hdd0:", 0x4802, nullptr, 0, nullptr, 0) >> 11;
            int dir = fileXioDopen("hdd0:");
            if (dir < 0)
                return;
            iox_dirent_t entry;
            while (fileXioDread(dir, &entry) > 0) {
                // Mode holds the partition type, and 0 marks free space, which must not count as
                // used.
                if (entry.stat.mode == 0)
                    continue;
                uint32_t size = entry.stat.size >> 11;
                // Added before the name lookup, so sub-partitions count towards the used total as
                // well.
                hddUsedMB += size;
                char name[33];
                // Limits the name to 32 characters and ends it with a zero, which the comparison
                // below relies on.
                std::snprintf(name, sizeof name, "%.32s", entry.name);
                int found = -1;
                for (int i = 0; i < partitionInfoCount && found < 0; i++) {
                    if (std::strcmp(partitionInfos[i].name, name) == 0)
                        found = i;
                }
                if (found >= 0) {
                    // A main partition and its sub-partitions share a name. Later records add only
                    // their size; kind and PFS figures come from the first one.
                    partitionInfos[found].totalMB += size;
                    continue;
                }
                // A full table ends the walk, and the flag selects the closing message. Records
                // that match a known name are still merged before this point.
                if (partitionInfoCount >= PARTITION_INFO_MAX) {
                    truncated = true;
                    break;
                }
                char message[128];
                std::snprintf(message, sizeof message, "%s \"%s\"", uiText(180), name);
                showMessage(message);
                PartitionInfo &p = partitionInfos[partitionInfoCount];
                std::memset(&p, 0, sizeof p);
                std::memcpy(p.name, name, sizeof p.name);
                p.index = partitionInfoCount;
                p.totalMB = size;
                p.kind = kindOfType(entry.stat.mode);
                if (p.kind == PART_PFS) {
                    // A sub-partition listed before its main one does not
                    // know the count; the main one's stat does.
                    uint32_t subs = entry.stat.private_0;
                    iox_stat_t st;
                    char path[40];
                    std::snprintf(path, sizeof path, "hdd0:%s", name);
                    // A nonzero attr marks a sub-partition, so the count is fetched by name from
                    // the main one. If that fails, the record's own value is used.
                    if (entry.stat.attr != 0 && fileXioGetStat(path, &st) >= 0)
                        subs = st.private_0;
                    readPfsFigures(p, subs);
                }
                // Raised once the record is filled in, so the name search covers completed records
                // only.
                partitionInfoCount++;
            }
            fileXioDclose(dir);
            computeHddFree();
        }
    }
    showMessage(uiText(truncated ? 326 : 183));
    hddResultPause();
}

void resetHddInfo()
{
    // Clears memory only; the disk is not touched and a mounted "pfs0:" stays mounted.
    std::memset(partitionInfos, 0, sizeof partitionInfos);
    partitionInfoCount = 0;
    hddSizeMB = hddUsedMB = hddFreeMB = hddFreePercent = 0;
    hddConnected = hddFormatted = 0;
}
