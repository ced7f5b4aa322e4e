// The ROM version, the region and the default system-menu path; the IOP
// reboot of start-up.
#include <cstdio>
#include <cstring>

#include "ee/fileXio_rpc.h"
#include "ee/iopcontrol.h"
#include "ee/libmc.h"
#include "ee/loadfile.h"
#include "ee/sifrpc.h"
#include "launcher/device_io.h"
#include "launcher/iop_drivers.h"
#include "launcher/startup.h"

// The RPC link is set up before the reset and again after it, since the reset breaks it. File
// loading must be ready before the core modules are loaded, and fileXio and the memory card client
// start after those loads.
void rebootIop()
{
    SifInitRpc(0);
    while (!SifIopReset("", 0)) {
    }
    while (!SifIopSync()) {
    }
    SifInitRpc(0);
    SifLoadFileInit();
    patchIopLoader();
    // These flags must be 0 before the loads below, because a reset IOP no longer holds the
    // modules loaded earlier.
    for (int flag : {LF_HDD_STACK, LF_CDFS, LF_USBD, LF_USB_MASS, LF_USB_KBD, LF_VMC})
        LoadFlags[flag] = 0;
    loadCoreIopModules();
    ensureCdfsDriver();
    fileXioInit();
    fileXioSetRWBufferSize(0x20000);
    mcInit(0);
}

// A romTvMode of -1 means not read yet. A failed open is remembered too, as region X and mode 1.
int32_t readRomVersion()
{
    if (romTvMode != -1)
        return romTvMode;
    char path[] = "rom0:ROMVER";
    int fd = devOpen(path, 0);
    if (fd < 0) {
        std::memset(romVersion, 0, sizeof romVersion);
        regionLetter = 'X';
        romTvMode = 1;
        return romTvMode;
    }
    std::memset(romVersion, 0, sizeof romVersion);
    devRead(fd, romVersion, 16);
    devClose(fd);
    romVersion[15] = 0;
    switch (romVersion[4]) {
    case 'A':
    case 'H':
        regionLetter = 'A';
        break;
    case 'C':
        regionLetter = 'C';
        break;
    case 'E':
        regionLetter = 'E';
        break;
    case 'J':
        regionLetter = 'I';
        break;
    default:
        regionLetter = 'X';
        break;
    }
    romTvMode = romVersion[4] == 'E' ? 2 : 1;
    return romTvMode;
}

// Example: "0110A" gives mc:/BAEXEC-SYSTEM/osd120.elf. The table compares the raw region
// character, so an 'H' ROM gets letter A but keeps osdmain.elf.
void setDefaultOsdPath()
{
    readRomVersion();
    struct OsdName {
        char region;
        const char *version;
        const char *file;
    };
    static const OsdName names[] = {
        {'A', "0110", "osd120.elf"},
        {'E', "0120", "osd130.elf"},
        {'J', "0100", "osdsys.elf"},
        {'J', "0101", "osd110.elf"},
    };
    const char *file = "osdmain.elf";
    for (const auto &n : names)
        if (romVersion[4] == n.region && std::strncmp(romVersion, n.version, 4) == 0)
            file = n.file;
    std::snprintf(defaultOsdPath, sizeof defaultOsdPath, "mc:/B%cEXEC-SYSTEM/%s", regionLetter, file);
}
