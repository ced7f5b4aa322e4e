// The HDL game-information module, started from the launcher's carried
// image and called through the client, on disks whose APA and game headers
// the tests write from the public layouts.
#include <gtest/gtest.h>

#include <random>

#include "hdd_manager_fixture.h"

namespace {

// Builds small APA disk images, starts the HDL information module against them and checks what
// HdlGetGameInfo and HdlRenameGame return and leave on the disk. A test lays out the table and
// game headers, calls start() to bind the client, then queries by partition name or renames by
// game name. The image file is the shared state: tests read its raw bytes to tell changed fields
// from untouched ones, and some alter or remove it while the module runs.
constexpr uint32_t kA = 0x40000, kPfs = 0x80000, kB = 0xC0000, kBSub = 0x100000;

class HdlInfo : public HddScreen {
protected:
    // Two games, a PFS partition between them, the second game with a
    // sub-partition.
    std::vector<ApaSpec> gamesTable()
    {
        // Starts and lengths count 512-byte sectors, and the partitions lie end to end: A starts
        // at 0x40000, is 0x40000 long and so ends at 0x80000, where +PFS begins.
        ApaSpec b{"PP.SLES-54321..GAME_B", kB, 0x40000, 0x1337};
        b.subs = {{kBSub, 0x40000}};
        // The sub-partition is a table entry of its own, with the name and type of its main
        // partition and a reference back to kB. No game header is written for it, so a lookup of
        // GAME_B has to answer from the main one.
        return {mbrSpec(), ApaSpec{"PP.SLUS-12345..GAME_A", kA, 0x40000, 0x1337}, ApaSpec{"+PFS", kPfs, 0x40000},
                b, ApaSpec{"PP.SLES-54321..GAME_B", kBSub, 0x40000, 0x1337, 1, kB}};
    }
    void writeGames()
    {
        writeApaImage(imageFile(), 1024, gamesTable());
        writeGameHeader(imageFile(), kA, {"Game A", "SLUS_123.45", 0x05, 0x14});
        writeGameHeader(imageFile(), kB, {"Game B", "SLES_543.21", 0x00, 0x12});
    }
    void start()
    {
        drive({}, [] {
            ensureHdlInfoDriver();
            return 0;
        });
        ASSERT_EQ(hdlInfoBound, 1);
    }
    int info(const char *name, HdlGameInfo &out)
    {
        // The 0xEE fill makes a field the call left unwritten, or a text without its NUL, show up
        // in the comparisons.
        std::memset(&out, 0xEE, sizeof out);
        return HdlGetGameInfo(name, &out);
    }
};

}  // namespace

// start() is left out on purpose: both calls must return -1 and the name on the disk must stay as
// written.
TEST_F(HdlInfo, UnboundClientAnswersWithoutACall)
{
    writeGames();
    HdlGameInfo g;
    EXPECT_EQ(info("PP.SLUS-12345..GAME_A", g), -1);
    EXPECT_EQ(HdlRenameGame("Game A", "X"), -1);
    // A game header lies 0x808 sectors into its partition, with the name 8 bytes in. For A that is
    // (0x40000 + 0x808) * 512 + 8 = 0x8101008.
    EXPECT_EQ(readAt(imageFile(), (kA + 0x808ull) * 512 + 8, 6), std::vector<uint8_t>({'G', 'a', 'm', 'e', ' ', 'A'}));
}

TEST_F(HdlInfo, GameInformationOfEachHdlPartition)
{
    writeGames();
    start();
    HdlGameInfo g;
    ASSERT_EQ(info("PP.SLUS-12345..GAME_A", g), 0);
    EXPECT_STREQ(g.partitionName, "PP.SLUS-12345..GAME_A");
    EXPECT_STREQ(g.gameName, "Game A");
    EXPECT_STREQ(g.startup, "SLUS_123.45");
    EXPECT_EQ(g.compatFlags, 0x05);
    EXPECT_EQ(g.media, 1u);
    ASSERT_EQ(info("PP.SLES-54321..GAME_B", g), 0);
    EXPECT_STREQ(g.gameName, "Game B");
    EXPECT_EQ(g.media, 0u) << "0x12 is a CD";
    // This partition exists but has no 0x1337 type, so it gets the same answer as a name that is
    // not in the table.
    EXPECT_EQ(info("+PFS", g), HDL_ERR_NOT_FOUND);
    EXPECT_EQ(info("PP.NONE", g), HDL_ERR_NOT_FOUND);
}

TEST_F(HdlInfo, FullLengthTextsAndNamesAreCutAndTerminated)
{
    const std::string name32(32, 'P');
    writeApaImage(imageFile(), 1024, {mbrSpec(), ApaSpec{name32, kA, 0x40000, 0x1337}});
    writeGameHeader(imageFile(), kA, {std::string(160, 'N'), std::string(60, 'S'), 0, 0x14});
    start();
    HdlGameInfo g;
    ASSERT_EQ(info(name32.c_str(), g), 0) << "32 characters go with their NUL";
    EXPECT_EQ(std::string(g.partitionName), name32);
    // The string is built up to the first NUL, so equality proves both the cut from 160 to 64
    // characters and the terminator.
    EXPECT_EQ(std::string(g.gameName), std::string(64, 'N'));
    EXPECT_EQ(std::string(g.startup), std::string(12, 'S'));
}

TEST_F(HdlInfo, DiskWithoutGamesOrWithoutDisk)
{
    writeApaImage(imageFile(), 1024, {mbrSpec(), ApaSpec{"+PFS", kPfs, 0x40000}});
    start();
    HdlGameInfo g;
    EXPECT_EQ(info("+PFS", g), HDL_ERR_NOT_FOUND);
    EXPECT_EQ(HdlRenameGame("Game A", "X"), HDL_ERR_NOT_FOUND);
    // The module stays bound while its disk goes away, so this call must notice the loss and not
    // answer from an earlier read.
    std::filesystem::remove(imageFile());
    EXPECT_EQ(info("+PFS", g), HDL_ERR_DISK);
}

// Only the game header's name field changes, and of two games of one name
// the first on the disk takes the new one.
TEST_F(HdlInfo, RenameRewritesOnlyTheNameField)
{
    writeGames();
    // Gives B the name of A, so the rename has two candidates.
    writeGameHeader(imageFile(), kB, {"Game A", "SLES_543.21", 0x00, 0x12});
    const uint64_t aHeader = (kA + 0x808ull) * 512, bHeader = (kB + 0x808ull) * 512;
    auto apaHeaders = [&] {
        std::vector<uint8_t> all;
        for (const ApaSpec &h : gamesTable()) {
            std::vector<uint8_t> b = readAt(imageFile(), h.start * 512ull, 1024);
            all.insert(all.end(), b.begin(), b.end());
        }
        return all;
    };
    std::vector<uint8_t> apaBefore = apaHeaders();
    // The window runs from 4096 bytes before the header to 4096 after its start, to catch writes
    // that stray to either side.
    std::vector<uint8_t> aBefore = readAt(imageFile(), aHeader - 4096, 8192);
    std::vector<uint8_t> bBefore = readAt(imageFile(), bHeader, 1024);
    start();
    EXPECT_EQ(HdlRenameGame("Game A", "Renamed game, 31 characters...."), 0);

    std::vector<uint8_t> aAfter = readAt(imageFile(), aHeader - 4096, 8192);
    // The whole 128-byte field is expected to be rewritten: 31 characters, then 97 zeros.
    std::vector<uint8_t> name(128, 0);
    std::memcpy(name.data(), "Renamed game, 31 characters....", 31);
    std::vector<uint8_t> want = aBefore;
    std::copy(name.begin(), name.end(), want.begin() + 4096 + 8);
    EXPECT_EQ(aAfter, want);
    EXPECT_EQ(readAt(imageFile(), bHeader, 1024), bBefore) << "the second game of that name";
    EXPECT_EQ(apaHeaders(), apaBefore) << "the APA headers";
    readRawChain(imageFile());

    HdlGameInfo g;
    ASSERT_EQ(info("PP.SLUS-12345..GAME_A", g), 0);
    EXPECT_STREQ(g.gameName, "Renamed game, 31 characters....");
    EXPECT_STREQ(g.partitionName, "PP.SLUS-12345..GAME_A");

    // A shorter name leaves nothing of the longer one in the field.
    EXPECT_EQ(HdlRenameGame("Renamed game, 31 characters....", "Short"), 0);
    std::vector<uint8_t> shortName(128, 0);
    std::memcpy(shortName.data(), "Short", 5);
    EXPECT_EQ(readAt(imageFile(), aHeader + 8, 128), shortName);
}

TEST_F(HdlInfo, NameThatDoesNotFitTheRequestIsRefused)
{
    const std::string long64(64, 'L');
    writeApaImage(imageFile(), 1024, {mbrSpec(), ApaSpec{"PP.A", kA, 0x40000, 0x1337}});
    // The disk really holds the 64-character name, so the refusal below comes from its length and
    // not from a missing game.
    writeGameHeader(imageFile(), kA, {long64});
    std::vector<uint8_t> before = readAt(imageFile(), (kA + 0x808ull) * 512, 1024);
    start();
    EXPECT_EQ(HdlRenameGame(long64.c_str(), "Short"), -91);
    // No game is called "x", yet the answer is -91 and not HDL_ERR_NOT_FOUND: the length of the
    // new name is judged before any search.
    EXPECT_EQ(HdlRenameGame("x", long64.c_str()), -91);
    EXPECT_EQ(readAt(imageFile(), (kA + 0x808ull) * 512, 1024), before);
    // 63 characters are a prefix of the stored 64, so this also shows that a prefix does not
    // match.
    EXPECT_EQ(HdlRenameGame(long64.substr(1).c_str(), "Short"), HDL_ERR_NOT_FOUND) << "a 63-character name is sent";
}

// A damaged table ends the walk with 20000 plus the games found before the
// damage, whether a header is broken, a link leaves the disk or the chain
// loops without passing sector 0.
TEST_F(HdlInfo, DamagedTablesFailCleanly)
{
    // edit changes the table before the image is written from it; damage patches the bytes of the
    // finished image. Either may be null.
    struct Case {
        const char *name;
        std::function<void(std::vector<ApaSpec> &)> edit;
        std::function<void(const std::string &)> damage;
        int result;
    };
    // Points the header at sector at to next, then renews the checksum: word 0 holds the sum,
    // modulo 2^32, of the other 255 words. Without that the header would fail as broken and the
    // bad link would go untested.
    auto relink = [](const std::string &img, uint32_t at, uint32_t next) {
        std::vector<uint8_t> h = readAt(img, at * 512ull, 1024);
        std::memcpy(&h[8], &next, 4);
        uint32_t sum = 0;
        for (size_t i = 4; i < 1024; i += 4) {
            uint32_t w;
            std::memcpy(&w, &h[i], 4);
            sum += w;
        }
        std::memcpy(&h[0], &sum, 4);
        writeAt(img, at * 512ull, h);
    };
    // Game A comes before the damage in each 20001 case, hence 20000 + 1. In the table that edit
    // receives, t[2] is the PFS partition.
    const Case cases[] = {
        {"checksum", nullptr, [](const std::string &img) { writeAt(img, kPfs * 512ull + 0x20, {'X'}); }, 20001},
        {"magic", nullptr, [](const std::string &img) { writeAt(img, kB * 512ull + 4, {'B'}); }, 20001},
        {"start past the disk", [](std::vector<ApaSpec> &t) { t[2].start = 0x7FFFFFFF; }, nullptr, 20001},
        {"link past the disk", nullptr, [&](const std::string &img) { relink(img, kPfs, 0x7FFFF000); }, 20001},
        {"loop of PFS headers", nullptr, [&](const std::string &img) { relink(img, kPfs, kPfs); }, 20001},
        // The same game header kept again and again fills the IOP's memory
        // before 10000 of them.
        {"loop through a game", nullptr, [&](const std::string &img) { relink(img, kB, kA); }, HDL_ERR_NO_MEMORY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ApaSpec> t = gamesTable();
        if (c.edit)
            c.edit(t);
        writeApaImage(imageFile(), 1024, t);
        writeGameHeader(imageFile(), kA, {"Game A"});
        if (c.damage)
            c.damage(imageFile());
        // The module is started in the first round only; later rounds swap the image under it, so
        // each result must come from a new walk of the disk.
        if (!hdlInfoBound)
            start();
        HdlGameInfo g;
        // Game A itself is intact and precedes the damage, but the lookup still reports the failed
        // walk instead of the game.
        EXPECT_EQ(info("PP.SLUS-12345..GAME_A", g), c.result);
        EXPECT_EQ(HdlRenameGame("Game A", "X"), c.result);
        // A rename that met a damaged table must not have written the name.
        EXPECT_EQ(readAt(imageFile(), (kA + 0x808ull) * 512 + 8, 6),
                  std::vector<uint8_t>({'G', 'a', 'm', 'e', ' ', 'A'}));
    }
}
