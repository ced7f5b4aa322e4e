// Size, delete, rename, new folder and the save-folder date on each device.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "copy_fixture.h"
#include "filemanager/file_ops.h"

namespace fs = std::filesystem;

namespace {

DirEntry named(const char *name, bool folder)
{
    DirEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.stats.AttrFile = folder ? 0x8427 : 0x8497;
    return e;
}

class FileOps : public Copying {};

// Files of 4 GiB and more count whole; a tree adds up its files.
TEST_F(FileOps, SizeCountsLargeFilesWhole)
{
    put("mass0/T/A.BIN", std::string(1000, 'a'));
    put("mass0/T/U/B.BIN", "");
    std::ofstream(at("mass0/T/U/B.BIN")).close();
    fs::resize_file(at("mass0/T/U/B.BIN"), 5ull << 30);  // sparse on the host
    DirEntry t = named("T", true), big = named("B.BIN", false);
    EXPECT_EQ(sizeOfEntry("mass:/", &t), (5ull << 30) + 1000);
    EXPECT_EQ(sizeOfEntry("mass:/T/U/", &big), 5ull << 30);
    fs::resize_file(at("mass0/T/U/B.BIN"), 0);
}

// New folders: made, or -17 on every device when the name exists; the card
// holds a 40-character name to its 32.
TEST_F(FileOps, NewFolderOnEachDevice)
{
    partition();
    for (const char *folder : {"mc0:/", "mass:/", "host:/", "hdd0:/PART/"}) {
        SCOPED_TRACE(folder);
        EXPECT_GE(makeDir(folder, "NEW"), 0);
        EXPECT_EQ(makeDir(folder, "NEW"), -17);
    }
    EXPECT_TRUE(hddfiles::isDir("PART/NEW"));
    EXPECT_GE(makeDir("mc1:/", std::string(40, 'L').c_str()), 0);
    EXPECT_TRUE(fs::is_directory(at("mc1/" + std::string(32, 'L'))));
}

// Rename keeps a card entry's attributes and times and refuses a taken name;
// a name the card itself refuses is reported, not taken for success.
TEST_F(FileOps, RenameOnEachDevice)
{
    partition();
    make(Device{"mc0:/", "mc0"}, "SAVE/");
    make(Device{"mc0:/", "mc0"}, "TAKEN", "t");
    setRecord(0, "/SAVE", 0x8427, {0, 1, 2, 3, 4, 5, 2003}, {0, 6, 7, 8, 9, 10, 2004});
    DirEntry save = listed("mc0:/", "SAVE");
    EXPECT_EQ(renameEntry("mc0:/", &save, "TAKEN"), -17);
    EXPECT_LT(renameEntry("mc0:/", &save, "A*B?"), 0) << "the card refuses such a name";
    EXPECT_TRUE(fs::exists(at("mc0/SAVE")));
    EXPECT_GE(renameEntry("mc0:/", &save, "GAME"), 0);
    sceMcTblGetDir r = record(0, "/GAME");
    EXPECT_EQ(r._Modify.Year, 2004);
    EXPECT_EQ(r._Create.Sec, 1);

    ASSERT_EQ(hddfiles::put("PART/D/OLD.BIN", "o"), 0);
    DirEntry old = named("OLD.BIN", false);
    EXPECT_GE(renameEntry("hdd0:/PART/D/", &old, "NEW.BIN"), 0);
    EXPECT_EQ(hddfiles::get("PART/D/NEW.BIN"), "o");
    put("host/H.BIN", "h");
    DirEntry h = named("H.BIN", false);
    EXPECT_GE(renameEntry("host:/", &h, "I.BIN"), 0);
    EXPECT_EQ(get("host/I.BIN"), "h");
}

// Delete walks a tree on every device; a partition that cannot be mounted
// fails with -1 and nothing goes.
TEST_F(FileOps, DeleteOnEachDevice)
{
    partition();
    for (const Device &d : {Device{"mc1:/", "mc1"}, Device{"hdd0:/PART/", "PART", true},
                            Device{"mass:/", "mass0"}, Device{"host:/", "host"}}) {
        SCOPED_TRACE(d.folder);
        make(d, "T/");
        make(d, "T/U/");
        make(d, "T/U/F", "f");
        make(d, "T/G", "g");
        make(d, "KEEP", "k");
        DirEntry t = named("T", true);
        EXPECT_GE(deleteEntry(d.folder, &t), 0);
        EXPECT_FALSE(has(d, "T"));
        EXPECT_EQ(read(d, "KEEP"), "k");
    }
    DirEntry none = named("X", true);
    EXPECT_EQ(deleteEntry("hdd0:/NOPART/", &none), -1);
}

// The date change names the folder and the port, and says success only once
// the card has done it.
TEST_F(FileOps, SaveFolderDateMessages)
{
    make(Device{"mc1:/", "mc1"}, "SAVE/");
    DirEntry save = named("SAVE", true), gone = named("GONE", true);
    char message[1025];
    setSaveFolderDate("mc1:/", &save, message);
    EXPECT_STREQ(message, "success, folder [SAVE]  Mc Slot [1] .");
    EXPECT_EQ(record(1, "/SAVE")._Modify.Year, 2099);
    setSaveFolderDate("mc1:/", &gone, message);
    EXPECT_EQ(std::string(message).rfind("error [", 0), 0u) << message;
    EXPECT_NE(std::string(message).find("], folder[GONE]  Mc Slot=[1] ."), std::string::npos) << message;
}

}  // namespace
