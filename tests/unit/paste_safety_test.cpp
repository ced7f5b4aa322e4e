// Pastes that must never lose their source: the clipboard's folder under
// another spelling, folders larger than one listing, and the diagnostics
// line a failure leaves on standard output.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "copy_fixture.h"
#include "core/device_table.h"
#include "filemanager/entry_identity.h"
#include "filemanager/file_ops.h"
#include "filemanager/file_paths.h"
#include "launcher/mount_table.h"

namespace fs = std::filesystem;

namespace {

TEST(EntryIdentity, SpellingsOfOneEntry)
{
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"mass0:/A/F.BIN", "mass:/a/f.bin", true},     // unit left out, FAT folds case
        {"mass0:/A/", "mass00:/A//", true},            // "00" is unit 0, doubled '/'
        {"mass:/./A/F", "mass0:A\\F", true},           // "." and '\' as the device reads them
        {"mass0:/A/", "mass1:/A/", false},             // another unit
        {"mc0:/A/", "mc0:/a/", false},                 // a card keeps case
        {"mc0:/A/", "mc:/A/", true},                   // "mc:" is unit 0
        {"mc0:/A/", "mc1:/A/", false},
        {"host:/A", "host0:/A", true},
        {"host:/A", "host:/a", false},
        {"vmc0:/A", "vmc1:/A", false},
        {"pfs0:/A", "pfs0:/a", false},
        {"mass0:/A", "host:/A", false},
        {"mass0:/\xC4", "mass0:/\xE4", false},          // only ASCII folds
    };
    for (const Case &c : cases)
        EXPECT_EQ(sameEntry(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_TRUE(atOrBelow("mass:/a/b/", "mass0:/A/"));
    EXPECT_TRUE(atOrBelow("mass0:/A", "mass:/a/"));
    EXPECT_FALSE(atOrBelow("mass0:/AB/", "mass0:/A/"));
    EXPECT_TRUE(atOrBelow("mass0:/X/", "mass:/"));
    EXPECT_TRUE(sameEntry("nodevice", "mass0:/A")) << "what cannot be compared is refused";

    // A partition's folder is the pfs slot it is mounted on.
    resetMountTable();
    std::snprintf(MountTable[2], sizeof MountTable[2], "%s", "hdd0:PART");
    EXPECT_TRUE(sameEntry("hdd0:/PART/A/", "pfs2:/A/"));
    EXPECT_FALSE(sameEntry("hdd0:/PART/A/", "pfs0:/A/"));
    EXPECT_FALSE(sameEntry("hdd0:/PART/A/", "pfs2:/a/"));
    EXPECT_TRUE(atOrBelow("pfs2:/A/B", "hdd0:/PART/"));
    resetMountTable();
}

// Random paths: every one is either refused or given one form, which names
// it the same way each time and is no longer than the room it has.
TEST(EntryIdentity, RandomPaths)
{
    std::mt19937 rng(31);
    const char pieces[] = "/\\:.aAzZ09mcasshdvfp\xE4\x80";
    for (int round = 0; round < 20000; round++) {
        std::string path;
        const char *devices[] = {"mass", "mc", "hdd", "host", "vmc", "pfs", "", "x9"};
        if (rng() % 4)
            path = std::string(devices[rng() % 8]) + (rng() % 2 ? std::to_string(rng() % 20) : "") + ":";
        size_t n = rng() % (rng() % 16 ? 40 : 1100);
        for (size_t i = 0; i < n; i++)
            path += pieces[rng() % (sizeof pieces - 1)];
        char key[FILE_PATH_SIZE], again[FILE_PATH_SIZE];
        bool made = entryKey(path.c_str(), key);
        ASSERT_EQ(entryKey(path.c_str(), again), made) << path;
        if (made) {
            ASSERT_STREQ(key, again);
            ASSERT_LT(std::strlen(key), (size_t)FILE_PATH_SIZE);
        }
        ASSERT_TRUE(sameEntry(path.c_str(), path.c_str())) << path;
        ASSERT_TRUE(atOrBelow(path.c_str(), path.c_str())) << path;
    }
}

class PasteSafety : public Copying {};

// A file and a folder cut or copied in mass0:/A/ and pasted through another
// spelling of that very folder, with OK pressed at any question: nothing is
// removed or changed, and the paste says it failed.
TEST_F(PasteSafety, PasteIntoItsOwnFolderUnderAnotherSpelling)
{
    struct Case {
        const char *from, *to;
        const char *host;  // the folder both name
    } cases[] = {
        {"mass0:/A/", "mass0:/a/", "mass0/A"},
        {"mass0:/A/", "mass:/A/", "mass0/A"},
        {"mass:/a/", "mass0:/A//", "mass0/A"},
        {"mc0:/A/", "mc0://A/", "mc0/A"},
        {"host:/A/", "host0:/A/", "host/A"},
    };
    for (const Case &c : cases) {
        for (bool cut : {true, false}) {
            SCOPED_TRACE(std::string(c.from) + " -> " + c.to + (cut ? " cut" : " copy"));
            std::string to = c.to;
            const Device d{c.from, c.host};
            fs::remove_all(at(c.host));
            if (std::strncmp(c.from, "mc", 2) == 0)
                ASSERT_EQ(fileXioMkdir("mc0:/A"), 0);
            else
                mkdirs(c.host);
            make(d, "F.BIN", "file");
            make(d, "D/");
            make(d, "D/G.BIN", "inner");
            EXPECT_EQ(paste(c.from, {"F.BIN", "D"}, to.c_str(), PASTE_PLAIN, cut, {PAD_CIRCLE, PAD_CIRCLE}), -1);
            EXPECT_STREQ(browserMessage, "Paste Failed");
            EXPECT_EQ(get(std::string(c.host) + "/F.BIN"), "file");
            EXPECT_EQ(get(std::string(c.host) + "/D/G.BIN"), "inner");
            EXPECT_EQ(tree(c.host).size(), 3u);
            EXPECT_EQ(clipboardCount, 2) << "the clipboard stays for another paste";
            EXPECT_EQ(sim::openFileCount(), 0);
        }
        // The copy engine itself answers that nothing was copied, so a cut
        // never deletes its source after it.
        pasteMode = PASTE_PLAIN;
        copyLevelFd[0] = -1;
        copyLevelMode[0] = 0;
        EXPECT_EQ(copyEntry(c.to, c.from, listed(c.from, "F.BIN"), 0), COPY_SAME_ENTRY);
        EXPECT_EQ(get(std::string(c.host) + "/F.BIN"), "file");
        if (std::strncmp(c.from, "mc", 2) == 0) {
            DirEntry a = listed("mc0:/", "A");
            ASSERT_GE(deleteEntry("mc0:/", &a), 0);
        }
    }
}

// A folder pasted below itself under another spelling is refused before
// anything is made.
TEST_F(PasteSafety, FolderBelowItselfUnderAnotherSpelling)
{
    put("mass0/P/F/G/H.BIN", "h");
    EXPECT_EQ(paste("mass0:/P/", {"F"}, "mass:/p/f/g/", PASTE_PLAIN, true, {PAD_CIRCLE}), -1);
    EXPECT_EQ(get("mass0/P/F/G/H.BIN"), "h");
    EXPECT_EQ(tree("mass0/P").size(), 3u);
}

// Different folders that only look alike stay different: a card's folders
// "A" and "a" are two, so the copy goes in.
TEST_F(PasteSafety, FoldersThatDifferOnTheDeviceStillPaste)
{
    const Device card{"mc0:/", "mc0"};
    make(card, "A/");
    make(card, "a/");
    make(card, "A/F.BIN", "f");
    EXPECT_EQ(paste("mc0:/A/", {"F.BIN"}, "mc0:/a/", PASTE_PLAIN, true), 0) << browserMessage;
    EXPECT_EQ(get("mc0/a/F.BIN"), "f");
    EXPECT_FALSE(fs::exists(at("mc0/A/F.BIN")));
}

// More entries than one listing holds: every one is copied, a cut moves
// them all, and Delete leaves none behind.
TEST_F(PasteSafety, FoldersOfMoreEntriesThanOneListing)
{
    const int count = 3000;
    for (int i = 0; i < count; i++)
        put("mass0/BIG/F" + std::to_string(i), std::to_string(i));
    ASSERT_EQ(paste("mass:/", {"BIG"}, "host:/", PASTE_PLAIN), 0) << browserMessage;
    EXPECT_EQ(tree("host/BIG").size(), (size_t)count);
    EXPECT_EQ(get("host/BIG/F2999"), "2999");
    fs::remove_all(at("host/BIG"));

    ASSERT_EQ(paste("mass:/", {"BIG"}, "host:/", PASTE_PLAIN, true), 0) << browserMessage;
    EXPECT_EQ(tree("host/BIG").size(), (size_t)count);
    EXPECT_FALSE(fs::exists(at("mass0/BIG")));
    EXPECT_EQ(clipboardCount, 0);

    DirEntry big = listed("host:/", "BIG");
    EXPECT_EQ(sizeOfEntry("host:/", &big), (u64)(10 * 1 + 90 * 2 + 900 * 3 + 2000 * 4));
    EXPECT_GE(deleteEntry("host:/", &big), 0);
    EXPECT_FALSE(fs::exists(at("host/BIG")));
}

// A card folder of more records than the card's listing table: every file
// leaves the card, and the cut empties it.
TEST_F(PasteSafety, CardFolderOfMoreEntriesThanOneListing)
{
    const Device card{"mc0:/", "mc0"};
    make(card, "MANY/");
    const int count = 2100;
    for (int i = 0; i < count; i++)
        make(card, "MANY/" + std::to_string(i), "");
    ASSERT_EQ(paste("mc0:/", {"MANY"}, "mass:/", PASTE_PLAIN, true), 0) << browserMessage;
    EXPECT_EQ(tree("mass0/MANY").size(), (size_t)count);
    EXPECT_FALSE(fs::exists(at("mc0/MANY")));
}

// A failure keeps its short screen message and prints one line naming the
// entry and what the device answered.
TEST_F(PasteSafety, FailuresPrintTheEntryAndTheAnswer)
{
    put("mass0/BIG.BIN", std::string(9 << 20, 'b'));
    testing::internal::CaptureStdout();
    EXPECT_EQ(paste("mass:/", {"BIG.BIN"}, "mc0:/", PASTE_PLAIN, true), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(browserMessage, "Paste Failed");
    EXPECT_NE(out.find("Paste: write failed: mc0:/BIG.BIN: -28 (card full)\n"),
              std::string::npos)
        << out;

    put("mass0/S/X.BIN", std::string(300000, 'x'));
    put("host.limit", "100000\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(paste("mass:/", {"S"}, "host:/", PASTE_PLAIN), -1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("host:/S/X.BIN"), std::string::npos) << out;
    EXPECT_NE(out.find("size limit"), std::string::npos) << out;

    testing::internal::CaptureStdout();
    DirEntry none{};
    std::snprintf(none.name, sizeof none.name, "%s", "GONE");
    none.stats.AttrFile = 0x8497;
    EXPECT_LT(deleteEntry("mc0:/", &none), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Delete failed: mc0:/GONE: -4 (name taken or not found)\n"), std::string::npos) << out;
}

iop_device_ops_t *realMassOps = nullptr;

// A target that does not close is a failed copy: it is removed, and a cut
// keeps its source.
TEST_F(PasteSafety, ATargetThatDoesNotCloseFailsTheCopy)
{
    put("host/F.BIN", "file");
    iop_device_t *mass = sim::findDevice("mass");
    ASSERT_NE(mass, nullptr);
    realMassOps = mass->ops;
    iop_device_ops_t failing = *mass->ops;
    // The file is closed as ever; the device then reports a failure.
    failing.close = [](iop_file_t *f) {
        realMassOps->close(f);
        return -5;
    };
    mass->ops = &failing;
    EXPECT_EQ(paste("host:/", {"F.BIN"}, "mass:/", PASTE_PLAIN, true), -1);
    mass->ops = realMassOps;
    EXPECT_STREQ(browserMessage, "Paste Failed");
    EXPECT_EQ(get("host/F.BIN"), "file");
    EXPECT_FALSE(fs::exists(at("mass0/F.BIN")));
}

}  // namespace
