// The header in a partition's first 2 MB that the system menu reads: the
// magic, a table of four files and the files themselves.
#pragma once
#include <cstdint>

enum : uint32_t {
    OSD_AREA_SECTORS = 4096,
    OSD_HEADER_OFFSET = 0x1000,  // in the area
    HDL_GAME_HEADER_OFFSET = 0x101000,
};
// Result when a present file does not fit its room.
enum { OSD_FILE_TOO_LARGE = -27 };

extern unsigned char osdHeaderArea[OSD_AREA_SECTORS * 512];
extern uint32_t osdPartitionStart;

// Writes the header from the four files into the partition hddPath
// ("hdd0:NAME"). The last sector write's result (>= 0), -5 when the disk is
// not ready or a present file cannot be read, -27 when a present file does
// not fit, -2 when none of the files is present, else the failed request's.
int injectOsdHeader(const char *systemCnf, const char *iconSys, const char *listIco, const char *bootKelf,
                    const char *hddPath);
// The status query's result; on success osdPartitionStart is set.
int hdrGetPartitionStart(const char *partitionPath);
int hdrReadArea();
int hdrWriteArea();
// One file into slot 0 to 3 and its table entry: the status query's result
// (>= 0), or negative.
int hdrLoadFile(const char *path, int slot);
// The room of a slot's data in bytes.
uint32_t hdrSlotRoom(int slot);
