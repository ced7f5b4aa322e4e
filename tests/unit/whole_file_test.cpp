// Whole-file saves on the host folder: pieces joined, the temporary name,
// and what each fallback leaves when the device refuses the rename.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/device_table.h"
#include "launcher/whole_file.h"
#include "sim_console_fixture.h"

namespace {

// Drives writeFileWhole through the simulated console's host device, then checks its result code
// and the bytes left in the folder. The shared fixture can swap that device's operation table for
// a copy whose rename fails, which is how the fallback paths are reached. A test that needs this
// calls refuseRenames before it writes, and TearDown puts the real table back. Files are laid down
// and looked at under "host/...", while the code under test names them "host:...".
int refuseRename(iop_file_t *, const char *, const char *) { return -134; }

class WholeFile : public ConsoleFolder {
protected:
    iop_device_t *host = nullptr;
    iop_device_ops_t *realOps = nullptr;
    // Held by the fixture, not the helper, because the device points at it until TearDown.
    iop_device_ops_t noRename{};

    void TearDown() override
    {
        // Null in tests that never called refuseRenames. Otherwise the pointer goes back before
        // noRename is destroyed with the fixture.
        if (host)
            host->ops = realOps;
        ConsoleFolder::TearDown();
    }
    // From here on the host device answers every rename with a refusal.
    void refuseRenames()
    {
        host = sim::findDevice("host");
        ASSERT_NE(host, nullptr);
        realOps = host->ops;
        // Copies the whole table so that the operations other than rename still reach the real
        // device.
        noRename = *realOps;
        noRename.rename = refuseRename;
        host->ops = &noRename;
    }
    bool exists(const std::string &rel) const { return std::filesystem::exists(at(rel)); }
};

TEST_F(WholeFile, PiecesReplaceTheOldFileAndNoTemporaryFileStays)
{
    // 26 old bytes against 6 new ones: a write over the old file without truncation would leave a
    // tail.
    put("host/D/F.DAT", "old bytes that were longer");
    // An empty piece with a null pointer must add nothing, and the zero byte opening the last
    // piece must not end the copy: 3 + 0 + 3 = 6 bytes.
    const FilePiece pieces[3] = {{"abc", 3}, {nullptr, 0}, {"\0de", 3}};
    EXPECT_EQ(writeFileWhole("host:D/F.DAT", pieces, 3, WholeFileOptions{}), WHOLE_FILE_DONE);
    EXPECT_EQ(get("host/D/F.DAT"), std::string("abc\0de", 6));
    EXPECT_FALSE(exists("host/D/F.DAT.tmp"));

    WholeFileOptions named;
    named.tempName = "_T.TMP";
    EXPECT_EQ(writeFileWhole("host:D/F.DAT", pieces, 1, named), WHOLE_FILE_DONE);
    EXPECT_EQ(get("host/D/F.DAT"), "abc");
    EXPECT_FALSE(exists("host/D/_T.TMP"));
}

TEST_F(WholeFile, NoFolderIsNothingMade)
{
    const FilePiece piece{"abc", 3};
    WholeFileOptions inPlace;
    inPlace.fallback = WHOLE_FILE_IN_PLACE;
    WholeFileOptions checked;
    checked.fallback = WHOLE_FILE_IN_PLACE_CHECKED;
    checked.oldMax = 64;
    for (const WholeFileOptions *o : {&inPlace, &checked}) {
        EXPECT_EQ(writeFileWhole("host:NONE/F.DAT", &piece, 1, *o), WHOLE_FILE_NOT_MADE);
        EXPECT_FALSE(exists("host/NONE"));
    }
}

TEST_F(WholeFile, RefusedRenameByFallback)
{
    struct Case {
        const char *name;
        WholeFileFallback fallback;
        bool keepTemp;
        int result;
        const char *target;     // bytes left under the file's name, or nullptr for none
        const char *temporary;  // bytes left in the temporary file, or nullptr for none
    };
    // With no fallback the old file is gone once the rename is refused, so the new bytes survive
    // only where keepTemp is set.
    const Case cases[] = {
        {"no fallback", WHOLE_FILE_NO_FALLBACK, false, WHOLE_FILE_NOT_RENAMED, nullptr, nullptr},
        {"no fallback, copy kept", WHOLE_FILE_NO_FALLBACK, true, WHOLE_FILE_NOT_RENAMED, nullptr, "new"},
        {"in place", WHOLE_FILE_IN_PLACE, false, WHOLE_FILE_DONE, "new", nullptr},
        {"in place, read back", WHOLE_FILE_IN_PLACE_CHECKED, false, WHOLE_FILE_DONE, "new", nullptr},
    };
    refuseRenames();
    const FilePiece piece{"new", 3};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put("host/D/F.DAT", "old");
        // The "copy kept" row leaves a temporary file that would fail the next row's check.
        std::filesystem::remove(at("host/D/F.DAT.tmp"));
        WholeFileOptions o;
        o.fallback = c.fallback;
        o.keepUnrenamedTemp = c.keepTemp;
        o.oldMax = 64;
        EXPECT_EQ(writeFileWhole("host:D/F.DAT", &piece, 1, o), c.result);
        EXPECT_EQ(exists("host/D/F.DAT"), c.target != nullptr);
        if (c.target) {
            EXPECT_EQ(get("host/D/F.DAT"), c.target);
        }
        EXPECT_EQ(exists("host/D/F.DAT.tmp"), c.temporary != nullptr);
        if (c.temporary) {
            EXPECT_EQ(get("host/D/F.DAT.tmp"), c.temporary);
        }
    }
}

// On a unit too small for the temporary copy, the checked fallback writes
// over the old file only when it can put the old bytes back.
TEST_F(WholeFile, CheckedFallbackLeavesAnOldFileItCannotKeep)
{
    // The 20 new bytes exceed 15 under either name, while the old 9 plus the last write's 3 make
    // 12 and fit.
    put("host.limit", "15\n");
    const std::string longer(20, 'n');
    const FilePiece piece{longer.data(), 20};
    WholeFileOptions o;
    o.fallback = WHOLE_FILE_IN_PLACE_CHECKED;
    // The old file has 9 bytes. A maximum of 4 cannot hold them, so the file must stay untouched;
    // 64 can, so they must be there again after the short write.
    for (int oldMax : {4, 64}) {
        SCOPED_TRACE(oldMax);
        put("host/F.DAT", "old bytes");
        o.oldMax = oldMax;
        EXPECT_EQ(writeFileWhole("host:F.DAT", &piece, 1, o), WHOLE_FILE_SHORT);
        EXPECT_EQ(get("host/F.DAT"), "old bytes");
        EXPECT_FALSE(exists("host/F.DAT.tmp"));
    }
    const FilePiece fits{"new", 3};
    o.oldMax = 64;
    EXPECT_EQ(writeFileWhole("host:F.DAT", &fits, 1, o), WHOLE_FILE_DONE);
    EXPECT_EQ(get("host/F.DAT"), "new");
}

TEST_F(WholeFile, AFileWithTheTemporaryNameGetsTheOtherOne)
{
    refuseRenames();
    // The target already bears the first temporary name, so writing there would destroy it. The
    // refused rename and the kept copy make the chosen name visible on disk.
    put("host/D/_T.TMP", "old");
    WholeFileOptions o;
    o.tempName = "_T.TMP";
    o.tempNameAlt = "_U.TMP";
    o.keepUnrenamedTemp = true;
    const FilePiece piece{"new", 3};
    EXPECT_EQ(writeFileWhole("host:D/_T.TMP", &piece, 1, o), WHOLE_FILE_NOT_RENAMED);
    EXPECT_EQ(get("host/D/_U.TMP"), "new");
}

}  // namespace
