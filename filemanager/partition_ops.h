// The HDD manager's partition actions: size chooser, create, remove,
// rename, HDL game rename and format.
#pragma once
#include "filemanager/hdd_info.h"

// Result of a rename whose name, number included, is too long; of a game
// rename refused because another game of that name comes first on the disk,
// which the module's rename would take.
enum { PARTITION_NAME_TOO_LONG = -91, PARTITION_GAME_NOT_FIRST = -92 };

// The chosen size in MB, or -1 when backed out.
int selectPartitionSize(int minimumMB);
// name: buffer of 33 bytes; the name used is written back. The library's
// result (MB made when above 0), or -91 when the numbered name passes 32.
int createPartition(char *name, int sizeMB);
// The remove request's result, 0 on success.
int removePartition(PartitionInfo record);
// newName: buffer of 33 bytes, written back. 0 on success or no change, -91
// too long, else the rename request's result.
int renamePartition(PartitionInfo record, char *newName);
// newName: buffer of 33 bytes, written back. 0 on success or no change, -91
// too long, -92 another game of the old name comes first on the disk (then
// nothing is renamed), else the module's result.
int renameHdlGame(PartitionInfo record, char *newName);
// hddFormat's result, 0 on success; the table is read again.
int formatHdd();
