// Module loading through the console: the core set, the drivers behind
// their flags, driver files from the settings, and the USB unit count.
#include <gtest/gtest.h>

#include "filemanager/hdl_info_client.h"

#include <string>
#include <vector>

#include "core/console.h"
#include "core/device_table.h"
#include "hdd/hdd_sim.h"
#include "core/run_state.h"
#include "gs/gs_sim.h"
#include "launcher/draw.h"
#include "launcher/iop_drivers.h"
#include "launcher/language.h"
#include "launcher/mount_table.h"
#include "launcher/settings.h"
#include "sim_console_fixture.h"

namespace {

// "name|args|source" of every module started since the mark.
std::vector<std::string> loadsSince(size_t mark)
{
    // The mark is a size of the module list taken earlier, so 0 returns everything started so far
    // in the test. The three fields are joined by bars, and a module started without arguments
    // leaves an empty middle field, as in "dev9||image".
    std::vector<std::string> out;
    const auto &mods = sim::loadedModules();
    for (size_t i = mark; i < mods.size(); i++)
        out.push_back(mods[i].name + "|" + mods[i].args + "|" + mods[i].source);
    return out;
}

// Packs arguments the way a module receives them: every string keeps its own NUL, the last one
// too. {"-o", "4", "-n", "20"} becomes 3 + 2 + 3 + 3 = 11 bytes. The NULs sit inside the
// std::string, so a comparison covers them.
std::string block(std::initializer_list<const char *> parts)
{
    std::string b;
    for (const char *p : parts) {
        b += p;
        b += '\0';
    }
    return b;
}

}  // namespace

class IopDrivers : public ConsoleFolder {
protected:
    Settings record{};
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        resetIopDrivers();
        resetMountTable();
        // The loaders read the global settings pointer, so it must point at this test's own record
        // before one of them runs.
        settings = &record;
        // The core set takes these two from rom0: by path and not from a carried image, so the
        // files have to exist before loadCoreIopModules runs.
        put("rom0/SIO2MAN", "rom module");
        put("rom0/PADMAN", "rom module");
    }
    void TearDown() override
    {
        // The record is a member of the fixture and goes with it, so the global pointer must not
        // outlive the test.
        settings = nullptr;
        resetIopDrivers();
        resetMountTable();
        ConsoleFolder::TearDown();
    }
    // The limit of 1025 bytes includes the NUL: a path over 1024 characters is cut. The field
    // passed in must be at least that large.
    void setDriverFile(char *field, const std::string &path) { std::snprintf(field, 1025, "%s", path.c_str()); }
};

TEST_F(IopDrivers, CoreSetInOrder)
{
    patchIopLoader();
    loadCoreIopModules();
    std::vector<std::string> expected = {
        "IOX/File_Manager||image", "IOX/File_Manager_Rpc||image", "AllowDVDV||image",
        "rom0:SIO2MAN||rom0:SIO2MAN", "mcman_cex||image", "mcserv||image", "rom0:PADMAN||rom0:PADMAN",
    };
    EXPECT_EQ(loadsSince(0), expected);
}

TEST_F(IopDrivers, HddStackOrderArgumentsAndFlags)
{
    // This fixture never brings up the screen, so the stack is loaded with the quiet flag set,
    // which keeps its message from being drawn.
    LoadFlags[LF_QUIET_HDD] = 1;
    ensureHddStack();
    std::vector<std::string> expected = {
        "Poweroff_Handler||image",
        "dev9||image",
        "atad||image",
        "hdd_driver|" + block({"-o", "4", "-n", "20"}) + "|image",
        "pfs_driver|" + block({"-m", "4", "-o", "10", "-n", "40"}) + "|image",
    };
    ASSERT_EQ(loadsSince(0), expected);
    // Entries 3 and 4 are the hdd and pfs drivers; the assertion above guarantees they are there.
    // The lengths count every NUL: 3 + 2 + 3 + 3 = 11, and 3 + 2 + 3 + 3 + 3 + 3 = 17.
    EXPECT_EQ(sim::loadedModules()[3].args.size(), 11u);
    EXPECT_EQ(sim::loadedModules()[4].args.size(), 17u);
    for (int f : {LF_HDD_STACK, LF_POWEROFF, LF_POWEROFF_MODULE, LF_DEV9, LF_DEV9_USABLE, LF_ATAD, LF_HDD, LF_PFS})
        EXPECT_EQ(LoadFlags[f], 1) << "flag " << f;
    EXPECT_TRUE(sim::hdd::pfsDriverLoaded());

    // Every loader again: nothing more is started.
    size_t mark = sim::loadedModules().size();
    ensureHddStack();
    ensureHddDrivers();
    ensureDev9Driver();
    ensurePowerOffHandler();
    EXPECT_TRUE(loadsSince(mark).empty());
}

TEST_F(IopDrivers, EachLoaderStartsItsModuleOnce)
{
    struct Case {
        void (*load)();
        int flag;
        const char *module;
    };
    // Flags carry over from one row to the next, so usbd is already running when the keyboard and
    // mass storage rows are reached.
    const Case cases[] = {
        {ensureCdfsDriver, LF_CDFS, "cdfs"},
        {ensureDev9Driver, LF_DEV9, "dev9"},
        {ensureUsbdDriver, LF_USBD, "usbd"},
        {ensureUsbKbdDriver, LF_USB_KBD, "ps2kbd"},
        {ensureUsbMassDriver, LF_USB_MASS, "usbhdfsd"},
        {ensurePowerOffHandler, LF_POWEROFF, "Poweroff_Handler"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.module);
        size_t mark = sim::loadedModules().size();
        c.load();
        EXPECT_EQ(LoadFlags[c.flag], 1);
        std::vector<std::string> first = loadsSince(mark);
        ASSERT_FALSE(first.empty());
        // Only the last start is compared, because a loader may first start a driver it depends
        // on, as the mass storage loader does with usbd.
        EXPECT_EQ(first.back(), std::string(c.module) + "||image");
        mark = sim::loadedModules().size();
        c.load();
        EXPECT_TRUE(loadsSince(mark).empty());
    }
}

// A module not carried in this build: its loader sets its flag and starts
// nothing.
// The HDL information module is carried: started once, its client bound.
TEST_F(IopDrivers, HdlInfoDriverStartsOnceAndIsBound)
{
    resetHdlInfoClient();
    ensureHdlInfoDriver();
    ensureHdlInfoDriver();
    EXPECT_EQ(LoadFlags[LF_HDL_INFO], 1);
    EXPECT_EQ(loadsSince(0), std::vector<std::string>{"hdl_info||image"});
    EXPECT_EQ(hdlInfoBound, 1);
}

// The virtual-memory-card module is carried: started once, it registers "vmc".
TEST_F(IopDrivers, VmcDriverStartsOnceAndRegistersItsDevice)
{
    ensureVmcDriver();
    ensureVmcDriver();
    EXPECT_EQ(LoadFlags[LF_VMC], 1);
    EXPECT_EQ(loadsSince(0), std::vector<std::string>{"vmc_fs||image"});
    iop_device_t *d = sim::findDevice("vmc");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->desc, "Virtual Memory Card s_Vmc_Driver");
}

TEST_F(IopDrivers, MassUnitCountFollowsWhereTheDriverCameFrom)
{
    // Carried image: ten units.
    ensureUsbMassDriver();
    EXPECT_EQ(massUnitCount, 10);
    ensureUsbMassDriver();
    EXPECT_EQ(massUnitCount, 10);
}

TEST_F(IopDrivers, ConfiguredDriverFileIsLoadedFromItsDevice)
{
    // The length 16 is the 15 characters of the marker text plus its NUL, which therefore ends up
    // in the file.
    put("host/DRV/USBHDFSD.IRX", std::string("SIMMOD:usbhdfsd", 16));
    setDriverFile(record.USBMASS_FILE, "host:DRV/USBHDFSD.IRX");
    ensureUsbMassDriver();
    // A driver from a settings file counts one unit, where the carried image counts ten.
    EXPECT_EQ(massUnitCount, 1);
    std::vector<std::string> loads = loadsSince(0);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0], "usbd||image");
    EXPECT_EQ(loads[1], "usbhdfsd||host:DRV/USBHDFSD.IRX");
}

TEST_F(IopDrivers, MissingDriverFileFallsBackToTheImage)
{
    // Two ways to fail, a device that is not there and a file that is not there, and both must end
    // with the carried image started and the flag set.
    setDriverFile(record.USBD_FILE, "mass:/DRV/USBD.IRX");  // no USB unit yet
    setDriverFile(record.USBKBD_FILE, "host:NOPE.IRX");
    ensureUsbKbdDriver();
    EXPECT_EQ(loadsSince(0), (std::vector<std::string>{"usbd||image", "ps2kbd||image"}));
    EXPECT_EQ(LoadFlags[LF_USBD], 1);
    EXPECT_EQ(LoadFlags[LF_USB_KBD], 1);
}

TEST_F(IopDrivers, ModulePathsForTheIop)
{
    struct Case {
        const char *path;
        const char *iop;
    };
    // Only the mass devices, numbered or not, lose the slash after the colon. A path already
    // without it is unchanged, and cdfs: keeps its slash.
    const Case cases[] = {
        {"mass:/DRV/USBD.IRX", "mass:DRV/USBD.IRX"},
        {"mass0:/A", "mass0:A"},
        {"mass:DRV/X.IRX", "mass:DRV/X.IRX"},
        {"cdfs:/DRV/X.IRX", "cdfs:/DRV/X.IRX"},
        {"host:X.IRX", "host:X.IRX"},
    };
    for (const Case &c : cases) {
        char out[1025];
        toIopModulePath(c.path, out);
        EXPECT_STREQ(out, c.iop) << c.path;
    }
}

TEST_F(IopDrivers, FileReadIntoAnAlignedBlock)
{
    put("host/MAP.BIN", std::string(1536, 'k'));
    int size = -1;
    void *buf = readFileToBuffer("host:MAP.BIN", &size);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, 1536);
    EXPECT_EQ((uintptr_t)buf % 64, 0u);
    EXPECT_EQ(std::string((char *)buf, 1536), std::string(1536, 'k'));
    // The caller owns the block and releases it with free.
    std::free(buf);

    put("host/EMPTY.BIN", "");
    // An empty file gives the same answer as a missing one: no block, and the size set back from
    // 1536 to 0.
    EXPECT_EQ(readFileToBuffer("host:EMPTY.BIN", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(readFileToBuffer("host:MISSING.BIN", &size), nullptr);
    EXPECT_EQ(size, 0);
}

// A USB driver that does not start: neither the keyboard nor the mass
// storage driver is tried on top of it, and no unit is counted.
TEST_F(IopDrivers, NothingOnTopOfAUsbDriverThatFailed)
{
    sim::registerBuiltinModule("usbd", [](int, const char *) { return 1; });  // asks to be unloaded
    ensureUsbMassDriver();
    ensureUsbKbdDriver();
    EXPECT_EQ(LoadFlags[LF_USBD], 0);
    EXPECT_EQ(LoadFlags[LF_USB_MASS], 0);
    EXPECT_EQ(LoadFlags[LF_USB_KBD], 0);
    EXPECT_EQ(massUnitCount, 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The number of attempts is left open, since the flag stays 0 and each loader may try usbd
    // again.
    for (const std::string &l : loadsSince(0))
        EXPECT_EQ(l.rfind("usbd|", 0), 0u) << l;
    // Gives later tests in the same process a usbd that starts.
    sim::registerBuiltinModule("usbd", [](int, const char *) { return 0; });
}

// "Loading HDD Modules..." shows only once the screen is up, and only once.
class HddStackMessage : public IopDrivers {
protected:
    void SetUp() override
    {
        IopDrivers::SetUp();
        sim::gs::reset();
        sim::gs::setWindowAllowed(false);
        sim::setVirtualClock(true);
        resetDraw();
        settings = nullptr;  // initConfig makes its own record
        initConfig();
        lngSetDefaults();
        initScreen();
    }
    void TearDown() override
    {
        // Must come before the base TearDown, which sets the settings pointer to null and would
        // lose the record.
        resetSettings();  // the record initConfig made
        IopDrivers::TearDown();
    }
};

TEST_F(HddStackMessage, ShownOnceAfterStartUp)
{
    showMessage("before");
    ensureHddStack();  // flag 20 still set: start-up's quiet load
    EXPECT_STREQ(lastMessage, "before");

    // Forgets that the stack was loaded, so the next call does the work again. The quiet flag is
    // cleared after this, not before, because the first load found it set without the test having
    // set it.
    resetIopDrivers();
    LoadFlags[LF_QUIET_HDD] = 0;
    ensureHddStack();
    EXPECT_STREQ(lastMessage, "Loading HDD Modules...");
    // Overwrites the loading message, so a second showing by the next call would be noticed.
    showMessage("after");
    ensureHddStack();
    EXPECT_STREQ(lastMessage, "after");
}
