// IOP driver loading: the core module set, the drivers loaded on first need
// behind their flags, driver files named in the settings, and power-off.
#pragma once
#include <cstdint>

// One byte flag per loaded module or started service.
enum LoadFlag {
    LF_HDD_STACK = 5,
    LF_CDFS = 6,
    LF_USBD = 7,
    LF_USB_MASS = 8,
    LF_USB_KBD = 10,
    LF_HDL_INFO = 11,
    LF_POWEROFF_MODULE = 12,
    LF_DEV9 = 13,
    LF_ATAD = 14,
    LF_HDD = 15,
    LF_PFS = 16,
    LF_VMC = 18,
    LF_DEV9_USABLE = 19,
    LF_QUIET_HDD = 20,  // suppresses "Loading HDD Modules..." (1 at start)
    LF_POWEROFF = 21,
    LF_KBD_STARTED = 22,
    LOAD_FLAG_COUNT = 24,
};
extern uint8_t LoadFlags[LOAD_FLAG_COUNT];

// USB mass units the folder listing scans: 10 with the carried driver, else 1.
extern int massUnitCount;

// The modules the system starts, with their flags and argument blocks.
enum IopModuleId {
    MOD_FILE_MANAGER,
    MOD_FILE_MANAGER_RPC,
    MOD_ALLOW_DVDV,
    MOD_SIO2MAN,
    MOD_MCMAN,
    MOD_MCSERV,
    MOD_PADMAN,
    MOD_CDFS,
    MOD_DEV9,
    MOD_ATAD,
    MOD_HDD,
    MOD_PFS,
    MOD_USBD,
    MOD_USB_MASS,
    MOD_USB_KBD,
    MOD_POWEROFF,
    MOD_VMC_FS,
    MOD_HDL_INFO,
    IOP_MODULE_COUNT,
};
struct IopModule {
    const char *name;            // as the module calls itself
    const unsigned char *image;  // carried image, or null (ROM file / none)
    unsigned int imageSize;
    const char *romPath;         // loaded from the boot ROM when not null
    int flag;                    // LoadFlags index, -1 for none
    int argLen;                  // bytes of the argument block, NULs included
    const char *args;
};
extern const IopModule iopModules[IOP_MODULE_COUNT];

void patchIopLoader();
void loadCoreIopModules();
void ensureCdfsDriver();
void ensureDev9Driver();
void ensureHddDrivers();
void ensurePowerOffHandler();
void ensureHddStack();
void ensureVmcDriver();
void ensureHdlInfoDriver();
void ensureUsbdDriver();
void ensureUsbMassDriver();
void ensureUsbKbdDriver();

// 2 loaded from the file at path, 1 started from the image, 0 neither.
int loadIopModuleFileOrImage(const char *path, const void *image, unsigned int size);
// Turns a configured file path into one the IOP loads from (out: 1025 bytes).
void toIopModulePath(const char *path, char *out);
// Whole file in a 64-byte-aligned block the caller frees with free();
// null and *size 0 when it cannot be read.
void *readFileToBuffer(const char *path, int *size);

// The power-button callback (runs on the power-off library's thread).
void onPowerButton(void *arg);
// Closes the HDD and USB file systems and switches the console off.
void powerOffConsole();
// Busy wait of n units of 16 777 216 empty passes.
void spinDelay(int n);

// Back to the state at program start (tests).
void resetIopDrivers();
