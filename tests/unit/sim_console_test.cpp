// The console's shared state: module registry, carried state, resets, key
// queue, and the device table's dispatch to registered devices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/carried_state.h"
#include "core/device_table.h"
#include "ee/fileXio_rpc.h"
#include "iop/iomanX.h"
#include "sim_console_fixture.h"

namespace {

// A device that records what reaches it.
struct Probe {
    std::vector<std::string> calls;
    // -1 is neither a flag set nor a unit the tests expect, so an open that never reached the
    // device shows.
    int openFlags = -1;
    int unit = -1;
    std::string name;
};
// Global because the device functions are plain pointers with no place for a test's own data.
Probe probe;

int pOpen(iop_file_t *f, const char *name, int flags, int)
{
    probe.openFlags = flags;
    probe.unit = f->unit;
    probe.name = name;
    // The name "fail" makes the device itself refuse, to show that its own code, -5, comes back to
    // the caller unchanged.
    return std::strcmp(name, "fail") == 0 ? -5 : 0;
}
int pClose(iop_file_t *) { probe.calls.push_back("close"); return 0; }
int pIoctl(iop_file_t *f, int cmd, void *) { probe.calls.push_back("ioctl " + std::to_string(cmd) + " u" + std::to_string(f->unit)); return 7; }
int pIoctl2(iop_file_t *, int cmd, void *arg, unsigned argLen, void *buf, unsigned bufLen)
{
    probe.calls.push_back("ioctl2 " + std::to_string(cmd) + " " + std::to_string(argLen) + " " + std::to_string(bufLen));
    // Copying the input to the output proves that both buffers arrive, and that the output gets
    // back to the caller.
    if (buf && bufLen >= 4 && arg) std::memcpy(buf, arg, 4);
    return 1234;
}
int pDevctl(iop_file_t *f, const char *name, int cmd, void *, unsigned, void *, unsigned)
{
    probe.calls.push_back("devctl " + std::to_string(cmd) + " u" + std::to_string(f->unit) + " '" + name + "'");
    return 4096;
}
int pMount(iop_file_t *f, const char *fs, const char *dev, int flag, void *, int)
{
    probe.calls.push_back(std::string("mount ") + fs + " " + dev + " " + std::to_string(flag) + " u" + std::to_string(f->unit));
    return 0;
}
int pUmount(iop_file_t *, const char *fs) { probe.calls.push_back(std::string("umount ") + fs); return 0; }

// The braces set all operations to null first, so those not filled in here, such as remove and
// dopen, stay missing; the test relies on their being refused.
iop_device_ops_t probeOps = [] {
    iop_device_ops_t o{};
    o.open = pOpen;
    o.close = pClose;
    o.ioctl = pIoctl;
    o.ioctl2 = pIoctl2;
    o.devctl = pDevctl;
    o.mount = pMount;
    o.umount = pUmount;
    return o;
}();
iop_device_t probeDev{"probe", IOP_DT_FS, 1, "probe", &probeOps};
// A digit inside the name, to show that only digits at its end are taken as a unit number.
iop_device_t probeDev9x{"dev9x", IOP_DT_FS, 1, "probe", &probeOps};

}  // namespace

TEST_F(ConsoleFolder, DevicesReceiveTranslatedCalls)
{
    probe = Probe{};
    ASSERT_EQ(AddDrv(&probeDev), 0);
    EXPECT_LT(AddDrv(&probeDev), 0);  // the name is taken
    ASSERT_EQ(AddDrv(&probeDev9x), 0);

    struct Case {
        // The two flag sets differ in the access mode, which is one higher on the IOP side (0, 1,
        // 2 become 1, 2, 3), and in append, 0x008 against 0x100. Create, truncate and exclusive
        // keep their bits: 0x601 becomes 0x602.
        int ee, fio;
    } flags[] = {{0, FIO_O_RDONLY}, {0x601, 0x602}, {0x201, 0x202}, {0x002, FIO_O_RDWR},
                 {0x209, FIO_O_WRONLY | FIO_O_CREAT | FIO_O_APPEND}, {0xA01, 0xA02}};
    for (const Case &c : flags) {
        int fd = fileXioOpen("probe3:/a/b", c.ee);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(probe.openFlags, c.fio) << c.ee;
        fileXioClose(fd);
    }
    EXPECT_EQ(probe.unit, 3);
    EXPECT_EQ(probe.name, "/a/b");
    // The IOP's own calls pass FIO flags unchanged.
    int fd = iomanX_open("probe:img", FIO_O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(probe.openFlags, FIO_O_RDWR);
    EXPECT_EQ(probe.unit, 0);
    EXPECT_EQ(iomanX_close(fd), 0);
    EXPECT_EQ(fileXioOpen("probe:fail", 0), -5);
    // The refused open must not leave a handle behind.
    EXPECT_EQ(sim::openFileCount(), 0);

    // Drops the close entries of the opens above, so the list below holds just the calls that
    // follow.
    probe.calls.clear();
    fd = fileXioOpen("probe1:x", 0);
    u32 idx = 0xABCD, out = 0;
    EXPECT_EQ(fileXioIoctl(fd, 5, nullptr), 7);
    EXPECT_EQ(fileXioIoctl2(fd, 0x6833, &idx, 4, &out, 4), 1234);
    EXPECT_EQ(out, 0xABCDu);
    fileXioClose(fd);
    EXPECT_EQ(fileXioDevctl("probe2:", 0x5001, nullptr, 0, nullptr, 0), 4096);
    EXPECT_EQ(fileXioDevctl("dev9x:", 0x4402, nullptr, 0, nullptr, 0), 4096);
    EXPECT_EQ(fileXioMount("probe0:", "hdd0:PART", FIO_MT_RDONLY), 0);
    EXPECT_EQ(fileXioUmount("probe1:"), 0);
    // Commands are recorded in decimal: 0x6833 is 26675, 0x5001 is 20481 and 0x4402 is 17410.
    // Mount and umount hand the device the full name with its unit, "probe1:", while devctl gets
    // the empty rest after the colon.
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"ioctl 5 u1", "ioctl2 26675 4 4", "close",
                                                     "devctl 20481 u2 ''", "devctl 17410 u0 ''",
                                                     "mount probe0: hdd0:PART 1 u0", "umount probe1:"}));
    // Calls a device has no operation for are refused.
    EXPECT_LT(fileXioRemove("probe:x"), 0);
    EXPECT_LT(fileXioDopen("probe:"), 0);

    EXPECT_EQ(DelDrv("probe"), 0);
    EXPECT_EQ(DelDrv("probe"), -1);
    // -19 means no such device. With the driver gone, the name is unknown again for both opens and
    // devctl.
    EXPECT_EQ(fileXioOpen("probe:x", 0), -19);
    EXPECT_EQ(fileXioDevctl("probe:", 1, nullptr, 0, nullptr, 0), -19);
    sim::resetConsole();  // removes every device a driver added
    EXPECT_EQ(fileXioDevctl("dev9x:", 0x4402, nullptr, 0, nullptr, 0), -19);
}

TEST(DevicePaths, Parse)
{
    // The device name is what stands before the first colon, less the digits at its end, which are
    // the unit; without digits the unit is 0. So "vmc1:/x:y" is vmc, unit 1, and the second colon
    // belongs to the rest. A path with no colon or with no name left, as "12:/", is refused.
    struct Case {
        const char *path;
        bool ok;
        const char *dev;
        int unit;
        const char *rest;
    } cases[] = {
        {"mc0:/A/B", true, "mc", 0, "/A/B"},     {"mass:A", true, "mass", 0, "A"},
        {"mass7:/", true, "mass", 7, "/"},       {"hdd0:PART", true, "hdd", 0, "PART"},
        {"dev9x:", true, "dev9x", 0, ""},        {"cdrom0:\\X;1", true, "cdrom", 0, "\\X;1"},
        {"pfs:", true, "pfs", 0, ""},            {"vmc1:/x:y", true, "vmc", 1, "/x:y"},
        {"usbkbd:dev", true, "usbkbd", 0, "dev"}, {"12:/", false, "", 0, ""},
        {":/", false, "", 0, ""},                {"nocolon", false, "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        sim::DevicePath p;
        ASSERT_EQ(sim::parseDevicePath(c.path, p), c.ok);
        // After a refusal the fields of p mean nothing and aren't looked at.
        if (!c.ok) continue;
        EXPECT_EQ(p.device, c.dev);
        EXPECT_EQ(p.unit, c.unit);
        EXPECT_EQ(p.rest, c.rest);
    }
}

TEST_F(ConsoleFolder, ModuleRegistryAndCarriedState)
{
    std::vector<std::string> started;
    // The handler writes to a local of this test, so the last line of the test registers null in
    // its place.
    sim::registerBuiltinModule("testmod", [&](int argLen, const char *args) {
        started.push_back(std::string(args, size_t(argLen)));
        return 3;
    });
    EXPECT_FALSE(sim::moduleLoaded("testmod"));
    // Each \000 is a zero byte in three octal digits, so the 4 and the 20 after it are text. The
    // block is 10 bytes plus the literal's closing zero, which makes the 11 passed below; such a
    // block can't be measured with strlen.
    const char block[] = "-o\0004\0-n\00020";
    EXPECT_EQ(sim::startBuiltinModule("testmod", 11, block, "image"), 3);
    EXPECT_EQ(sim::startBuiltinModule("nosuch", 0, nullptr, "image"), -1);
    EXPECT_TRUE(sim::moduleLoaded("testmod"));
    EXPECT_FALSE(sim::moduleLoaded("nosuch"));
    ASSERT_EQ(sim::loadedModules().size(), 1u);
    EXPECT_EQ(sim::loadedModules()[0].args, std::string(block, 11));
    EXPECT_EQ(sim::loadedModules()[0].source, "image");

    // The module list is carried first; loading it in a fresh console starts
    // the same modules with the same argument blocks.
    const auto &carried = sim::carriedStates();
    ASSERT_FALSE(carried.empty());
    std::string saved = carried[0].save();
    sim::resetConsole();
    EXPECT_FALSE(sim::moduleLoaded("testmod"));
    // Empties the record, so what is in it afterwards comes from the load alone.
    started.clear();
    carried[0].load(saved);
    EXPECT_EQ(started, std::vector<std::string>{std::string(block, 11)});
    EXPECT_TRUE(sim::moduleLoaded("testmod"));

    int registeredLoads = 0;
    // The data holds a line break and a zero byte, so saving and loading must go by length and not
    // stop at either.
    sim::registerCarriedState("test.area", [] { return std::string("x\n\0y", 4); },
                              [&](const std::string &s) { registeredLoads += s == std::string("x\n\0y", 4); });
    // The module list stays first when another state is added, so modules are running before the
    // states that may need them are loaded.
    EXPECT_EQ(sim::carriedStates()[0].name, carried[0].name);
    sim::carriedStates().back().load(sim::carriedStates().back().save());
    EXPECT_EQ(registeredLoads, 1);
    sim::registerBuiltinModule("testmod", nullptr);
}

TEST_F(ConsoleFolder, ResetAndInputs)
{
    static int resets = 0;  // the hook outlives the test: TearDown resets again
    sim::onReset([] { resets++; });
    sim::padPort(1).kind = sim::PAD_DIGITAL;
    sim::padPort(0).buttons = 0x10;
    sim::pushKey({'a', 0});
    sim::pushKey({0, 0x29});
    sim::KeyEvent ev;
    // Keys come out in the order they went in. The second is left in the queue on purpose, to see
    // the reset discard it.
    ASSERT_TRUE(sim::popKey(ev));
    EXPECT_EQ(ev.ascii, 'a');
    sim::resetConsole();
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(sim::popKey(ev));
    // The start state of the pads: a DualShock with nothing pressed in port 0 and none in port 1,
    // whatever the test had set.
    EXPECT_EQ(sim::padPort(0).kind, sim::PAD_DUALSHOCK);
    EXPECT_EQ(sim::padPort(0).buttons, 0u);
    EXPECT_EQ(sim::padPort(1).kind, sim::PAD_NONE);

    EXPECT_EQ(sim::consolePath("hdd0.img"), dir.string() + "/hdd0.img");
    // Slashes at the end are cut off, so joined paths don't get doubled ones.
    sim::setConsoleDir(dir.string() + "///");
    EXPECT_EQ(sim::consoleDir(), dir.string());

    int presses = 0;
    sim::setPowerHandler([&] { presses++; });
    sim::pressPowerButton();
    EXPECT_EQ(presses, 1);
    // The handler refers to a local, so it is taken out before the test ends.
    sim::setPowerHandler(nullptr);
    sim::pressPowerButton();  // no handler: nothing happens
    EXPECT_EQ(presses, 1);
}
