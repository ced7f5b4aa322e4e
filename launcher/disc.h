// Disc handling: the drive poll, the ESR mark and the disc's SYSTEM.CNF.
#pragma once
#include <cstdint>

struct DiscTypeName {
    int32_t code;
    char name[16];
};
// Rows in order, ended by a row with an empty name.
extern const DiscTypeName discTypeNames[];

enum { DISC_ESR_OFF = 0x15, DISC_ESR_ON = 0x16 };

extern int32_t discType;
extern int32_t previousDiscType;
extern int32_t shownDiscType;
extern int32_t bootDiscKind;
extern char sysCnfBoot[1025];
extern char sysCnfBoot2[1025];
extern char sysCnfVer[16];
extern char sysCnfVmode[16];

// The name of a type code: the last matching row, else row 0 ("!").
const char *discTypeName(int32_t code);
// discType := the drive's type; 1 when it is a disc the system accepts.
int32_t probeDiscType();
// The disc poll; returns shownDiscType.
int32_t updateDiscState();
// 1 the disc carries the ESR mark, 0 it does not, -1 the read failed.
int32_t Check_ESR_Disc();
// Reads "cdrom0:\SYSTEM.CNF;1"; returns bootDiscKind.
int32_t readDiscSystemCnf();
// 1 when name is one of the SYSTEM.CNF keys (its value was stored).
int32_t takeSystemCnfEntry(const char *name, const char *value);
// Disc state back to power-on values (tests).
void resetDiscState();
