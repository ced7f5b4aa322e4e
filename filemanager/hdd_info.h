// The hard disk's partition table and summary, as the HDD manager shows them.
#pragma once
#include <cstdint>

#include "iop/hdl_info/hdl_info_rpc.h"

enum PartitionKind : int32_t {
    PART_PFS = 0,         // PFS, mounted for its figures
    PART_HDL = 1,         // HDL game, information not loaded
    PART_HDL_LOADED = 2,  // HDL game, information loaded
    PART_SYSTEM = 3,      // reserved for the system
    PART_INACCESSIBLE = 4,
};

struct PartitionInfo {
    char name[33];
    uint64_t totalMB;
    uint64_t pfsSizeMB;
    uint64_t pfsFreeMB;
    uint64_t pfsUsedMB;
    HdlGameInfo hdlInfo;
    int32_t index;
    int32_t kind;
};

enum { PARTITION_INFO_MAX = 1400 };

extern PartitionInfo partitionInfos[PARTITION_INFO_MAX];
extern int partitionInfoCount;
extern uint32_t hddSizeMB;
extern uint32_t hddUsedMB;
extern uint32_t hddFreeMB;
extern uint32_t hddFreePercent;
extern int hddConnected;
extern int hddFormatted;

// Rebuilds the table and the summary from the disk; ends with the result
// pause.
void readHddInfo();
// hddFreeMB and hddFreePercent from hddSizeMB and hddUsedMB.
void computeHddFree();
// Shows nothing: sets waitStartTime and waits 1500 ms of console time.
void hddResultPause();
// Table and summary back to power-on values (tests).
void resetHddInfo();
