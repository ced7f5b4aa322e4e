// The ELF test: the IOP form of each device's path and the header check.
#include <gtest/gtest.h>

#include <string>

#include "launcher/launch.h"
#include "core/console.h"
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
