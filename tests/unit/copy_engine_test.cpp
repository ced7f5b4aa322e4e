// The copy engine on the simulated devices: files and trees between every
// pair of writable devices, merge and replace, the progress box, cancel,
// a device that fills up, and the refusals that keep a source safe.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "copy_fixture.h"
#include "core/memory_card.h"
#include "ee/fileXio_rpc.h"
#include "ee/libmc.h"
#include "filemanager/clipboard.h"
#include "filemanager/copy_engine.h"
#include "filemanager/file_op_menu.h"
#include "filemanager/file_ops.h"
#include "hdd/apa.h"
#include "text_check.h"

namespace fs = std::filesystem;

namespace {

TEST(CopyProgress, Texts)
{
    lngSetDefaults();
    struct Case {
        u64 remaining;
        long long speed, seconds;
        u64 written;
        long long average;
        const char *expect;
    } cases[] = {
        {1024, -1, -1, 0, -1,
         "Pasting file : F\nRemainSize : 1024 bytes\nCurrent Speed: Unknown\nRemainTime : Unknown\n\n"
         "Written Total: 0 Kbytes\nAverage Speed: Unknown"},
        {1025, 0, -1, 2048, 1024,
         "Pasting file : F\nRemainSize : 1 Kbytes\nCurrent Speed: 0 bytes/sec\nRemainTime : Unknown\n\n"
         "Written Total: 2 Kbytes\nAverage Speed: 1024 bytes/sec"},
        {300 * 1024, 1025, 59, 0, 1 << 20,
         "Pasting file : F\nRemainSize : 300 Kbytes\nCurrent Speed: 1 Kbytes/sec\nRemainTime : 59 sec\n\n"
         "Written Total: 0 Kbytes\nAverage Speed: 1024 Kbytes/sec"},
        {0, 10, 60, 0, 0, "Pasting file : F\nRemainSize : 0 bytes\nCurrent Speed: 10 bytes/sec\nRemainTime : 1 m 0 sec\n\n"
                          "Written Total: 0 Kbytes\nAverage Speed: 0 bytes/sec"},
        {0, 10, 3600, 0, 0, "Pasting file : F\nRemainSize : 0 bytes\nCurrent Speed: 10 bytes/sec\nRemainTime : 1 h 0 m 0 sec\n\n"
                            "Written Total: 0 Kbytes\nAverage Speed: 0 bytes/sec"},
        {0, 10, 3725, 0, 0, "Pasting file : F\nRemainSize : 0 bytes\nCurrent Speed: 10 bytes/sec\nRemainTime : 1 h 2 m 5 sec\n\n"
                            "Written Total: 0 Kbytes\nAverage Speed: 0 bytes/sec"},
    };
    for (const Case &c : cases) {
        char text[2400];
        formatCopyProgress(text, sizeof text, "F", c.remaining, c.speed, c.seconds, c.written, c.average);
        EXPECT_STREQ(text, c.expect);
    }
}

TEST(CopyBuffers, SizePerDevicePair)
{
    struct Case {
        const char *from, *to;
        int size;
    } cases[] = {
        {"mass:/a", "mc0:/a", 0x20000},  {"pfs0:/a", "mass0:/a", 0x20000}, {"host:/a", "vmc1:/a", 0x20000},
        {"mc1:/a", "pfs0:/a", 0x40000},  {"mc0:/a", "host:/a", 0x40000},   {"mass:/a", "pfs0:/a", 0x80000},
        {"host:/a", "pfs0:/a", 0x80000}, {"pfs0:/a", "pfs1:/a", 0x100000}, {"vmc0:/a", "host:/a", 0x100000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(copyBufferSize(c.from, c.to), c.size) << c.from << " -> " << c.to;
}

const Device kDevices[] = {
    {"mc0:/", "mc0"}, {"mc1:/", "mc1"}, {"hdd0:/PART/", "PART", true}, {"mass:/", "mass0"}, {"host:/", "host"},
};

// A file and a three-level tree, copied and then cut between every pair of
// writable devices: the same bytes arrive, the source goes only after a cut
// whose copies all succeeded.
TEST_F(Copying, FileAndTreeBetweenEveryPairOfDevices)
{
    partition();
    const std::map<std::string, std::string> shape = {
        {"T/", ""}, {"T/A.BIN", std::string(5000, 'a')}, {"T/U/", ""}, {"T/U/B.BIN", "b"},
        {"T/U/V/", ""}, {"T/U/V/C.BIN", std::string(140000, 'c')}, {"T/U/V/E.BIN", ""},
    };
    const std::string single(70000, 's');
    for (const Device &from : kDevices) {
        for (const Device &to : kDevices) {
            if (&from == &to)
                continue;
            SCOPED_TRACE(std::string(from.folder) + " -> " + to.folder);
            for (auto &[name, data] : shape)
                make(from, name, data);
            make(from, "S.BIN", single);
            ASSERT_EQ(paste(from.folder, {"T", "S.BIN"}, to.folder, PASTE_PLAIN), 0) << browserMessage;
            std::map<std::string, std::string> copied = tree(to, "T");
            EXPECT_EQ(copied.size(), shape.size() - 1);
            for (auto &[name, data] : shape)
                if (name != "T/") {
                    EXPECT_EQ(copied[name.substr(2)], data) << name;
                }
            EXPECT_EQ(read(to, "S.BIN"), single);
            clear(to, "T");
            clear(to, "S.BIN");

            ASSERT_EQ(paste(from.folder, {"T", "S.BIN"}, to.folder, PASTE_PLAIN, true), 0) << browserMessage;
            EXPECT_FALSE(has(from, "T"));
            EXPECT_FALSE(has(from, "S.BIN"));
            EXPECT_EQ(tree(to, "T").size(), shape.size() - 1);
            clear(to, "T");
            clear(to, "S.BIN");
        }
    }
}

// Card records travel: card to card keeps the source's attributes and times;
// a unit's file gets the off-card file attribute and the unit's times; a
// file copied onto a partition gets the source's modification time.
TEST_F(Copying, AttributesAndTimesTravel)
{
    partition();
    const sceMcStDateTime made = {0, 1, 2, 3, 4, 5, 2003}, changed = {0, 6, 7, 8, 9, 10, 2004};
    make(kDevices[0], "SAVE/");
    make(kDevices[0], "SAVE/DATA", "0123456789");
    setRecord(0, "/SAVE/DATA", 0x8417 | 0x08, made, changed);
    setRecord(0, "/SAVE", 0x8427, made, changed);

    ASSERT_EQ(paste("mc0:/", {"SAVE"}, "mc1:/", PASTE_PLAIN), 0);
    sceMcTblGetDir file = record(1, "/SAVE/DATA");
    EXPECT_EQ(file.AttrFile, 0x8417 | 0x08);
    EXPECT_EQ(file.FileSizeByte, 10u);
    EXPECT_EQ(std::memcmp(&file._Create, &made, 8), 0);
    EXPECT_EQ(std::memcmp(&file._Modify, &changed, 8), 0);

    ASSERT_EQ(paste("mc0:/", {"SAVE"}, "hdd0:/PART/", PASTE_PLAIN), 0);
    iox_stat_t st;
    ASSERT_GE(pfsMountPartition("hdd0:PART"), 0);
    ASSERT_GE(fileXioGetStat("pfs0:/SAVE/DATA", &st), 0);
    EXPECT_EQ(std::memcmp(st.mtime, &changed, 8), 0);

    put("mass0/M/F.BIN", "f");
    DirEntry src = listed("mass:/M/", "F.BIN");
    ASSERT_EQ(paste("mass:/", {"M"}, "mc0:/", PASTE_PLAIN), 0);
    sceMcTblGetDir folder = record(0, "/M"), onCard = record(0, "/M/F.BIN");
    EXPECT_EQ(folder.AttrFile, 0x8427);
    EXPECT_EQ(onCard.AttrFile, 0x8497);
    EXPECT_EQ(std::memcmp(&onCard._Modify, &src.stats._Modify, 8), 0);
}

// 300 KB from a unit to a card moves in chunks of 128, 128 and 44 KB; in no
// console time the progress box shows before the first and the last.
TEST_F(Copying, ChunksOfTheTransferBuffer)
{
    put("mass0/F.BIN", std::string(300 * 1024, 'x'));
    std::vector<u64> seen;
    clearClipboard();
    std::strcpy(clipboardFolder, "mass:/");
    clipboardEntries[clipboardCount++] = listed("mass:/", "F.BIN");
    pasteMode = PASTE_PLAIN;
    sim::setEventPump([&] {
        if (seen.empty() || seen.back() != copyWrittenTotal)
            seen.push_back(copyWrittenTotal);
    });
    ASSERT_EQ(pasteClipboard(browserMessage, "mc0:/"), 0);
    sim::setEventPump(nullptr);
    EXPECT_EQ(seen, (std::vector<u64>{0, 256 * 1024}));
    EXPECT_EQ(copyWrittenTotal, 300u * 1024);
    EXPECT_EQ(get("mc0/F.BIN").size(), 300u * 1024);
    EXPECT_EQ(copyBoxShown, 1);
}

// A press between chunks asks "Continue transfer ?": OK goes on, cancel ends
// the paste and removes the partial target.
TEST_F(Copying, PressBetweenChunksAsksToContinue)
{
    put("mass0/F.BIN", std::string(1 << 20, 'x'));
    EXPECT_EQ(paste("mass:/", {"F.BIN"}, "mc0:/", PASTE_PLAIN, false, {PAD_SQUARE, PAD_CIRCLE}), 0);
    EXPECT_EQ(get("mc0/F.BIN").size(), 1u << 20);
    ASSERT_EQ(fileXioRemove("mc0:/F.BIN"), 0);
    EXPECT_EQ(paste("mass:/", {"F.BIN"}, "mc0:/", PASTE_PLAIN, true, {PAD_SQUARE, PAD_CROSS}), -1);
    EXPECT_STREQ(browserMessage, "Paste Failed");
    EXPECT_FALSE(fs::exists(at("mc0/F.BIN")));
    EXPECT_EQ(get("mass0/F.BIN").size(), 1u << 20) << "a cut keeps its source";
}

// A card that fills up mid-copy: -5 inside, "Paste Failed", the partial
// target gone and the cut source whole.
TEST_F(Copying, CardThatFillsUp)
{
    const std::string big(9 << 20, 'b');
    put("mass0/BIG.BIN", big);
    clearClipboard();
    std::strcpy(clipboardFolder, "mass:/");
    DirEntry e = listed("mass:/", "BIG.BIN");
    pasteMode = PASTE_PLAIN;
    copyLevelFd[0] = -1;
    copyLevelMode[0] = 0;
    EXPECT_EQ(copyEntry("mc0:/", "mass:/", e, 0), -5);
    EXPECT_FALSE(fs::exists(at("mc0/BIG.BIN")));
    EXPECT_EQ(paste("mass:/", {"BIG.BIN"}, "mc0:/", PASTE_PLAIN, true), -1);
    EXPECT_STREQ(browserMessage, "Paste Failed");
    EXPECT_FALSE(fs::exists(at("mc0/BIG.BIN")));
    EXPECT_EQ(get("mass0/BIG.BIN"), big);
    EXPECT_EQ(sim::mc::freeClusters(0), 8000 - 1);
}

// A USB unit given a size beside its folder fills up the same way: -5, the
// partial file gone, the cut source whole; within the size a copy goes in.
TEST_F(Copying, UnitWithASizeThatFillsUp)
{
    make(Device{"mc0:/", "mc0"}, "S/");
    make(Device{"mc0:/", "mc0"}, "S/BIG.BIN", std::string(300000, 'b'));
    put("mass0/OLD.BIN", std::string(50000, 'o'));
    put("mass0.limit", "200000\n");
    EXPECT_EQ(paste("mc0:/", {"S"}, "mass:/", PASTE_PLAIN, true), -1);
    EXPECT_STREQ(browserMessage, "Paste Failed");
    EXPECT_FALSE(fs::exists(at("mass0/S/BIG.BIN")));
    EXPECT_EQ(get("mc0/S/BIG.BIN").size(), 300000u);
    put("mass0.limit", "400000");
    EXPECT_EQ(paste("mc0:/", {"S"}, "mass:/", PASTE_PLAIN, true, {PAD_CIRCLE}), 0);
    EXPECT_EQ(get("mass0/S/BIG.BIN").size(), 300000u);
    EXPECT_FALSE(fs::exists(at("mc0/S")));
}

// A folder pasted over one of its name: plain paste merges (same names
// replaced, others kept); backup, restore and import replace it whole;
// cancel changes nothing. The prompt names the folder and its save title.
TEST_F(Copying, PasteOverAnExistingFolder)
{
    const Device card{"mc0:/", "mc0"};
    put("mass0/F/SAME.BIN", "new");
    put("mass0/F/ADDED.BIN", "added");
    auto target = [&] {
        if (fs::exists(at("mc0/F"))) {
            DirEntry f = listed("mc0:/", "F");
            ASSERT_GE(deleteEntry("mc0:/", &f), 0);
        }
        make(card, "F/");
        make(card, "F/SAME.BIN", "old");
        make(card, "F/OTHER.BIN", "other");
    };
    struct Case {
        PasteMode mode;
        u32 answer;
        int result;
        bool otherStays;
        const char *same;
    } cases[] = {
        {PASTE_PLAIN, PAD_CIRCLE, 0, true, "new"},
        {PASTE_ATTR_RESTORE, PAD_CIRCLE, 0, false, "new"},
        {PASTE_PLAIN, PAD_CROSS, -1, true, "old"},
        {PASTE_ATTR_RESTORE, PAD_CROSS, -1, true, "old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode * 10 + (c.answer == PAD_CROSS));
        target();
        EXPECT_EQ(paste("mass:/", {"F"}, "mc0:/", c.mode, false, {c.answer}), c.result);
        EXPECT_EQ(get("mc0/F/SAME.BIN"), c.same);
        EXPECT_EQ(fs::exists(at("mc0/F/OTHER.BIN")), c.otherStays);
        EXPECT_EQ(fs::exists(at("mc0/F/ADDED.BIN")), c.result == 0);
    }
    // Backup off the card replaces too.
    put("mass0/F/OTHER.BIN", "x");
    fs::remove(at("mass0/F/ADDED.BIN"));
    EXPECT_EQ(paste("mc0:/", {"F"}, "mass:/", PASTE_ATTR_BACKUP, false, {PAD_CIRCLE}), 0);
    EXPECT_EQ(get("mass0/F/OTHER.BIN"), "other");
    EXPECT_EQ(get("mass0/F/SAME.BIN"), "old");
}

// Paste+Rename: the keyboard names the copy; cancelled, the name stays. A
// file pasted over a file of its name asks first.
TEST_F(Copying, PasteWithRenameAndOverAFile)
{
    put("mass0/A.BIN", "a");
    // The caret starts before ".BIN": 'B' (cell 1) gives "AB.BIN".
    EXPECT_EQ(paste("mass:/", {"A.BIN"}, "host:/", PASTE_RENAME, false, {PAD_RIGHT, PAD_CIRCLE, PAD_START, PAD_CIRCLE}),
              0);
    EXPECT_EQ(get("host/AB.BIN"), "a");
    EXPECT_EQ(paste("mass:/", {"A.BIN"}, "host:/", PASTE_RENAME, false, {PAD_TRIANGLE}), 0);
    EXPECT_EQ(get("host/A.BIN"), "a");

    put("mass0/A.BIN", "newer");
    EXPECT_EQ(paste("mass:/", {"A.BIN"}, "host:/", PASTE_PLAIN, true, {PAD_CROSS}), -1);
    EXPECT_EQ(get("host/A.BIN"), "a");
    EXPECT_EQ(get("mass0/A.BIN"), "newer");
    EXPECT_EQ(paste("mass:/", {"A.BIN"}, "host:/", PASTE_PLAIN, false, {PAD_CIRCLE}), 0);
    EXPECT_EQ(get("host/A.BIN"), "newer");
}

// Names that become one when cut to the card's 32 characters are never
// merged: the second is refused and a cut keeps every source.
TEST_F(Copying, NamesCutToTheSameAreNotMerged)
{
    const std::string stem(40, 'N');
    put("mass0/L/" + stem + "1.BIN", "first");
    put("mass0/L/" + stem + "2.BIN", "second");
    EXPECT_EQ(paste("mass:/", {"L"}, "mc0:/", PASTE_PLAIN, true), -1);
    EXPECT_EQ(get("mass0/L/" + stem + "1.BIN"), "first");
    EXPECT_EQ(get("mass0/L/" + stem + "2.BIN"), "second");
    int made = 0;
    for (auto &e : fs::directory_iterator(at("mc0/L"))) {
        EXPECT_EQ(e.path().filename().string().size(), 32u);
        EXPECT_EQ(get("mc0/L/" + e.path().filename().string()), "first");
        made++;
    }
    EXPECT_EQ(made, 1);

    // Two folders cut to one name: the second is refused, not merged.
    put("mass0/M/" + stem + "A/X", "x");
    put("mass0/M/" + stem + "B/Y", "y");
    EXPECT_EQ(paste("mass:/", {"M"}, "mc0:/", PASTE_PLAIN), -1);
    EXPECT_FALSE(fs::exists(at("mc0/M/" + stem.substr(0, 32) + "/Y")));
}

// Trees deeper than the walk's slots and paths past 1024 characters are
// refused, never cut into another path.
TEST_F(Copying, DeepTreesAndLongPathsAreRefused)
{
    std::string deep = "D";
    for (int i = 0; i < 15; i++)
        deep += "/D";
    put("mass0/" + deep + "/F", "f");
    EXPECT_EQ(paste("mass:/", {"D"}, "host:/", PASTE_PLAIN, true), -1);
    EXPECT_TRUE(fs::exists(at("mass0/" + deep + "/F")));
    EXPECT_FALSE(fs::exists(at("host/" + deep)));
    // Levels 0 to 14 fit: E, thirteen folders and the file.
    fs::remove_all(at("host/D"));
    put("mass0/E/" + deep.substr(6) + "/F", "f");
    EXPECT_EQ(paste("mass:/", {"E"}, "host:/", PASTE_PLAIN), 0);
    EXPECT_EQ(get("host/E/" + deep.substr(6) + "/F"), "f");

    const std::string name(250, 'L');
    std::string longer = "mass0/W";
    for (int i = 0; i < 4; i++)
        longer += "/" + name;
    put(longer + "/" + std::string(30, 'F'), "f");
    // The source paths fit; below a longer target folder they would not.
    mkdirs("host/" + std::string(40, 'H'));
    EXPECT_EQ(paste("mass:/", {"W"}, ("host:/" + std::string(40, 'H') + "/").c_str(), PASTE_PLAIN), -1);
    for (auto &e : fs::recursive_directory_iterator(at("host/" + std::string(40, 'H'))))
        EXPECT_LE(e.path().string().size() - at("host").string().size(), 1024u + 10) << e.path();
}

}  // namespace
