// ROM version, region letter, TV system and the default system-menu path.
#include <gtest/gtest.h>

#include "launcher/startup.h"
#include "sim_console_fixture.h"

namespace {

class RomVersion : public ConsoleFolder {
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        // readRomVersion keeps its first result, so a test that skipped this reset could see the
        // version left by the one before.
        resetStartupState();
    }
};

TEST_F(RomVersion, RegionTvModeAndSystemMenuPath)
{
    struct Case {
        const char *romver;  // nullptr: no ROMVER file
        char region;
        int tv;
        const char *osd;
    };
    // The fifth character picks the region: J gives I, H gives A, and an unknown letter or no file
    // gives X. Only E selects TV mode 2. The region letter becomes the second letter of the folder
    // name. The file name needs number and letter together: 0110 with A gives osd120.elf, but 0110
    // with H gives osdmain.elf.
    const Case cases[] = {
        {"0110AC20000101", 'A', 1, "mc:/BAEXEC-SYSTEM/osd120.elf"},
        {"0120EC20000101", 'E', 2, "mc:/BEEXEC-SYSTEM/osd130.elf"},
        {"0100JC20000101", 'I', 1, "mc:/BIEXEC-SYSTEM/osdsys.elf"},
        {"0101JC20000101", 'I', 1, "mc:/BIEXEC-SYSTEM/osd110.elf"},
        {"0110HC20000101", 'A', 1, "mc:/BAEXEC-SYSTEM/osdmain.elf"},
        {"0160CC20040614", 'C', 1, "mc:/BCEXEC-SYSTEM/osdmain.elf"},
        {"0160ZC20040614", 'X', 1, "mc:/BXEXEC-SYSTEM/osdmain.elf"},
        {nullptr, 'X', 1, "mc:/BXEXEC-SYSTEM/osdmain.elf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.romver ? c.romver : "(none)");
        // Emptied for each case, so the nullptr row does not find the ROMVER of the row above.
        std::filesystem::remove_all(at("rom0"));
        mkdirs("rom0");
        if (c.romver)
            put("rom0/ROMVER", c.romver);
        resetStartupState();
        EXPECT_EQ(readRomVersion(), c.tv);
        EXPECT_EQ(regionLetter, c.region);
        setDefaultOsdPath();
        EXPECT_STREQ(defaultOsdPath, c.osd);
        if (!c.romver) {
            EXPECT_EQ(std::string(romVersion, 16), std::string(16, '\0'));
        }
    }
}

TEST_F(RomVersion, ReadOnceAndCutToFifteenBytes)
{
    // Seventeen characters: the first fifteen are kept, up to the x.
    put("rom0/ROMVER", "0120EC20030822xyz");
    EXPECT_EQ(readRomVersion(), 2);
    EXPECT_STREQ(romVersion, "0120EC20030822x");
    put("rom0/ROMVER", "0100JC20000101");
    EXPECT_EQ(readRomVersion(), 2);  // the first read holds
    EXPECT_STREQ(romVersion, "0120EC20030822x");
}

}  // namespace
