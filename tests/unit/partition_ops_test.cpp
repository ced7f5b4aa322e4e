// The partition actions on a disk of the console's own: names numbered
// past those taken, the table kept in step, and the size chooser's steps.
#include <gtest/gtest.h>

#include <filesystem>

#include "ee/fileXio_rpc.h"
#include "hdd_manager_fixture.h"
#include "launcher/language.h"

namespace fs = std::filesystem;

namespace {

class PartitionOps : public HddScreen {
protected:
    void SetUp() override
    {
        HddScreen::SetUp();
        makeDisk(8192);
    }
    // Names of the disk's main partitions, in disk order, by our own reader.
    std::vector<std::string> diskNames()
    {
        std::vector<std::string> out;
        for (const RawApa &h : readRawChain(imageFile()))
            if (h.flags() == 0)
                out.push_back(h.name());
        return out;
    }
    bool onDisk(const std::string &name)
    {
        auto n = diskNames();
        return std::find(n.begin(), n.end(), name) != n.end();
    }
    // Sets the names of the records from the first on (for the numbering).
    void names(std::vector<std::string> list)
    {
        for (size_t i = 0; i < list.size(); i++)
            std::snprintf(partitionInfos[i].name, sizeof partitionInfos[i].name, "%s", list[i].c_str());
        partitionInfoCount = (int)list.size();
    }
    // Games a and b on PP.A and PP.B, their records read through the module.
    void twoGames(const char *a, const char *b)
    {
        writeApaImage(imageFile(), 1024,
                      {mbrSpec(), ApaSpec{"PP.A", 0x40000, 0x40000, 0x1337}, ApaSpec{"PP.B", 0x80000, 0x40000, 0x1337}});
        writeGameHeader(imageFile(), 0x40000, {a});
        writeGameHeader(imageFile(), 0x80000, {b});
        readInfo();
        drive({}, [] {
            ensureHdlInfoDriver();
            return 0;
        });
        for (int i = 1; i <= 2; i++)
            ASSERT_EQ(HdlGetGameInfo(partitionInfos[i].name, &partitionInfos[i].hdlInfo), 0);
    }
    int create(const char *wanted, std::string &used, int size = 128)
    {
        char name[33];
        std::snprintf(name, sizeof name, "%s", wanted);
        int r = drive({}, [&] { return createPartition(name, size); });
        used = name;
        return r;
    }
};

}  // namespace

TEST_F(PartitionOps, CreateNumbersTheNameInOnePassOverTheTable)
{
    struct Case {
        std::vector<std::string> records;
        const char *wanted, *used;
        bool made;
    };
    // In the first case GAME meets the record GAME and becomes GAME1, which then meets the next
    // record and becomes GAME2. In the last case no record matches, so the name stays as typed.
    const Case cases[] = {
        {{"GAME", "GAME1"}, "GAME", "GAME2", true},
        // The pass does not look back: GAME1 was passed before GAME gave
        // the number, and the disk then refuses the name it already has.
        {{"GAME1", "GAME"}, "GAME", "GAME1", false},
        {{"OTHER"}, "GAME", "GAME", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.used);
        // A new format for each case removes the partitions of the case before, which would
        // otherwise refuse the same names.
        ASSERT_EQ(sim::hdd::formatDisk(), 0);
        for (const std::string &n : c.records)
            makePartition(n);
        readInfo();
        // The records in the case's order, wherever the disk has them.
        resetHddInfo();
        // The count now covers just the case's records, so the system partitions take no part in
        // the numbering.
        names(c.records);
        std::string used;
        int r = create(c.wanted, used);
        EXPECT_EQ(used, c.used);
        if (c.made) {
            // A successful create returns the size that was asked for, here the helper's default
            // of 128.
            EXPECT_EQ(r, 128);
            EXPECT_TRUE(onDisk(c.used));
            EXPECT_NE(record(c.used), nullptr) << "the table was read again";
            EXPECT_STREQ(lastMessage, langTable[190]);
        } else {
            // The disk's own refusal comes back as the result: the image already holds a GAME1.
            EXPECT_EQ(r, -17);
            EXPECT_STREQ(lastMessage, langTable[191]);
        }
    }
}

// Records past the count were left by earlier reads and still give numbers.
TEST_F(PartitionOps, CreateComparesRecordsPastTheCount)
{
    names({"A", "GAME"});
    // GAME now sits at index 1 with a count of 1, outside the counted records, yet it still turns
    // the new name into GAME1.
    partitionInfoCount = 1;
    std::string used;
    EXPECT_EQ(create("GAME", used), 128);
    EXPECT_EQ(used, "GAME1");
}

TEST_F(PartitionOps, NumberedNamePast32CharactersIsRefused)
{
    // The longest name is 32 characters. With a "1" added, n31 just reaches that limit and n32
    // would need 33.
    const std::string n31(31, 'N'), n32(32, 'N');
    names({n31, n32});
    std::string used;
    EXPECT_EQ(create(n31.c_str(), used), 128) << "31 + '1' still fits";
    EXPECT_EQ(used, n31 + "1");
    // The successful create has read the table from the disk again, so the two names must be set
    // once more.
    names({n31, n32});
    EXPECT_EQ(create(n32.c_str(), used), PARTITION_NAME_TOO_LONG);
    EXPECT_EQ(used, n32) << "the buffer keeps a name that fits it";
    EXPECT_FALSE(onDisk(n32 + "1"));
    EXPECT_STREQ(lastMessage, langTable[191]);
}

TEST_F(PartitionOps, RemoveKeepsTheTableInStep)
{
    makePartition("+A", 256);
    makePartition("PP.GAME", 256, sim::hdd::kTypeHdl);
    makePartition("+B", 128);
    readInfo();
    // These are taken once, before the first removal. The later checks are all relative to them
    // and so don't depend on how much the system partitions use.
    const int count = partitionInfoCount;
    const uint32_t used = hddUsedMB;

    // An HDL partition's space is given back only by the next read.
    PartitionInfo game = *record("PP.GAME");
    // game is a copy, so it still describes PP.GAME after the table has closed the gap.
    EXPECT_EQ(drive({}, [&] { return removePartition(game); }), 0);
    EXPECT_EQ(hddUsedMB, used);
    EXPECT_FALSE(onDisk("PP.GAME"));
    EXPECT_EQ(partitionInfoCount, count - 1);
    // A record's index must equal its place in the table, because callers use a.index to reach
    // partitionInfos.
    for (int i = 0; i < partitionInfoCount; i++)
        EXPECT_EQ(partitionInfos[i].index, i);
    EXPECT_STREQ(partitionInfos[partitionInfoCount - 1].name, "+B");
    EXPECT_STREQ(partitionInfos[partitionInfoCount].name, "") << "the freed last place is cleared";

    // The record is fetched only now because the first removal moved +B down one place, which
    // changed its index.
    PartitionInfo b = *record("+B");
    EXPECT_EQ(drive({}, [&] { return removePartition(b); }), 0);
    // Just the 128 MB of +B go. The 256 MB of PP.GAME are still counted as used, as no read has
    // happened since.
    EXPECT_EQ(hddUsedMB, used - 128);
    // The mask rounds down to a multiple of 128 MB: 7192, for example, would give 7168.
    EXPECT_EQ(hddFreeMB, (8192 - hddUsedMB) & ~127u);
    EXPECT_STREQ(partitionInfos[partitionInfoCount].name, "");
    EXPECT_STREQ(lastMessage, langTable[193]);

    // The first record: all others move down and are renumbered.
    PartitionInfo first = partitionInfos[0];
    EXPECT_LT(drive({}, [&] { return removePartition(first); }), 0) << "the system's own header stays";
    EXPECT_STREQ(lastMessage, langTable[194]);
    // A refused removal leaves the table alone, so the count shows only the two removals that
    // worked.
    EXPECT_EQ(partitionInfoCount, count - 2);
    EXPECT_STREQ(partitionInfos[0].name, "__mbr");
    PartitionInfo net = partitionInfos[1];
    // The name is copied out before the removal, since the shift overwrites the record it comes
    // from. It must then turn up one place lower.
    std::string after = partitionInfos[2].name;
    EXPECT_EQ(drive({}, [&] { return removePartition(net); }), 0);
    EXPECT_EQ(partitionInfos[1].name, after);
    EXPECT_EQ(partitionInfos[1].index, 1);
}

TEST_F(PartitionOps, RenameNumbersRefusesLongNamesAndKeepsTheRecord)
{
    makePartition("+A");
    makePartition("+B");
    readInfo();
    PartitionInfo a = *record("+A");
    char text[65];

    std::strcpy(text, "+A");
    EXPECT_EQ(drive({}, [&] { return renamePartition(a, text); }), 0);
    EXPECT_STREQ(lastMessage, langTable[195]) << "no result text for no change";

    // +B belongs to the other record, so the name becomes +B1. The number is written into text as
    // well, where the caller can see the name really used.
    std::strcpy(text, "+B");
    EXPECT_EQ(drive({}, [&] { return renamePartition(a, text); }), 0);
    EXPECT_STREQ(text, "+B1");
    EXPECT_STREQ(partitionInfos[a.index].name, "+B1");
    EXPECT_TRUE(onDisk("+B1"));
    EXPECT_FALSE(onDisk("+A"));
    EXPECT_STREQ(lastMessage, langTable[196]);

    // a still says +A. Without this refresh the next rename would start from a name the disk no
    // longer has.
    a = partitionInfos[a.index];
    const std::string n32(32, 'R'), n31(31, 'R');
    struct Case {
        std::string typed;
        int result;
    };
    // A rename takes at most 31 characters: n32 is refused although no record has that name and no
    // number is added.
    const Case cases[] = {{n32, PARTITION_NAME_TOO_LONG}, {n31, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        std::snprintf(text, sizeof text, "%s", c.typed.c_str());
        int r = drive({}, [&] { return renamePartition(a, text); });
        EXPECT_EQ(r, c.result);
        if (r == PARTITION_NAME_TOO_LONG) {
            EXPECT_STREQ(lastMessage, langTable[197]);
            EXPECT_STREQ(partitionInfos[a.index].name, a.name);
            EXPECT_FALSE(onDisk(c.typed));
        }
        a = partitionInfos[a.index];
    }
    EXPECT_TRUE(onDisk(n31));
}

TEST_F(PartitionOps, FormatLeavesOnlyTheSystemPartitions)
{
    makePartition("+A");
    ASSERT_EQ(hddfiles::put("+A/F.TXT", "f"), 0);
    readInfo();
    EXPECT_EQ(drive({}, [] { return formatHdd(); }), 0);
    EXPECT_EQ(diskNames(), (std::vector<std::string>{"__mbr", "__net", "__system", "__sysconf", "__common"}));
    EXPECT_EQ(partitionInfoCount, 5);
    EXPECT_EQ(record("+A"), nullptr);
    EXPECT_EQ(hddUsedMB, 768u);
    EXPECT_FALSE(hddfiles::exists("+A/F.TXT"));

    fs::remove(at("hdd0.img"));
    EXPECT_LT(drive({}, [] { return formatHdd(); }), 0);
    EXPECT_STREQ(lastMessage, langTable[183]) << "the table is read whatever the result";
    EXPECT_EQ(hddConnected, 0);
}

TEST_F(PartitionOps, SizeChooserSteps)
{
    const u32 ok = PAD_CIRCLE;
    struct Case {
        std::vector<u32> presses;
        int size;
    };
    // At 10240 a press, twelve presses of R2 make 122880 and the thirteenth would pass the top, so
    // it stops at 131072. RIGHT then has nowhere to go.
    std::vector<u32> toTop(13, PAD_R2);
    toTop.push_back(PAD_RIGHT);
    toTop.push_back(ok);
    // RIGHT and LEFT move by 128, while the larger steps land on round values: R1 takes 128 to
    // 1024, not 1152, and R2 takes it to 10240. Going down stops at 128, and leaving without a
    // choice gives -1.
    const Case cases[] = {
        {{PAD_R1, ok}, 1024},
        {{PAD_R1, PAD_R1, ok}, 2048},
        {{PAD_R1, PAD_R1, PAD_L2, ok}, 128},
        {{PAD_R2, ok}, 10240},
        {{PAD_RIGHT, PAD_RIGHT, PAD_LEFT, ok}, 256},
        {{PAD_LEFT, PAD_L1, ok}, 128},
        {{PAD_R2, PAD_R1, PAD_L1, ok}, 10240},
        {toTop, 131072},
        {{PAD_R1, PAD_TRIANGLE}, -1},
        {{PAD_R1, PAD_CROSS}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(drive(c.presses, [] { return selectPartitionSize(128); }), c.size);
    }
    swapKeys = 1;
    EXPECT_EQ(drive({PAD_R1, PAD_CROSS}, [] { return selectPartitionSize(128); }), 1024);
    EXPECT_EQ(drive({PAD_R1, PAD_CIRCLE}, [] { return selectPartitionSize(128); }), -1);
}

// The game rename through the module: the name numbered past every
// record's game name, refused at 32 characters, the record kept in step,
// and a failure shown with the module's result.
TEST_F(PartitionOps, GameRenameNumbersRefusesAndReports)
{
    ASSERT_NO_FATAL_FAILURE(twoGames("Alpha", "Beta"));
    PartitionInfo a = partitionInfos[1];
    char text[65];

    std::strcpy(text, "Beta");
    EXPECT_EQ(drive({}, [&] { return renameHdlGame(a, text); }), 0);
    EXPECT_STREQ(text, "Beta1");
    EXPECT_STREQ(partitionInfos[1].hdlInfo.gameName, "Beta1");
    EXPECT_STREQ(lastMessage, langTable[199]);
    HdlGameInfo g;
    ASSERT_EQ(HdlGetGameInfo("PP.A", &g), 0);
    EXPECT_STREQ(g.gameName, "Beta1");

    a = partitionInfos[1];
    std::snprintf(text, sizeof text, "%s", std::string(32, 'G').c_str());
    EXPECT_EQ(drive({}, [&] { return renameHdlGame(a, text); }), PARTITION_NAME_TOO_LONG);
    EXPECT_STREQ(lastMessage, langTable[200]);

    // The disk no longer has the game the record names: the module's -3 in
    // the pop-up, which a button closes, and the record keeps its name.
    std::strcpy(partitionInfos[1].hdlInfo.gameName, "Gone");
    a = partitionInfos[1];
    std::strcpy(text, "New");
    EXPECT_EQ(drive({PAD_CROSS}, [&] { return renameHdlGame(a, text); }), HDL_ERR_NOT_FOUND);
    EXPECT_STREQ(debugMessageBuffer, "HdlRenameGame(\"Gone\",\n  \"New\")\n=> -3");
    EXPECT_STREQ(partitionInfos[1].hdlInfo.gameName, "Gone");
    EXPECT_STREQ(lastMessage, langTable[200]);
}

// Two games of one name: the module's rename takes the first on the disk,
// so the second, when chosen, is not renamed and the user is told; the
// first, when chosen, is renamed and the other keeps its name.
TEST_F(PartitionOps, GameRenameOfOneOfTwoGamesOfTheSameName)
{
    ASSERT_NO_FATAL_FAILURE(twoGames("Same", "Same"));
    auto onDisk = [](const char *partition) {
        HdlGameInfo g{};
        EXPECT_EQ(HdlGetGameInfo(partition, &g), 0);
        return std::string(g.gameName);
    };
    char text[65];
    std::strcpy(text, "New");
    PartitionInfo second = partitionInfos[2];
    testing::internal::CaptureStdout();
    EXPECT_EQ(drive({PAD_CROSS}, [&] { return renameHdlGame(second, text); }), PARTITION_GAME_NOT_FIRST);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(onDisk("PP.A"), "Same");
    EXPECT_EQ(onDisk("PP.B"), "Same");
    EXPECT_STREQ(partitionInfos[2].hdlInfo.gameName, "Same");
    EXPECT_STREQ(lastMessage, langTable[200]);
    EXPECT_NE(out.find("PP.B"), std::string::npos) << out;

    PartitionInfo first = partitionInfos[1];
    std::strcpy(text, "New");
    EXPECT_EQ(drive({}, [&] { return renameHdlGame(first, text); }), 0);
    EXPECT_EQ(onDisk("PP.A"), "New");
    EXPECT_EQ(onDisk("PP.B"), "Same");
    EXPECT_STREQ(partitionInfos[1].hdlInfo.gameName, "New");
    // Now the second is the only one of its name, and goes.
    second = partitionInfos[2];
    std::strcpy(text, "Other");
    EXPECT_EQ(drive({}, [&] { return renameHdlGame(second, text); }), 0);
    EXPECT_EQ(onDisk("PP.B"), "Other");
    EXPECT_EQ(onDisk("PP.A"), "New");
}
