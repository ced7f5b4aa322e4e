// IOP driver loading and power-off.
#include "launcher/iop_drivers.h"

#include "ee/fileXio_rpc.h"
#include "ee/libcdvd.h"
#include "ee/libpoweroff.h"
#include "ee/loadfile.h"
#include "ee/sbv_patches.h"
#include "ee/stream.h"
#include "launcher/device_io.h"
#include "launcher/draw.h"
#include "launcher/language.h"
#include "launcher/mount_table.h"
#include "filemanager/hdl_info_client.h"
#include "launcher/settings.h"
#include "resources/iop_images.h"

// The 1 stands at index 20, LF_QUIET_HDD, so loading the HDD modules starts out without a message.
// The assertion below catches a flag inserted before it, which would move the 1 to another
// meaning.
uint8_t LoadFlags[LOAD_FLAG_COUNT] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
static_assert(LF_QUIET_HDD == 20);
int massUnitCount = 1;

namespace {

constexpr int kPathSize = 1025;

// Module arguments are strings laid end to end, each with its own NUL, and the length passed on
// counts the last one as well: 3 + 2 + 3 + 3 = 11 bytes.
const char hddArgs[] = "-o\0" "4\0" "-n\0" "20";
const char pfsArgs[] = "-m\0" "4\0" "-o\0" "10\0" "-n\0" "40";
static_assert(sizeof hddArgs == 11 && sizeof pfsArgs == 17);

// Result of the last mass-storage load: 2 file, 1 image, 0 none.
int massLoadResult;

}  // namespace

// Indexed by IopModuleId, so the entries must stay in the order of that enum. A flag of -1 means
// that no load flag guards the module, and an entry with a ROM path needs no image.
const IopModule iopModules[IOP_MODULE_COUNT] = {
    {"IOX/File_Manager", iopImageFileManager, iopImageFileManagerSize, nullptr, -1, 0, nullptr},
    {"IOX/File_Manager_Rpc", iopImageFileManagerRpc, iopImageFileManagerRpcSize, nullptr, -1, 0, nullptr},
    {"AllowDVDV", iopImageAllowDvdv, iopImageAllowDvdvSize, nullptr, -1, 0, nullptr},
    {"SIO2MAN", nullptr, 0, "rom0:SIO2MAN", -1, 0, nullptr},
    {"mcman_cex", iopImageMcman, iopImageMcmanSize, nullptr, -1, 0, nullptr},
    {"mcserv", iopImageMcserv, iopImageMcservSize, nullptr, -1, 0, nullptr},
    {"PADMAN", nullptr, 0, "rom0:PADMAN", -1, 0, nullptr},
    {"cdfs", iopImageCdfs, iopImageCdfsSize, nullptr, LF_CDFS, 0, nullptr},
    {"dev9", iopImageDev9, iopImageDev9Size, nullptr, LF_DEV9, 0, nullptr},
    {"atad", iopImageAtad, iopImageAtadSize, nullptr, LF_ATAD, 0, nullptr},
    {"hdd_driver", iopImageHdd, iopImageHddSize, nullptr, LF_HDD, (int)sizeof hddArgs, hddArgs},
    {"pfs_driver", iopImagePfs, iopImagePfsSize, nullptr, LF_PFS, (int)sizeof pfsArgs, pfsArgs},
    {"usbd", iopImageUsbd, iopImageUsbdSize, nullptr, LF_USBD, 0, nullptr},
    {"usbhdfsd", iopImageUsbMass, iopImageUsbMassSize, nullptr, LF_USB_MASS, 0, nullptr},
    {"ps2kbd", iopImageUsbKbd, iopImageUsbKbdSize, nullptr, LF_USB_KBD, 0, nullptr},
    {"Poweroff_Handler", iopImagePoweroff, iopImagePoweroffSize, nullptr, LF_POWEROFF_MODULE, 0, nullptr},
    {"vmc_fs", iopImageVmcFs, iopImageVmcFsSize, nullptr, LF_VMC, 0, nullptr},
    {"hdl_info", iopImageHdlInfo, iopImageHdlInfoSize, nullptr, LF_HDL_INFO, 0, nullptr},
};

namespace {

// Starts a module from its carried image or its ROM file. The module id (or
// a negative error); *modResult gets the module's own result.
int startModule(IopModuleId id, int *modResult)
{
    const IopModule &m = iopModules[id];
    *modResult = -1;
    // This loader call gives only the module id and no result of the module itself, so a
    // successful load is reported as result 0.
    if (m.romPath) {
        int r = SifLoadModule(m.romPath, 0, nullptr);
        *modResult = r >= 0 ? 0 : r;
        return r;
    }
    if (!m.image || m.imageSize == 0)
        return -2;  // not carried in this build
    return SifExecModuleBuffer(const_cast<unsigned char *>(m.image), m.imageSize, (u32)m.argLen,
                               m.args, modResult);
}

void startOnce(IopModuleId id)
{
    int flag = iopModules[id].flag;
    if (flag >= 0) {
        if (LoadFlags[flag])
            return;
        // Set before the start and left set if it fails, so a module that cannot start is tried
        // once and not at each call.
        LoadFlags[flag] = 1;
    }
    int modResult;
    startModule(id, &modResult);
}

bool startedWell(int id, int modResult)
{
    // A module that asks to be unloaded (result 1) or failed did not start.
    return id >= 0 && modResult >= 0 && modResult != 1;
}

const char *driverFileSetting(IopModuleId id)
{
    if (!settings)
        return "";
    switch (id) {
    case MOD_USBD:
        return settings->USBD_FILE;
    case MOD_USB_MASS:
        return settings->USBMASS_FILE;
    case MOD_USB_KBD:
        return settings->USBKBD_FILE;
    default:
        return "";
    }
}

}  // namespace

// Must run before other modules are loaded: the first patch lets the IOP start modules from
// memory, as SifExecModuleBuffer needs, and the second lets it load module files from devices it
// would otherwise refuse.
void patchIopLoader()
{
    sbv_patch_enable_lmb();
    sbv_patch_disable_prefix_check();
}

void loadCoreIopModules()
{
    // The order is a dependency order: the memory card and pad modules use SIO2MAN, and mcserv
    // works on top of mcman.
    static const IopModuleId core[] = {MOD_FILE_MANAGER, MOD_FILE_MANAGER_RPC, MOD_ALLOW_DVDV,
                                       MOD_SIO2MAN, MOD_MCMAN, MOD_MCSERV, MOD_PADMAN};
    for (IopModuleId id : core) {
        int modResult;
        startModule(id, &modResult);
    }
}

void ensureCdfsDriver()
{
    // startOnce tests the same flag, but the test is needed here too so that sceCdInit is not
    // repeated on later calls.
    if (LoadFlags[LF_CDFS])
        return;
    sceCdInit(1);
    startOnce(MOD_CDFS);
}

void ensureDev9Driver()
{
    if (LoadFlags[LF_DEV9])
        return;
    LoadFlags[LF_DEV9] = 1;
    int modResult = -1;
    int id = startModule(MOD_DEV9, &modResult);
    // LF_DEV9 records that the start was tried, LF_DEV9_USABLE that it worked. powerOffConsole
    // relies on the second one before it talks to the device.
    LoadFlags[LF_DEV9_USABLE] = (id >= 0 && modResult == 0) ? 1 : 0;
}

void ensureHddDrivers()
{
    // Each driver builds on the one before: the expansion interface, the ATA driver, the partition
    // layer and then the file system.
    ensureDev9Driver();
    startOnce(MOD_ATAD);
    startOnce(MOD_HDD);
    startOnce(MOD_PFS);
}

void ensurePowerOffHandler()
{
    if (LoadFlags[LF_POWEROFF])
        return;
    LoadFlags[LF_POWEROFF] = 1;
    startOnce(MOD_POWEROFF);
    poweroffInit();
    // The callback can be set only once the module runs and poweroffInit has connected to it.
    poweroffSetCallback(onPowerButton, nullptr);
    ensureDev9Driver();
}

void ensureHddStack()
{
    if (LoadFlags[LF_HDD_STACK])
        return;
    // Set first, so later calls return at once; toIopModulePath calls this for each HDD path it
    // converts.
    LoadFlags[LF_HDD_STACK] = 1;
    if (!LoadFlags[LF_QUIET_HDD])
        showMessage(uiText(8, "Loading HDD Modules..."));
    ensurePowerOffHandler();
    ensureHddDrivers();
}

void ensureVmcDriver()
{
    startOnce(MOD_VMC_FS);
}

void ensureHdlInfoDriver()
{
    if (LoadFlags[LF_HDL_INFO])
        return;
    LoadFlags[LF_HDL_INFO] = 1;
    showMessage(uiText(7, "Loading HDL Info Module..."));
    int modResult;
    // Without a started module there is no service to bind to; its result
    // is read only after the start has set it.
    int id = startModule(MOD_HDL_INFO, &modResult);
    if (startedWell(id, modResult))
        hdlInfoBindRpc();
}

void ensureUsbdDriver()
{
    if (LoadFlags[LF_USBD])
        return;
    const IopModule &m = iopModules[MOD_USBD];
    // Unlike in startOnce, the flag is set only after a successful load, so a failed one is tried
    // again at the next call.
    if (loadIopModuleFileOrImage(driverFileSetting(MOD_USBD), m.image, m.imageSize) != 0)
        LoadFlags[LF_USBD] = 1;
}

void ensureUsbMassDriver()
{
    ensureUsbdDriver();
    // The mass-storage driver needs the USB driver below it, so it is not even tried while LF_USBD
    // is clear.
    if (LoadFlags[LF_USBD] && !LoadFlags[LF_USB_MASS]) {
        const IopModule &m = iopModules[MOD_USB_MASS];
        massLoadResult = loadIopModuleFileOrImage(driverFileSetting(MOD_USB_MASS), m.image, m.imageSize);
        if (massLoadResult != 0) {
            // The wait comes before the flag is set and the function returns, so callers meet the
            // driver only after it has had time to settle.
            spinDelay(3);
            LoadFlags[LF_USB_MASS] = 1;
        }
    }
    // Ten units are offered only with the carried image; a driver loaded from the user's file, or
    // none at all, leaves one.
    massUnitCount = massLoadResult == 1 ? 10 : 1;
}

void ensureUsbKbdDriver()
{
    ensureUsbdDriver();
    if (LoadFlags[LF_USBD] && !LoadFlags[LF_USB_KBD]) {
        const IopModule &m = iopModules[MOD_USB_KBD];
        if (loadIopModuleFileOrImage(driverFileSetting(MOD_USB_KBD), m.image, m.imageSize) != 0)
            LoadFlags[LF_USB_KBD] = 1;
    }
}

int loadIopModuleFileOrImage(const char *path, const void *image, unsigned int size)
{
    char iopPath[kPathSize];
    toIopModulePath(path, iopPath);
    // The user's file goes first and the carried image is the fallback. For a file only the module
    // id is checked, as this call does not hand back the module's own result.
    if (iopPath[0] != '\0' && SifLoadModule(iopPath, 0, nullptr) >= 0)
        return 2;
    if (image && size != 0) {
        int modResult = -1;
        int id = SifExecModuleBuffer(const_cast<void *>(image), size, 0, nullptr, &modResult);
        // A module that failed to start counts as not loaded.
        return startedWell(id, modResult) ? 1 : 0;
    }
    return 0;
}

// The buffer at out must hold kPathSize bytes, as the size is not passed. An HDD path loads the
// HDD modules and mounts the partition on the way, so the call can take time and leaves a mount
// behind.
void toIopModulePath(const char *path, char *out)
{
    if (std::strncmp(path, "mass", 4) == 0) {
        std::snprintf(out, kPathSize, "%s", path);
        char *slash = std::strchr(out, '/');
        // Removes the slash right after the device colon: "mass:/usbd.irx" has it at index 5 and
        // becomes "mass:usbd.irx". The count includes the terminator.
        if (slash && slash - out < 7 && slash > out && slash[-1] == ':')
            std::memmove(slash, slash + 1, std::strlen(slash + 1) + 1);
    } else if (std::strncmp(path, "hdd0:/", 6) == 0) {
        ensureHddStack();
        const char *name = path + 6;
        const char *slash = std::strchr(name, '/');
        out[0] = '\0';  // no loadable file unless the partition mounts
        // A partition without a file behind it leaves out empty, which loadIopModuleFileOrImage
        // takes as no file.
        if (!slash || slash[1] == '\0')
            return;
        char partition[kPathSize];
        std::snprintf(partition, sizeof partition, "hdd0:%.*s", (int)(slash - name), name);
        // "hdd0:/DATA/drv/a.irx" mounts "hdd0:DATA" and, on slot 0, gives "pfs0:/drv/a.irx".
        int slot = pfsMountPartition(partition);
        if (slot >= 0)
            std::snprintf(out, kPathSize, "pfs%d:%s", slot, slash);
    } else if (std::strncmp(path, "cdfs", 4) == 0) {
        std::snprintf(out, kPathSize, "%s", path);
        // Mode 0 blocks until the drive is ready, so the path is not used while the disc is still
        // spinning up.
        sceCdDiskReady(0);
    } else {
        resolveDevicePath(path, out);
    }
}

// The caller owns the buffer and releases it with free. Null with *size 0 stands for an empty file
// as much as for one that cannot be opened or read. No terminator is added to the bytes.
void *readFileToBuffer(const char *path, int *size)
{
    *size = 0;
    char iopPath[kPathSize];
    toIopModulePath(path, iopPath);
    FILE *f = ps2Fopen(iopPath, "r");
    if (!f)
        return nullptr;
    void *buffer = nullptr;
    long length = 0;
    if (std::fseek(f, 0, SEEK_END) == 0)
        length = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (length > 0) {
        // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes become 128,
        // while 1536 stays as it is.
        size_t rounded = ((size_t)length + 63) & ~(size_t)63;
        buffer = std::aligned_alloc(64, rounded);
        // A short read leaves no half-filled buffer behind.
        if (buffer && std::fread(buffer, 1, (size_t)length, f) != (size_t)length) {
            std::free(buffer);
            buffer = nullptr;
        }
        if (buffer)
            *size = (int)length;
    }
    std::fclose(f);
    return buffer;
}

void onPowerButton(void *arg)
{
    (void)arg;
    powerOffConsole();
}

void powerOffConsole()
{
    // Without a working expansion interface these calls are left out and only the mass-storage
    // call and the shutdown itself remain.
    if (LoadFlags[LF_DEV9_USABLE]) {
        fileXioDevctl("pfs:", 0x5003, nullptr, 0, nullptr, 0);
        // Retried until the driver accepts it; a missing device never will.
        int r;
        do {
            r = fileXioDevctl("dev9x:", 0x4402, nullptr, 0, nullptr, 0);
        } while (r < 0 && r != -19);
    }
    fileXioDevctl("mass:", 1, nullptr, 0, nullptr, 0);
    poweroffShutdown();
}

void spinDelay(int n)
{
    for (int unit = 0; unit < n; unit++) {
        // The empty volatile asm keeps the compiler from removing the loop. One unit is 2^24
        // turns, so the time depends on the CPU, and nothing else runs in this thread meanwhile.
        for (uint32_t i = 0; i < 16777216u; i++)
            __asm__ __volatile__("");
    }
}

void resetIopDrivers()
{
    // Only the bookkeeping goes back to its starting values. Modules already on the IOP stay
    // there, and the next ensure call will start them again.
    std::memset(LoadFlags, 0, sizeof LoadFlags);
    LoadFlags[LF_QUIET_HDD] = 1;
    massUnitCount = 1;
    massLoadResult = 0;
}
