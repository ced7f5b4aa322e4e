/*
 * Tracks what kind of disc is in the drive and works out how it boots. updateDiscState does one
 * poll: it keeps the old type, asks the drive for the new one and, when that has changed to one of
 * two DVD types, looks for the ESR mark. Separately, readDiscSystemCnf empties the boot fields,
 * feeds each entry of the disc's SYSTEM.CNF to takeSystemCnfEntry and derives bootDiscKind. The
 * results stay in globals that the next poll or read overwrites.
 */
#include "launcher/disc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ee/libcdvd.h"
#include "launcher/cnf.h"
#include "launcher/device_io.h"

const DiscTypeName discTypeNames[] = {
    {0x00, "!"},
    {0x01, "??"},
    {0x02, "CD ?"},
    {0x03, "DVD-SL ?"},
    {0x04, "DVD-DL ?"},
    {0x05, "Unknown"},
    {0x10, "PS1 CD"},
    {0x11, "PS1 CDDA"},
    {0x12, "PS2 CD"},
    {0x13, "PS2 CDDA"},
    {0x14, "PS2 DVD"},
    {0x15, "ESR DVD (off)"},
    {0x16, "ESR DVD (on)"},
    {0xFD, "Audio CD"},
    {0xFE, "Video DVD"},
    {0xFF, "Unsupported"},
    {0x00, ""},
};

// -1 matches no code in the table, so the first poll that finds a disc counts as a change.
int32_t discType = -1;
int32_t previousDiscType = -1;
int32_t shownDiscType = -1;
int32_t bootDiscKind = 0;
char sysCnfBoot[1025] = "";
char sysCnfBoot2[1025] = "";
char sysCnfVer[16] = "";
char sysCnfVmode[16] = "";

const char *discTypeName(int32_t code)
{
    int found = 0;
    // The end of the table is known by its empty name; its code 0x00 also belongs to row 0.
    for (int i = 0; discTypeNames[i].name[0]; i++)
        if (discTypeNames[i].code == code)
            found = i;
    return discTypeNames[found].name;
}

int32_t probeDiscType()
{
    discType = sceCdGetDiskType();
    return (discType >= 0x10 && discType <= 0x14) || discType == 0xFD || discType == 0xFE;
}

int32_t updateDiscState()
{
    // The old type must be saved before probeDiscType overwrites discType, or no change could be
    // seen.
    previousDiscType = discType;
    int accepted = probeDiscType();
    shownDiscType = discType;
    if (accepted) {
        if (discType != previousDiscType && (discType == 0xFE || discType == 0x14)) {
            int r = Check_ESR_Disc();
            std::printf("Check_ESR_Disc => %d\n", r);
            if (r > 0)
                shownDiscType = discType == 0x14 ? DISC_ESR_ON : DISC_ESR_OFF;
        }
        // The drive is stopped after a poll that found an accepted disc, and sceCdSync(0) waits
        // until the stop is done.
        sceCdStop();
        sceCdSync(0);
    }
    return shownDiscType;
}

int32_t Check_ESR_Disc()
{
    sceCdRMode mode = {5, 1, 0, 0};
    alignas(64) static unsigned char sector[CD_DVDV_SECTOR_SIZE];
    // Clearing the static buffer keeps a mark read from an earlier disc from matching again.
    std::memset(sector, 0, sizeof sector);
    int started = sceCdReadDVDV(14, 1, sector, &mode);
    // The read runs in the background, so the data and the error code count only after this wait.
    sceCdSync(0);
    if (started == 0 || sceCdGetError() != 0)
        return -1;
    return std::memcmp(sector + 37, "+NSR", 4) == 0 ? 1 : 0;
}

namespace {

// Appends at most max characters of value, and never past the field; a key
// repeated on a disc must not overrun what it fills.
void appendValue(char *field, size_t fieldSize, const char *value, size_t max)
{
    size_t have = std::strlen(field);
    // One byte is held back for the terminator. Two 9-character VER values in the 16-byte field
    // store 9 and then 6 characters, 15 in all.
    size_t room = fieldSize - 1 - have;
    size_t n = std::strlen(value);
    if (n > max)
        n = max;
    if (n > room)
        n = room;
    std::memcpy(field + have, value, n);
    field[have + n] = 0;
}

}  // namespace

int32_t takeSystemCnfEntry(const char *name, const char *value)
{
    // Keys match by exact case. The 1024 limit fills a boot field up to its terminator, while VER
    // and VMODE values are cut to 9 characters.
    if (std::strcmp(name, "BOOT") == 0)
        appendValue(sysCnfBoot, sizeof sysCnfBoot, value, 1024);
    else if (std::strcmp(name, "BOOT2") == 0)
        appendValue(sysCnfBoot2, sizeof sysCnfBoot2, value, 1024);
    else if (std::strcmp(name, "VER") == 0)
        appendValue(sysCnfVer, sizeof sysCnfVer, value, 9);
    else if (std::strcmp(name, "VMODE") == 0)
        appendValue(sysCnfVmode, sizeof sysCnfVmode, value, 9);
    else
        return 0;
    return 1;
}

int32_t readDiscSystemCnf()
{
    bootDiscKind = 0;
    // Values are appended, so without this the last disc's text would stay in front of the new
    // one.
    sysCnfBoot[0] = sysCnfBoot2[0] = sysCnfVer[0] = sysCnfVmode[0] = 0;
    char *text = readCnfFile("cdrom0:\\SYSTEM.CNF;1");
    bool hadText = text != nullptr;
    if (text) {
        char *cursor = text;
        char *name;
        char *value;
        while (nextCnfEntry(&cursor, &name, &value))
            takeSystemCnfEntry(name, value);
        std::free(text);
    }
    if (sysCnfBoot2[0])
        bootDiscKind = 2;
    else if (sysCnfBoot[0])
        bootDiscKind = 1;
    if (!sysCnfBoot[0])
        std::strcpy(sysCnfBoot, "???");
    if (!sysCnfVer[0])
        std::strcpy(sysCnfVer, "???");
    // The known file names are tried only when SYSTEM.CNF could not be read; a file without boot
    // keys leaves the kind at 0.
    if (!hadText) {
        struct Fallback {
            const char *file;
            const char *boot;
        };
        static const Fallback fallbacks[] = {
            {"cdrom0:\\PSXMYST\\MYST.CCS;1", "SLPS_000.24"},
            {"cdrom0:\\CDROM\\LASTPHOT\\ALL_C.NBN;1", "SLPS_000.65"},
            {"cdrom0:\\PSX.EXE;1", nullptr},
        };
        for (const auto &f : fallbacks) {
            // fileExists may shorten its argument in place, so it gets a writable copy instead of
            // the literal.
            char path[64];
            std::snprintf(path, sizeof path, "%s", f.file);
            if (fileExists(path)) {
                if (f.boot)
                    std::strcpy(sysCnfBoot, f.boot);
                bootDiscKind = 1;
                break;
            }
        }
    }
    return bootDiscKind;
}

void resetDiscState()
{
    discType = previousDiscType = shownDiscType = -1;
    bootDiscKind = 0;
    sysCnfBoot[0] = sysCnfBoot2[0] = sysCnfVer[0] = sysCnfVmode[0] = 0;
}
