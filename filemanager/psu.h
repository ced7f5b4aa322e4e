// .psu save archives and "PS2_MC_Backup_Attributes.BUP.bin" attribute files.
#pragma once
#include "ee/libmc.h"
#include "ee/types.h"
#include "filemanager/dir_entry.h"

// One 512-byte entry header of an archive (little-endian).
struct PsuHeader {
    u16 attr;
    u16 reserve1;
    u32 size;  // folder: entries that follow; file: bytes; "." and "..": 0
    sceMcStDateTime created;
    u8 unused1[8];
    sceMcStDateTime modified;
    u32 reserve2;
    u32 pdaAplNo;
    u8 unused2[24];
    unsigned char name[32];  // NUL-padded, not terminated at 32 characters
    u8 unused3[416];
};
static_assert(sizeof(PsuHeader) == 512);

#define PSU_ATTR_FILE_NAME "PS2_MC_Backup_Attributes.BUP.bin"
enum { PSU_BLOCK = 512, PSU_UNIT = 1024, MC_RECORD_SIZE = 64 };

void psuHeaderZero(void *block);
void psuPadFill(void *block);

// Headers as an export writes them.
void psuFolderHeader(PsuHeader *h, const sceMcTblGetDir &folder, u32 entries);
void psuDotHeader(PsuHeader *h, const sceMcTblGetDir &folder, const char *name);
void psuFileHeader(PsuHeader *h, const sceMcTblGetDir &file);
// The 0xFF fill after size bytes of data.
int psuPadCount(u32 size);
// The header's record in the card's layout (all fields the header holds).
void psuHeaderRecord(const PsuHeader &h, sceMcTblGetDir *out);
// name (room for 33 bytes) = the header's 32 name bytes, terminated.
void psuHeaderName(const PsuHeader &h, char *name);

// The archive's path for the export of source (a save folder in sourceFolder)
// to targetPath (target folder + the folder's name): title, date and device
// limit applied, ".psu" appended. out has room for 1025 bytes; false when
// the result would not fit.
bool psuArchiveName(const char *targetPath, const char *sourceFolder, const DirEntry &source, char *out);
