// Disc folders listed from ISO images in the simulated tray, damaged ones too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "bounded_memory.h"
#include "core/console.h"
#include "filemanager/folder_listing.h"
#include "sim_console_fixture.h"

namespace {

class DiscListing : public ConsoleFolder {
protected:
    DirEntry entries[MAX_LISTED];

    void SetUp() override
    {
        ConsoleFolder::SetUp();
        resetFolderListing();
        put("tree/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_000.01;1\r\n");
        put("tree/DATA/A.BIN", std::string(3000, 'a'));
        put("tree/DATA/B.BIN", "b");
        std::string cmd = "xorriso -as mkisofs -quiet -o " + at("disc.iso").string() + " " + at("tree").string() +
                          " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        put("disc.type", "0x14\n");
        ASSERT_GE(sim::startBuiltinModule("cdfs", 0, nullptr, "image"), 0);
    }

    std::string iso() const { return get("disc.iso"); }
    void writeIso(const std::string &data) const { put("disc.iso", data); }
    static uint32_t le32(const std::string &s, size_t at)
    {
        return (uint8_t)s[at] | (uint8_t)s[at + 1] << 8 | (uint8_t)s[at + 2] << 16 | (uint32_t)(uint8_t)s[at + 3] << 24;
    }
    static void setBoth32(std::string &s, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; i++) {
            s[at + i] = (char)(v >> (8 * i));
            s[at + 7 - i] = (char)(v >> (8 * i));
        }
    }
    // Offset of the record named name in the directory sector at lba.
    static size_t recordOffset(const std::string &s, uint32_t lba, const char *name)
    {
        size_t base = (size_t)lba * 2048;
        for (size_t off = base; off < base + 2048 && s[off];) {
            uint8_t len = (uint8_t)s[off];
            std::string id(&s[off + 33], (uint8_t)s[off + 32]);
            if (id.rfind(name, 0) == 0)
                return off;
            off += len;
        }
        return 0;
    }
};

TEST_F(DiscListing, RootAndFolderOfAnImage)
{
    int n = listDir("cdfs:/", entries);
    ASSERT_EQ(n, 2);
    bool sawData = false, sawCnf = false;
    for (int i = 0; i < n; i++) {
        if (std::strcmp(entries[i].name, "DATA") == 0) {
            sawData = true;
            EXPECT_EQ(entries[i].stats.AttrFile, 0x8427);
        }
        if (std::strcmp(entries[i].name, "SYSTEM.CNF") == 0) {
            sawCnf = true;
            EXPECT_EQ(entries[i].stats.AttrFile, 0x8497);
            EXPECT_EQ(entries[i].stats.FileSizeByte, 31u);
            EXPECT_EQ(entries[i].stats.Reserve2, 0u);
        }
    }
    EXPECT_TRUE(sawData && sawCnf);
    EXPECT_EQ(listSizesValid, 1);
    EXPECT_EQ(listTimesValid, 0);

    ASSERT_EQ(listDir("cdfs:/DATA/", entries), 2);
    EXPECT_EQ(entries[0].stats.FileSizeByte + entries[1].stats.FileSizeByte, 3001u);
}

TEST_F(DiscListing, EmptyTrayListsNothing)
{
    std::filesystem::remove(at("disc.iso"));
    sim::resetConsole();
    ASSERT_GE(sim::startBuiltinModule("cdfs", 0, nullptr, "image"), 0);
    EXPECT_EQ(listDir("cdfs:/", entries), 0);
}

// Directory records that overrun their sector, a folder whose extent is its
// own parent's, and a root that claims more bytes than the image holds:
// listings end, stay within the array, and nothing crashes.
TEST_F(DiscListing, DamagedDirectoryRecords)
{
    const std::string good = iso();
    const uint32_t rootLba = le32(good, 16 * 2048 + 156 + 2);
    const size_t dataRec = recordOffset(good, rootLba, "DATA");
    ASSERT_NE(dataRec, 0u);

    std::string overrun = good;
    overrun[dataRec] = (char)0xFF;  // record length past the records after it
    std::string loop = good;
    setBoth32(loop, dataRec + 2, rootLba);  // DATA is the root again
    std::string huge = good;
    setBoth32(huge, 16 * 2048 + 156 + 10, 0x7FFFF800);  // root longer than the image
    setBoth32(huge, (size_t)rootLba * 2048 + 10, 0x7FFFF800);
    std::string beyond = good;
    setBoth32(beyond, dataRec + 2, 0x00FFFFFF);  // DATA's extent past the end

    for (const std::string *img : {&overrun, &loop, &huge, &beyond}) {
        writeIso(*img);
        sim::resetConsole();
        ASSERT_GE(sim::startBuiltinModule("cdfs", 0, nullptr, "image"), 0);
        for (const char *path : {"cdfs:/", "cdfs:/DATA/", "cdfs:/DATA/DATA/"}) {
            int n = listDir(path, entries);
            EXPECT_GE(n, 0);
            EXPECT_LE(n, MAX_LISTED);
            for (int i = 0; i < n; i++)
                EXPECT_LT(std::strlen(entries[i].name), sizeof entries[i].name);
        }
    }
}

// A root record whose name runs past its sector, found by fuzzing: the
// image is refused before the disc library reads it, with a word on
// standard error, and nothing is listed.
TEST_F(DiscListing, RecordPastItsSectorRefusesTheImage)
{
    const std::string good = iso();
    std::ifstream in(std::string(VEL_FIXTURES) + "/disc/record-past-sector.iso", std::ios::binary);
    writeIso(std::string(std::istreambuf_iterator<char>(in), {}));
    testing::internal::CaptureStderr();
    sim::resetConsole();
    ASSERT_GE(sim::startBuiltinModule("cdfs", 0, nullptr, "image"), 0);
    EXPECT_EQ(listDir("cdfs:/", entries), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("runs past its sector"), std::string::npos) << err;
    EXPECT_EQ(listDir("cdfs:/DATA/", entries), 0);

    // Folders longer than the image are refused the same way.
    std::string huge = good;
    const uint32_t rootLba = le32(huge, 16 * 2048 + 156 + 2);
    setBoth32(huge, (size_t)rootLba * 2048 + 10, 0x7FFFF800);  // the root's "." record
    writeIso(huge);
    testing::internal::CaptureStderr();
    sim::resetConsole();
    ASSERT_GE(sim::startBuiltinModule("cdfs", 0, nullptr, "image"), 0);
    EXPECT_EQ(listDir("cdfs:/", entries), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("past the end of the image"), std::string::npos) << err;
}

// A second folder record naming a folder already checked, with a size of
// 1.6 GB: the image is refused before the library reads that size.
TEST_F(DiscListing, SecondRecordOfAFolderWithAHugeSize)
{
    std::string img = iso();
    const uint32_t rootLba = le32(img, 16 * 2048 + 156 + 2);
    const size_t data = recordOffset(img, rootLba, "DATA"), cnf = recordOffset(img, rootLba, "SYSTEM.CNF");
    ASSERT_TRUE(data && cnf);
    ASSERT_LT(data, cnf);
    setBoth32(img, cnf + 2, le32(img, data + 2));
    setBoth32(img, cnf + 10, 0x60000000);
    img[cnf + 25] = 2;
    writeIso(img);
    testing::internal::CaptureStderr();
    sim::resetConsole();
    ASSERT_GE(sim::startBuiltinModule("cdfs", 0, nullptr, "image"), 0);
    EXPECT_TRUE(testsupport::withinMemory(img.size(), [&] {
        return listDir("cdfs:/", entries) == 0 && listDir("cdfs:/SYSTEM.CNF/", entries) <= 0;
    }));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("past the end of the image"), std::string::npos) << err;
}

// Random damage to the root record and the directory sectors: whatever the
// bytes, listings stay within bounds (the sanitizer build watches the reads).
TEST_F(DiscListing, RandomlyDamagedDirectories)
{
    const std::string good = iso();
    const uint32_t rootLba = le32(good, 16 * 2048 + 156 + 2);
    std::mt19937 rng(5);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 150; round++) {
        std::string img = good;
        int flips = 1 + int(rng() % 24);
        for (int i = 0; i < flips; i++) {
            size_t at = rng() % 3 == 0 ? 16 * 2048 + 156 + rng() % 34 : (size_t)rootLba * 2048 + rng() % 4096;
            img[at] = char(rng() % 4 == 0 ? 0xFF : rng());
        }
        writeIso(img);
        sim::resetConsole();
        ASSERT_GE(sim::startBuiltinModule("cdfs", 0, nullptr, "image"), 0);
        for (const char *path : {"cdfs:/", "cdfs:/DATA/"}) {
            int n = listDir(path, entries);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, MAX_LISTED);
        }
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
