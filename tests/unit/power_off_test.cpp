// The power button on the power-off library's thread while the main thread
// writes a file on the hard disk.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/console.h"
#include "hdd_fixture.h"
#include "launcher/device_io.h"
#include "launcher/iop_drivers.h"
#include "launcher/mount_table.h"
#include "recording_device.h"
#include "sim_console_fixture.h"

namespace fs = std::filesystem;

class PowerButton : public HddConsole {
protected:
    void SetUp() override
    {
        HddConsole::SetUp();
        resetIopDrivers();
        resetMountTable();
        makeDisk(2048);
        makePartition("PART");
    }
    void TearDown() override
    {
        resetIopDrivers();
        resetMountTable();
        HddConsole::TearDown();
    }
};

namespace {

int writeWhole(const char *userPath, const std::string &data)
{
    char path[1025];
    if (resolveDevicePath(userPath, path) < 0)
        return -1;
    int fd = devOpen(path, 0x601);
    if (fd < 0)
        return fd;
    int n = devWrite(fd, data.data(), (int)data.size());
    devClose(fd);
    return n;
}

// Writes into an open file until the power-off ends the process; returns
// only when it never comes.
void writeUntilPowerOff()
{
    ensureHddStack();
    if (writeWhole("hdd0:/PART/DIR/DONE.TXT", "closed before the button") < 0)
        return;
    char path[1025];
    resolveDevicePath("hdd0:/PART/DIR/LIVE.BIN", path);
    int fd = devOpen(path, 0x601);
    if (fd < 0)
        return;
    std::string block(4096, 'w');
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; std::chrono::steady_clock::now() < until; i++) {
        devWrite(fd, block.data(), (int)block.size());
        if (i == 8)  // pressed while this thread goes on writing
            std::thread(sim::pressPowerButton).detach();
    }
}

}  // namespace

TEST_F(PowerButton, PressDuringAWriteEndsWithThePowerOffRecord)
{
    ASSERT_EQ(hddfiles::mkdirs("PART/DIR"), 0);
    EXPECT_EXIT(writeUntilPowerOff(), ::testing::ExitedWithCode(0), "");
    std::string log = get("handover.log");
    EXPECT_NE(log.find("{\"call\":\"PowerOff\"}"), std::string::npos) << log;
    EXPECT_EQ(hddfiles::get("PART/DIR/DONE.TXT"), "closed before the button");
    int64_t live = hddfiles::size("PART/DIR/LIVE.BIN");
    ASSERT_GE(live, 0);
    EXPECT_GE(live, 9 * 4096);
    EXPECT_EQ(live % 4096, 0);
}

// Without the handler set up, the button switches the console off at once.
TEST_F(PowerButton, WithoutTheHandlerTheConsoleJustSwitchesOff)
{
    EXPECT_EXIT(sim::pressPowerButton(), ::testing::ExitedWithCode(0), "");
    EXPECT_NE(get("handover.log").find("{\"call\":\"PowerOff\"}"), std::string::npos);
}

// The device requests of the power-off, in order: PFS files closed and DEV9
// switched off (asked again until it accepts) only while DEV9 is usable,
// then the USB units stopped.
class PowerOffRequests : public ConsoleFolder {
protected:
    recording::Device pfsDev{"pfs"}, dev9Dev{"dev9x"}, massDev{"mass"};
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        resetIopDrivers();
        for (recording::Device *d : {&pfsDev, &dev9Dev, &massDev})
            ASSERT_TRUE(d->install()) << d->name;
    }
    void TearDown() override
    {
        recording::clear();
        resetIopDrivers();
        ConsoleFolder::TearDown();
    }
};

TEST_F(PowerOffRequests, ByDev9State)
{
    struct Case {
        const char *name;
        int dev9Usable;
        int refusals;
        const char *calls;
    };
    const Case cases[] = {
        {"usable", 1, 0, "pfs:5003\ndev9x:4402\nmass:1\n"},
        {"refused twice", 1, 2, "pfs:5003\ndev9x:4402\ndev9x:4402\ndev9x:4402\nmass:1\n"},
        {"not usable", 0, 0, "mass:1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(at("calls.txt"));
        fs::remove(at("handover.log"));
        recording::clear();
        recording::log().file = at("calls.txt").string();
        recording::log().refusing = "dev9x";
        recording::log().refusals = c.refusals;
        LoadFlags[LF_DEV9_USABLE] = (uint8_t)c.dev9Usable;
        EXPECT_EXIT(powerOffConsole(), ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(get("calls.txt"), c.calls);
        EXPECT_EQ(get("handover.log"), "{\"call\":\"PowerOff\"}\n");
    }
}
