// The disc poll with the ESR mark, and what a disc's SYSTEM.CNF says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cdvd/cdvd.h"
#include "launcher/disc.h"
#include "sim_console_fixture.h"

namespace fs = std::filesystem;

namespace {

// Fixture that turns a staging folder into an ISO image and puts it in the simulated tray. A test
// fills the staging folder first, then makeDisc builds the image, writes its type beside it and
// inserts it.
class Disc : public ConsoleFolder {
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        resetDiscState();
    }
    // disc.iso of the staging folder (one file at least), with its type.
    void makeDisc(const std::string &type, bool esrMark = false)
    {
        // fs::is_empty throws on a missing path, so the staging folder must exist before makeDisc
        // is called.
        if (fs::is_empty(at("staging")))
            put("staging/README.TXT", "disc");
        // The tool's output is thrown away, so its exit status alone tells whether the image was
        // built.
        std::string cmd = "xorriso -as mkisofs -quiet -o '" + at("disc.iso").string() + "' '" +
                          at("staging").string() + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        if (esrMark) {
            // Opening for both in and out keeps the image's contents; out alone would truncate it.
            std::fstream f(at("disc.iso"), std::ios::in | std::ios::out | std::ios::binary);
            // Byte 14 * 2048 + 25 = 28697 lies in the first 16 sectors, which ISO 9660 leaves to
            // the system, so the mark disturbs no volume data.
            f.seekp(14 * 2048 + 25);
            f.write("+NSR", 4);
        }
        // The type has to be on disk before the insert.
        put("disc.type", type + "\n");
        sim::cdvdInsertDisc(at("disc.iso").string());
    }
};

// Values without a row of their own, -1 among them, come back as "!".
TEST(DiscTypeNames, LastMatchingRowElseTheFirst)
{
    EXPECT_STREQ(discTypeName(0x00), "!");
    EXPECT_STREQ(discTypeName(0x06), "!");
    EXPECT_STREQ(discTypeName(0x14), "PS2 DVD");
    EXPECT_STREQ(discTypeName(0x15), "ESR DVD (off)");
    EXPECT_STREQ(discTypeName(0x16), "ESR DVD (on)");
    EXPECT_STREQ(discTypeName(0xFD), "Audio CD");
    EXPECT_STREQ(discTypeName(0xFF), "Unsupported");
    EXPECT_STREQ(discTypeName(-1), "!");
}

// The first poll after a change turns a marked 0xFE into 0x15 and a marked 0x14 into 0x16; the
// second poll gives the plain type again.
TEST_F(Disc, EsrMarkShowsOnlyInThePollOfTheChange)
{
    struct Case {
        const char *type;
        bool mark;
        int first, second;
        int stops;  // after both polls
    };
    const Case cases[] = {
        {"0xFE", true, 0x15, 0xFE, 2},
        {"0x14", true, 0x16, 0x14, 2},
        {"0xFE", false, 0xFE, 0xFE, 2},
        {"0x12", true, 0x12, 0x12, 2},  // the mark is looked for on DVDs only
        {"0xFF", true, 0xFF, 0xFF, 0},  // not accepted: no read, no stop
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.mark ? " marked" : ""));
        mkdirs("staging");
        makeDisc(c.type, c.mark);
        // Makes the next poll count as a change whatever the case before left behind.
        resetDiscState();
        // The stop count runs on across the cases, so only the difference is compared.
        int stopsBefore = sim::cdvdStopCount();
        EXPECT_EQ(updateDiscState(), c.first);
        EXPECT_EQ(updateDiscState(), c.second);
        EXPECT_EQ(sim::cdvdStopCount() - stopsBefore, c.stops);
    }
}

TEST_F(Disc, UnreadableMarkSectorCountsAsUnmarked)
{
    EXPECT_EQ(Check_ESR_Disc(), -1);  // empty tray
    mkdirs("staging");
    makeDisc("0xFE", true);
    // Cuts the image to 20480 bytes, so sector 14, which starts at 28672, is gone along with the
    // mark.
    fs::resize_file(at("disc.iso"), 10 * 2048);
    sim::cdvdInsertDisc(at("disc.iso").string());
    EXPECT_EQ(Check_ESR_Disc(), -1);
    // With the mark readable this poll would give 0x15.
    EXPECT_EQ(updateDiscState(), 0xFE);
}

TEST_F(Disc, SystemCnfValues)
{
    struct Case {
        const char *name;
        std::string cnf;
        int kind;
        std::string boot, boot2, ver, vmode;
    };
    const Case cases[] = {
        {"ps2", "BOOT2 = cdrom0:\\SLUS_200.02;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n", 2, "???",
         "cdrom0:\\SLUS_200.02;1", "1.00", "NTSC"},
        {"both", "BOOT = cdrom:\\A;1\r\nBOOT2 = cdrom0:\\B;1\r\n", 2, "cdrom:\\A;1", "cdrom0:\\B;1", "???", ""},
        {"ps1", "BOOT = cdrom:\\SLUS_000.01;1\r\nVER = 1.01\r\n", 1, "cdrom:\\SLUS_000.01;1", "", "1.01", ""},
        {"lower_case", "boot2 = x\r\n", 0, "???", "", "???", ""},
        {"long_ver", "BOOT2 = cdrom0:\\B;1\r\nVER = 123456789012\r\n", 2, "???", "cdrom0:\\B;1", "123456789", ""},
        {"no_line_end", "BOOT2 = cdrom0:\\B;1", 2, "???", "cdrom0:\\B;1", "???", ""},
        {"long_line", "BOOT2 = " + std::string(2000, 'Q') + "\r\n", 2, "???", std::string(1024, 'Q'), "???", ""},
        // A repeated key appends, but never past its field.
        {"repeated", "BOOT2 = " + std::string(1000, 'R') + "\r\nBOOT2 = " + std::string(1000, 'S') +
                         "\r\nVER = 123456789012\r\nVER = 123456789012\r\n",
         2, "???", std::string(1000, 'R') + std::string(24, 'S'), "123456789123456", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from an empty folder, so that no file of an earlier case gets into this image.
        fs::remove_all(at("staging"));
        put("staging/SYSTEM.CNF", c.cnf);
        makeDisc("0x14");
        EXPECT_EQ(readDiscSystemCnf(), c.kind);
        EXPECT_EQ(bootDiscKind, c.kind);
        EXPECT_EQ(std::string(sysCnfBoot), c.boot);
        EXPECT_EQ(std::string(sysCnfBoot2), c.boot2);
        EXPECT_EQ(std::string(sysCnfVer), c.ver);
        EXPECT_EQ(std::string(sysCnfVmode), c.vmode);
    }
}

TEST_F(Disc, PlayStationDiscsWithoutSystemCnf)
{
    struct Case {
        const char *file;
        int kind;
        const char *boot;
    };
    const Case cases[] = {
        {"PSXMYST/MYST.CCS", 1, "SLPS_000.24"},
        {"CDROM/LASTPHOT/ALL_C.NBN", 1, "SLPS_000.65"},
        {"PSX.EXE", 1, "???"},
        {"OTHER.BIN", 0, "???"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // A PSX.EXE left over from the case before would make the OTHER.BIN disc kind 1.
        fs::remove_all(at("staging"));
        put(std::string("staging/") + c.file, "data");
        makeDisc("0x10");
        EXPECT_EQ(readDiscSystemCnf(), c.kind);
        EXPECT_STREQ(sysCnfBoot, c.boot);
        EXPECT_STREQ(sysCnfVer, "???");
    }
    // No disc at all.
    sim::cdvdInsertDisc("");
    // An empty tray answers like a disc with none of the known files.
    EXPECT_EQ(readDiscSystemCnf(), 0);
    EXPECT_STREQ(sysCnfBoot, "???");
}

}  // namespace
