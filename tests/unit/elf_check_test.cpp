// The ELF test: the IOP form of each device's path and the header check.
#include <gtest/gtest.h>

#include <string>

#include "launcher/launch.h"
#include "core/console.h"
#include "recording_device.h"
#include "sim_console_fixture.h"

namespace {

std::string elfHeader(uint16_t type)
{
    std::string b(64, '\0');
    b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = 1, b[5] = 1;
    b[16] = (char)type;
    return b;
}

class ElfCheck : public ConsoleFolder {
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        sim::startBuiltinModule("usbhdfsd", 0, "", "image");
    }
};

TEST_F(ElfCheck, HeaderVerdicts)
{
    struct Case {
        const char *name;
        std::string bytes;
        int expected;
    };
    const Case cases[] = {
        {"exec", elfHeader(2), 1},
        {"shared", elfHeader(3), -1},
        {"empty", "", -1},
        {"short", elfHeader(2).substr(0, 51), -1},
        {"exact", elfHeader(2).substr(0, 52), 1},
        {"text", std::string(100, 'x'), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put(std::string("host/") + c.name + ".ELF", c.bytes);
        EXPECT_EQ(checkElfHeader((std::string("host:") + c.name + ".ELF").c_str()), c.expected);
    }
}

TEST_F(ElfCheck, PathFormsPerDevice)
{
    put("host/X.ELF", elfHeader(2));
    put("mass0/APPS/X.ELF", elfHeader(2));
    put("rom0/X.ELF", elfHeader(2));
    struct Case {
        const char *path;
        int expected;
    };
    const Case cases[] = {
        {"host:/X.ELF", 1},           // the '/' after "host:" is dropped
        {"host:X.ELF", 1},
        {"mass0:/APPS/X.ELF", 1},     // tested as mass0:APPS/X.ELF
        {"mass:/APPS/X.ELF", 1},
        {"mass:APPS/X.ELF", 1},
        {"rom0:X.ELF", 1},
        {"rom0:NONE.ELF", -1},
        {"pfs0:/X.ELF", 0},           // a device the test does not handle
        {"usbkbd:X.ELF", 0},
        {"hdd0:PART", -1},            // a partition with no file
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        std::string before = c.path;
        EXPECT_EQ(checkElfHeader(c.path), c.expected);
        EXPECT_EQ(before, c.path);
    }
}

// The names the devices are asked to open: the simulated folder devices take
// a name with or without a leading '/' alike, so recorders stand in for them.
TEST_F(ElfCheck, SlashDroppedBeforeTheDeviceSeesTheName)
{
    static recording::Device host{"host"}, mass{"mass"};  // outlive the table's entries
    ASSERT_TRUE(host.install());
    ASSERT_TRUE(mass.install());
    struct Case {
        const char *path;
        const char *opened;
    };
    const Case cases[] = {
        {"host:/X.ELF", "host open X.ELF"},
        {"host:X.ELF", "host open X.ELF"},
        {"host://X.ELF", "host open /X.ELF"},         // one '/' only
        {"mass0:/APPS/X.ELF", "mass open APPS/X.ELF"},
        {"mass:/APPS/X.ELF", "mass open APPS/X.ELF"},
        {"mass:APPS/X.ELF", "mass open APPS/X.ELF"},  // unchanged
        {"mass:A/X.ELF", "mass open A/X.ELF"},        // its '/' follows no ':'
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        recording::clear();
        EXPECT_EQ(checkElfHeader(c.path), -1);
        EXPECT_EQ(recording::log().calls, std::vector<std::string>{c.opened});
    }
    recording::clear();
    sim::resetConsole();  // the real devices back before the recorders go
}

TEST_F(ElfCheck, LaunchableFilesForTheBrowser)
{
    put("mass0/X.ELF", std::string(52, 'z'));
    struct Case {
        const char *path;
        int expected;
    };
    const Case cases[] = {
        {"MISC/FileBrowser", 1},  // a command entry
        {"mass:/X.TXT", 1},       // not opened at all
        {"mass:/PIC.jpeg", 1},
        {"mass:/X.ELF", 0},       // damaged header
        {"pfs0:/X.ELF", 1},       // the test does not handle the device
        {"mass:/X.BIN", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isLaunchable(c.path), c.expected) << c.path;
}

}  // namespace
