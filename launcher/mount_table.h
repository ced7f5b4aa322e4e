// HDD partition mount table: which partition is mounted on which pfs slot,
// which slots hold virtual-memory-card images, and the PFS partition names.
#pragma once

enum {
    PFS_SLOT_COUNT = 4,
    MOUNT_NAME_SIZE = 256,
    PARTITION_NAME_MAX = 1400,
    PARTITION_NAME_SIZE = 33,
};

// "hdd0:" + partition name per slot; "" when the slot is free.
extern char MountTable[PFS_SLOT_COUNT][MOUNT_NAME_SIZE];
// The slot mounted or reused last (never evicted), -1 for none.
extern int pfsLatestSlot;
// 1 while "vmc0:"/"vmc1:" is mounted.
extern int vmcMounted[2];
// pfs slot holding each mounted card's image, -1 for none.
extern int vmcPfsSlot[2];
// Card unit whose image lies on each slot, -1 for none (never evicted).
extern int pfsSlotVmc[PFS_SLOT_COUNT];
// PFS main partitions of the disk; partitionCount 0 means "not read yet".
extern char partitionNames[PARTITION_NAME_MAX][PARTITION_NAME_SIZE];
extern int partitionCount;

// Slot 0..3 on which name ("hdd0:" + partition) is mounted, or -1.
int pfsMountPartition(const char *name);
// Unmounts "pfsN:"; the entry is emptied only when that succeeds.
void pfsUnmountSlot(int slot);
// Unmounts both virtual memory cards and every slot holding a partition.
void unmountAllDevices();

struct DirEntry;
// Splits an "hdd0:/PART/..." path (extended by entry's name, and '/' for a
// folder entry) into partition "hdd0:PART" and inner "pfs0:/...". 0 or -1.
// partition and inner may be null; inner needs 1025 bytes. (Defined beside
// the folder listing, which owns DirEntry.)
int splitHddPath(const char *path, const DirEntry *entry, char *partition, char *inner);
// The same with the entry given by its name (null for none) and folder bit.
int splitHddPathName(const char *path, const char *entryName, int entryIsFolder,
                     char *partition, char *inner);
// Fills partitionNames from the "hdd0:" listing.
void loadPartitionNames();

// Back to the state at program start (tests).
void resetMountTable();
