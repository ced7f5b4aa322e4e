// Memory-card client: one asynchronous request at a time, completed by mcSync.
#pragma once
#include "ee/types.h"

struct sceMcStDateTime {
    u8 Resv2;
    u8 Sec;
    u8 Min;
    u8 Hour;
    u8 Day;
    u8 Month;
    u16 Year;
};
static_assert(sizeof(sceMcStDateTime) == 8);

struct sceMcTblGetDir {
    sceMcStDateTime _Create;
    sceMcStDateTime _Modify;
    u32 FileSizeByte;
    u16 AttrFile;
    u16 Reserve1;
    u32 Reserve2;
    u32 PdaAplNo;
    unsigned char EntryName[32];
};
static_assert(sizeof(sceMcTblGetDir) == 64);

// Card entry attribute bits.
enum {
    MC_ATTR_READABLE = 0x0001,
    MC_ATTR_WRITEABLE = 0x0002,
    MC_ATTR_EXECUTABLE = 0x0004,
    MC_ATTR_PROTECTED = 0x0008,
    MC_ATTR_FILE = 0x0010,
    MC_ATTR_SUBDIR = 0x0020,
    MC_ATTR_CLOSED = 0x0080,
    MC_ATTR_PDAEXEC = 0x0800,
    MC_ATTR_PSX = 0x1000,
    MC_ATTR_HIDDEN = 0x2000,
    MC_ATTR_EXISTS = 0x8000,
};

// mcSetFileInfo flags.
enum { MC_INFO_MODIFY_TIME = 0x02, MC_INFO_NAME = 0x10, MC_INFO_ALL = 0xFEED };

// Card types of mcGetInfo.
enum { MC_TYPE_NONE = 0, MC_TYPE_PSX = 1, MC_TYPE_PS2 = 2, MC_TYPE_POCKET = 3 };

// Every request returns 0 when started, negative when refused (-1 before
// mcInit or while another request is pending); its own result comes from mcSync.
int mcInit(int type);
// Result 0 or -1: a usable card (-1: a new card in the slot); -2 unformatted,
// below that no card. type: 1 PlayStation card, 2 PlayStation 2 card; free in
// clusters of 1024 bytes.
int mcGetInfo(int port, int slot, int *type, int *free, int *format);
// Lists the entries matching name ("/FOLDER/*"); result: records filled.
int mcGetDir(int port, int slot, const char *name, unsigned mode, int maxent, sceMcTblGetDir *table);
// Result 0 made, -4 exists.
int mcMkDir(int port, int slot, const char *name);
// Result 0 deleted, negative not (a folder must be empty).
int mcDelete(int port, int slot, const char *name);
// flags: MC_INFO_MODIFY_TIME, MC_INFO_NAME (EntryName), MC_INFO_ALL (AttrFile
// plus creation and modification times).
int mcSetFileInfo(int port, int slot, const char *name, const sceMcTblGetDir *info, unsigned flags);
// Waits for the pending request (mode 0). 1 when one completed (*result set),
// -1 when none was pending.
int mcSync(int mode, int *cmd, int *result);
