// Random damage to the APA headers and game headers of a disk: the table
// read, the HDL module and the manager's drawing never crash, hang or write.
#include <gtest/gtest.h>

#include <random>

#include "hdd_manager_fixture.h"

namespace {

class HddFuzz : public HddScreen {};

uint32_t checksum(const std::vector<uint8_t> &h)
{
    uint32_t s = 0;
    for (size_t i = 4; i < 1024; i += 4) {
        uint32_t w;
        std::memcpy(&w, &h[i], 4);
        s += w;
    }
    return s;
}

}  // namespace

TEST_F(HddFuzz, RandomHeadersNeverHarm)
{
    ApaSpec game{"PP.GAME", 0x80000, 0x40000, 0x1337};
    game.subs = {{0x100000, 0x40000}};
    const std::vector<ApaSpec> table = {mbrSpec(), ApaSpec{"+PFS", 0x40000, 0x40000}, game,
                                        ApaSpec{"PP.GAME", 0x100000, 0x40000, 0x1337, 1, 0x80000},
                                        ApaSpec{"PP.OTHER", 0x140000, 0x40000, 0x1337}};
    std::vector<uint32_t> sectors;
    for (const ApaSpec &s : table)
        sectors.push_back(s.start);
    sectors.push_back(0x80000 + 0x808);  // a game header
    drive({}, [] {
        ensureHdlInfoDriver();
        return 0;
    });
    ASSERT_EQ(hdlInfoBound, 1);

    std::mt19937 rng(1234);
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        writeApaImage(imageFile(), 1024, table);
        writeGameHeader(imageFile(), 0x80000, {"Game"});
        writeGameHeader(imageFile(), 0x140000, {"Other"});
        // Damage one header: a few bytes anywhere, or a link, size or count
        // word, with the checksum made good again half the time.
        uint32_t at = sectors[rng() % sectors.size()];
        std::vector<uint8_t> h = readAt(imageFile(), at * 512ull, 1024);
        static const size_t words[] = {0x08, 0x0C, 0x40, 0x44, 0x48, 0x4C, 0x200, 0x204};
        for (int n = 1 + rng() % 4; n > 0; n--) {
            if (rng() % 2) {
                h[rng() % 1024] = (uint8_t)rng();
            } else {
                uint32_t v = rng() % 3 == 0 ? (uint32_t)rng() : (uint32_t)(rng() % 0x200000);
                std::memcpy(&h[words[rng() % 8]], &v, 4);
            }
        }
        if (rng() % 2 && at != sectors.back()) {
            uint32_t s = checksum(h);
            std::memcpy(&h[0], &s, 4);
        }
        writeAt(imageFile(), at * 512ull, h);
        std::vector<std::vector<uint8_t>> before;
        for (uint32_t s : sectors)
            before.push_back(readAt(imageFile(), s * 512ull, 1024));

        drive({}, [] {
            readHddInfo();
            return 0;
        });
        EXPECT_LE(partitionInfoCount, PARTITION_INFO_MAX);
        HdlGameInfo g;
        int r = HdlGetGameInfo("PP.GAME", &g);
        EXPECT_TRUE(r == 0 || r == HDL_ERR_NOT_FOUND || r == HDL_ERR_NO_MEMORY || r >= HDL_ERR_TABLE_BASE || r == -5)
            << r;
        if (r == 0) {
            EXPECT_LT(std::strlen(g.gameName), sizeof g.gameName);
            EXPECT_LT(std::strlen(g.startup), sizeof g.startup);
        }
        // The screen over whatever was read, left at once.
        drive({PAD_DOWN, PAD_DOWN, PAD_TRIANGLE}, [] {
            hddManager();
            return 0;
        });
        for (size_t i = 0; i < sectors.size(); i++)
            EXPECT_TRUE(readAt(imageFile(), sectors[i] * 512ull, 1024) == before[i]) << "nothing written";
        if (HasFailure())
            break;
    }
}
