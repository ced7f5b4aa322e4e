// HDD utility library: disk state, formatting and making partitions.
#pragma once

// Partition groups of hddMakeFilesystem.
enum { HDD_GROUP_SYSTEM = 0x0100, HDD_GROUP_COMMON = 0x0202 };

// 0 when a disk is present (and its drivers are loaded), negative otherwise.
int hddCheckPresent(void);
// 0 when the disk is APA-formatted and its partition table is sound.
int hddCheckFormatted(void);
// Writes a fresh partition table with the system partitions. 0 on success.
int hddFormat(void);
// Makes a PFS partition of at least sizeMB (rounded up to 128 MB) named
// name; with group HDD_GROUP_COMMON the name is used unchanged. Result: the
// MB made (> 0), or negative (-17 name taken, -22 bad name or size, -28 no
// room, -19 no disk).
int hddMakeFilesystem(int sizeMB, const char *name, int group);

// One main partition of the disk as hddGetPartitionList reports it.
struct hddPartitionInfo {
    char name[33];
    unsigned int type;       // APA type: 0x0001 system, 0x0100 PFS, 0x1337 HDL
    unsigned int sizeMB;     // main partition and sub-partitions together
    unsigned int start;      // first sector
    unsigned int subCount;
};
// Fills up to max records in disk order; the count, or negative.
int hddGetPartitionList(hddPartitionInfo *list, int max);
