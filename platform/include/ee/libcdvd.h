// CD/DVD drive client.
#pragma once
#include "ee/types.h"

// Disc type codes as sceCdGetDiskType reports them.
enum {
    SCECdNODISC = 0x00,
    SCECdDETCT = 0x01,
    SCECdDETCTCD = 0x02,
    SCECdDETCTDVDS = 0x03,
    SCECdDETCTDVDD = 0x04,
    SCECdUNKNOWN = 0x05,
    SCECdPSCD = 0x10,
    SCECdPSCDDA = 0x11,
    SCECdPS2CD = 0x12,
    SCECdPS2CDDA = 0x13,
    SCECdPS2DVD = 0x14,
    SCECdCDDA = 0xFD,
    SCECdDVDV = 0xFE,
    SCECdIllegalMedia = 0xFF,
};

// Sector read mode.
struct sceCdRMode {
    u8 trycount;
    u8 spindlctrl;
    u8 datapattern;
    u8 pad;
};

// Date and time of the console's clock, as BCD bytes (Japan time).
struct sceCdCLOCK {
    u8 stat;
    u8 second;
    u8 minute;
    u8 hour;
    u8 pad;
    u8 day;
    u8 month;
    u8 year;  // years since 2000
};

// Raw DVD-Video sector: 12-byte header, 2048 user bytes, 4 trailing bytes.
enum { CD_DVDV_SECTOR_SIZE = 2064, CD_SECTOR_SIZE = 2048 };

// Starts the client; mode 1 does not wait for a disc. 1 on success.
int sceCdInit(int mode);
// The disc type code of the disc in the tray (SCECdNODISC for none).
int sceCdGetDiskType(void);
// mode 0 waits until the drive is ready. 2 ready, 6 not ready (no disc).
int sceCdDiskReady(int mode);
// Starts stopping the disc. 1 when the command was started.
int sceCdStop(void);
// mode 0 waits for the running command; 0 when it has ended.
int sceCdSync(int mode);
// 0 when the last command succeeded, else its error code.
int sceCdGetError(void);
// Starts reading count 2048-byte sectors from lsn. 1 started, 0 not.
int sceCdRead(u32 lsn, u32 count, void *buf, sceCdRMode *mode);
// Starts reading count raw 2064-byte DVD-Video sectors. 1 started, 0 not.
int sceCdReadDVDV(u32 lsn, u32 count, void *buf, sceCdRMode *mode);
// Reads the console's clock. 1 on success.
int sceCdReadClock(sceCdCLOCK *clock);
