// HDD partition mount table.
#include "launcher/mount_table.h"

#include "ee/fileXio_rpc.h"

char MountTable[PFS_SLOT_COUNT][MOUNT_NAME_SIZE];
int pfsLatestSlot = -1;
int vmcMounted[2];
int vmcPfsSlot[2] = {-1, -1};
int pfsSlotVmc[PFS_SLOT_COUNT] = {-1, -1, -1, -1};
char partitionNames[PARTITION_NAME_MAX][PARTITION_NAME_SIZE];
int partitionCount;

namespace {

void slotDevice(int slot, char out[6])
{
    std::snprintf(out, 6, "pfs%d:", slot);
}

bool mountOn(int slot, const char *name)
{
    char dev[6];
    slotDevice(slot, dev);
    // The table and the latest slot change after a successful mount, so a failure leaves both as
    // they were.
    if (fileXioMount(dev, name, FIO_MT_RDWR) < 0)
        return false;
    std::snprintf(MountTable[slot], MOUNT_NAME_SIZE, "%s", name);
    pfsLatestSlot = slot;
    return true;
}

bool evictable(int slot)
{
    // The latest slot is spared because a path on it may still be in use, and a card's slot
    // because its image file lies there.
    return slot != pfsLatestSlot && pfsSlotVmc[slot] < 0;
}

}  // namespace

int pfsMountPartition(const char *name)
{
    // A partition that is already mounted is reused, and becomes the latest slot so that the next
    // mount does not push it out.
    for (int s = 0; s < PFS_SLOT_COUNT; s++) {
        if (std::strcmp(MountTable[s], name) == 0) {
            pfsLatestSlot = s;
            return s;
        }
    }

    // A free slot is preferred; otherwise the first evictable one is given up.
    int chosen = -1;
    for (int s = 0; s < PFS_SLOT_COUNT && chosen < 0; s++) {
        if (MountTable[s][0] == '\0')
            chosen = s;
    }
    for (int s = 0; s < PFS_SLOT_COUNT && chosen < 0; s++) {
        if (evictable(s)) {
            pfsUnmountSlot(s);
            chosen = s;
        }
    }
    if (chosen >= 0 && mountOn(chosen, name))
        return chosen;

    // Second attempt after a failed mount, over all evictable slots. The mount is tried even if
    // the unmount fails, since a slot may have had nothing mounted on it.
    for (int s = 0; s < PFS_SLOT_COUNT; s++) {
        if (!evictable(s))
            continue;
        char dev[6];
        slotDevice(s, dev);
        if (fileXioUmount(dev) >= 0) {
            MountTable[s][0] = '\0';
        }
        if (mountOn(s, name))
            return s;
    }
    return -1;
}

void pfsUnmountSlot(int slot)
{
    if (slot < 0 || slot >= PFS_SLOT_COUNT)
        return;
    char dev[6];
    slotDevice(slot, dev);
    // The entry is kept on failure, because the partition may still be mounted there.
    if (fileXioUmount(dev) < 0)
        return;
    MountTable[slot][0] = '\0';
    if (pfsLatestSlot == slot)
        pfsLatestSlot = -1;
}

void unmountAllDevices()
{
    // The cards go first: their image files lie on the pfs slots unmounted below. Results are
    // ignored and the table is emptied either way.
    for (int u = 0; u < 2; u++) {
        if (vmcMounted[u]) {
            char dev[6];
            std::snprintf(dev, sizeof dev, "vmc%d:", u);
            fileXioUmount(dev);
            vmcMounted[u] = 0;
            vmcPfsSlot[u] = -1;
        }
    }
    for (int s = 0; s < PFS_SLOT_COUNT; s++) {
        pfsSlotVmc[s] = -1;
        if (MountTable[s][0] != '\0') {
            char dev[6];
            slotDevice(s, dev);
            fileXioUmount(dev);
            MountTable[s][0] = '\0';
        }
    }
    pfsLatestSlot = -1;
}

int splitHddPathName(const char *path, const char *entryName, int entryIsFolder,
                     char *partition, char *inner)
{
    if (std::strncmp(path, "hdd", 3) != 0)
        return -1;
    char work[1025 + 260];
    // The entry name is joined without a separator, so path must end in '/'.
    // "hdd0:/__common/APPS/" with folder "GAME" gives partition "hdd0:__common" and inner
    // "pfs0:/APPS/GAME/".
    std::snprintf(work, sizeof work, "%s%s%s", path, entryName ? entryName : "",
                  entryName && entryIsFolder ? "/" : "");
    if (std::strlen(work) < 6)
        return -1;
    // The search starts after "hdd0:/". Without a '/' behind the partition name there is no inner
    // path, and the split fails.
    const char *slash = std::strchr(work + 6, '/');
    if (!slash)
        return -1;
    // Names pfs0: whatever slot the partition is mounted on.
    if (inner)
        std::snprintf(inner, 1025, "pfs0:%s", slash);
    if (partition)
        std::snprintf(partition, MOUNT_NAME_SIZE, "hdd0:%.*s", (int)(slash - (work + 6)), work + 6);
    return 0;
}

void loadPartitionNames()
{
    partitionCount = 0;
    int fd = fileXioDopen("hdd0:");
    if (fd < 0)
        return;
    iox_dirent_t entry;
    while (partitionCount < PARTITION_NAME_MAX) {
        std::memset(&entry, 0, sizeof entry);
        if (fileXioDread(fd, &entry) <= 0)
            break;
        // Entries that differ in either value are passed over and take up no row.
        if (entry.stat.mode == 0x0100 && entry.stat.attr == 0) {
            // 32 characters and the NUL fill the row exactly.
            std::snprintf(partitionNames[partitionCount], PARTITION_NAME_SIZE, "%.32s", entry.name);
            partitionCount++;
        }
    }
    fileXioDclose(fd);
}

void resetMountTable()
{
    std::memset(MountTable, 0, sizeof MountTable);
    pfsLatestSlot = -1;
    vmcMounted[0] = vmcMounted[1] = 0;
    vmcPfsSlot[0] = vmcPfsSlot[1] = -1;
    for (int &v : pfsSlotVmc)
        v = -1;
    std::memset(partitionNames, 0, sizeof partitionNames);
    partitionCount = 0;
}
