// Whole runs of the HDD manager: partitions made, renamed, removed and the
// disk formatted through the screen by script, the image checked afterwards
// with a reader of the APA layout of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "core/console.h"
#include "hdd/apa.h"
#include "hdd_files.h"
#include "road_console.h"
#include "text_check.h"

namespace {

// One partition header as it was read from the image, with positions and lengths in 512-byte
// sectors. sector is where the header was found and start is what it says of itself; checkedChain
// wants the two equal. flags is 0 for a main partition; for a sub-partition it is nonzero and main
// holds the sector of its main header.
struct Header {
    uint32_t sector, next, start, length, nsub, main;
    uint16_t type, flags;
    std::string name;
};

// Copies the bytes because the offset may not be aligned for a direct read. The value comes out in
// the host's byte order, so the host must be little-endian, and at + 4 must lie inside b.
uint32_t le32(const std::string &b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The chain from sector 0 by the public layout: magic, checksum, the links
// back to sector 0, sizes inside the disk, starts aligned to the size, and
// each sub-partition named in its main header's table.
std::vector<Header> checkedChain(const std::string &image)
{
    std::ifstream in(image, std::ios::binary);
    in.seekg(0, std::ios::end);
    const uint64_t sectors = (uint64_t)in.tellg() / 512;
    std::vector<Header> out;
    std::set<uint32_t> seen;
    uint32_t sector = 0;
    do {
        // A link that leads back to a sector other than 0 would keep the loop running for good, so
        // a repeated sector or an overlong chain ends the walk with a failure.
        if (!seen.insert(sector).second || out.size() > 1000) {
            ADD_FAILURE() << "the chain loops at " << sector;
            return out;
        }
        // A header takes two sectors. The buffer starts as zeros in each round, so a read past the
        // end of the image shows up as a missing magic.
        std::string b(1024, '\0');
        in.seekg((std::streamoff)sector * 512);
        in.read(&b[0], 1024);
        uint32_t sum = 0;
        // The first word holds the checksum itself, so the sum starts at byte 4 and adds the other
        // 255 words modulo 2^32.
        for (size_t i = 4; i < 1024; i += 4)
            sum += le32(b, i);
        // The explicit length keeps the closing zero byte in the comparison; without it the
        // expected string would be three characters long and could not match.
        EXPECT_EQ(b.substr(4, 4), std::string("APA\0", 4)) << sector;
        EXPECT_EQ(le32(b, 0), sum) << "checksum at " << sector;
        Header h{sector, le32(b, 8), le32(b, 0x40), le32(b, 0x44), le32(b, 0x4C), le32(b, 0x58), 0, 0, ""};
        std::memcpy(&h.type, b.data() + 0x48, 2);
        std::memcpy(&h.flags, b.data() + 0x4A, 2);
        // A name that fills all 32 bytes has no terminator, so the length is bounded here.
        h.name = std::string(b.data() + 0x10, strnlen(b.data() + 0x10, 32));
        EXPECT_EQ(h.start, sector);
        // Added in 64 bits, so that a start and length whose sum passes 2^32 cannot wrap round to
        // a small number and pass.
        EXPECT_LE((uint64_t)h.start + h.length, sectors);
        if (sector != 0) {
            // For 128 MB, 0x40000 & 0x3FFFF is 0; for 192 MB, 0x60000 & 0x5FFFF leaves 0x40000 and
            // fails. The header at sector 0 is exempt from this and the next two checks.
            EXPECT_EQ(h.length & (h.length - 1), 0u) << h.name << ": a power of two";
            EXPECT_GE(h.length, 0x40000u) << h.name;
            EXPECT_EQ(h.start % h.length, 0u) << h.name << ": aligned to its size";
        }
        for (uint32_t i = 0; i < h.nsub && h.flags == 0; i++) {
            EXPECT_NE(le32(b, 0x200 + 8 * i), 0u) << h.name;
        }
        out.push_back(h);
        sector = h.next;
    } while (sector != 0);
    // Sub-partitions are matched in a second pass, when the whole chain is known, so their order
    // relative to the main header does not matter.
    for (const Header &h : out) {
        if (h.flags == 0)
            continue;
        bool named = false;
        for (const Header &m : out)
            if (m.sector == h.main && m.flags == 0 && m.name == h.name)
                named = m.nsub > 0;
        EXPECT_TRUE(named) << "sub-partition at " << h.sector << " of " << h.name;
    }
    return out;
}

// Adds the main partition and its subs, which share one name. With 2048 sectors to the MB, 1024 MB
// and 512 MB give 2097152 + 1048576 = 3145728 sectors, or 1536. An unknown name gives 0 with no
// subs.
uint64_t mainSizeMB(const std::vector<Header> &chain, const std::string &name, int *subs)
{
    uint64_t sectors = 0;
    *subs = 0;
    for (const Header &h : chain)
        if (h.name == name) {
            sectors += h.length;
            *subs += h.flags != 0;
        }
    return sectors / 2048;
}

// Keeps the order of the chain. The tests compare the whole list, so an extra main partition or a
// changed order fails as well as a missing one.
std::vector<std::string> mainNames(const std::vector<Header> &chain)
{
    std::vector<std::string> n;
    for (const Header &h : chain)
        if (h.flags == 0)
            n.push_back(h.name);
    return n;
}

// The list's text starts at x 316 and its rows are 16 pixels apart: row 4, the fifth partition, is
// at y 120.
constexpr int kListX = 640 / 2 - 4, kY0 = 56;
int rowY(int r) { return kY0 + 16 * r; }
// The left column's figure lines, all from the x that centres the first.
int figuresX(const std::string &first) { return 161 - 4 * (int)first.size(); }

// Gives each test a console folder with a freshly formatted 8192 MB disk and a CNF that puts the
// HDD manager on SQUARE. The folder is set before imagePath() is asked for, and the image exists
// before it is formatted. A failed ASSERT here keeps the test body from running.
struct HddManagerRun : ::testing::Test {
    road::Console con;
    void SetUp() override
    {
        con.write("rom0/ROMVER", "0160JC20040614");
        con.hostCnf({"LK_Square_E1 = MISC/HddManager"});
        sim::setConsoleDir(con.dir());
        ASSERT_TRUE(sim::hdd::makeBlankImage(sim::hdd::imagePath(), 8192));
        ASSERT_EQ(sim::hdd::formatDisk(), 0);
    }
    textcheck::Image shot(const char *name) { return textcheck::loadPng(con.shot(name)); }
};

const char *const kEnter = "wait 1000\npress SQUARE\nwait 4000\n";

}  // namespace

TEST_F(HddManagerRun, CreateAndRenameThroughTheScreen)
{
    // Four RIGHT presses take the size from 1024 to 1536 MB, 128 MB a press. The five system
    // partitions fill rows 0 to 4, so five DOWN presses reach the new one at row 5. In the R1 menu
    // Create comes first and Rename two below it; the typed X is added to the old name.
    std::string script = std::string(kEnter) +
                         "shot start.png\n"
                         "press R1\nwait 300\npress CIRCLE\nwait 500\n"      // Create
                         "type +NEW\nwait 200\nkey ENTER\nwait 500\n"        // its name
                         "press R1\nwait 150\n"                              // 1024 MB
                         "press RIGHT\nwait 150\npress RIGHT\nwait 150\npress RIGHT\nwait 150\npress RIGHT\nwait 150\n"
                         "press CIRCLE\nwait 500\npress CIRCLE\nwait 5000\n"  // 1536 MB, OK
                         "shot created.png\n"
                         "press DOWN\nwait 150\npress DOWN\nwait 150\npress DOWN\nwait 150\npress DOWN\nwait 150\n"
                         "press DOWN\nwait 300\n"
                         "press R1\nwait 300\npress DOWN\nwait 150\npress DOWN\nwait 150\npress CIRCLE\nwait 500\n"
                         "type X\nwait 200\nkey ENTER\nwait 500\npress CIRCLE\nwait 3000\n"
                         "shot renamed.png\npress TRIANGLE\nwait 500\n";
    scenario::RunResult r = con.runFromHost(script);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    textcheck::Image start = shot("start.png"), created = shot("created.png"), renamed = shot("renamed.png");
    ASSERT_EQ(start.width, 640);
    EXPECT_TRUE(textcheck::textAt(start, kListX, rowY(4), "__common"));
    // The five system partitions take 128 + 128 + 256 + 128 + 128 = 768 MB. With the new 1536 MB
    // that becomes 2304, which leaves 5888 of 8192 free.
    EXPECT_TRUE(textcheck::textAt(start, figuresX("HDD SIZE: 8192 MB"), kY0 + 53 + 16, "HDD USED: 768 MB"));

    EXPECT_TRUE(textcheck::textAt(created, kListX, rowY(5), "+NEW"));
    EXPECT_TRUE(textcheck::textAt(created, figuresX("HDD SIZE: 8192 MB"), kY0 + 53 + 16, "HDD USED: 2304 MB"));
    EXPECT_TRUE(textcheck::textAt(created, figuresX("HDD SIZE: 8192 MB"), kY0 + 53 + 32, "HDD FREE: 5888 MB"));
    EXPECT_TRUE(textcheck::textAt(renamed, kListX, rowY(5), "+NEWX"));

    std::vector<Header> chain = checkedChain(con.path("hdd0.img"));
    int subs = 0;
    // 1536 is not a power of two, so the partition has to be made of two pieces, and both must
    // carry the new name to be counted here.
    EXPECT_EQ(mainSizeMB(chain, "+NEWX", &subs), 1536u);
    EXPECT_EQ(subs, 1) << "1024 MB main, 512 MB sub-partition";
    EXPECT_EQ(mainNames(chain), (std::vector<std::string>{"__mbr", "__net", "__system", "__sysconf", "__common", "+NEWX"}));
    EXPECT_TRUE(hddfiles::isDir("+NEWX")) << "renamed with its file system";
}

TEST_F(HddManagerRun, RemoveAndFormatThroughTheScreen)
{
    uint32_t made = 0;
    // Made straight in the image before the run, +OLD lands on row 5 and +KEEP on row 6. The file
    // in +KEEP is there to be lost by the format.
    ASSERT_EQ(sim::hdd::createPartition("+OLD", 256, sim::hdd::kTypePfs, &made), 0);
    ASSERT_EQ(sim::hdd::createPartition("+KEEP", 128, sim::hdd::kTypePfs, &made), 0);
    ASSERT_EQ(hddfiles::put("+KEEP/F.TXT", "f"), 0);
    // Remove is one below the first menu entry; UP from the first entry wraps round to Format. The
    // cursor must be on row 5 before the first menu opens, or another partition would be removed.
    std::string script = std::string(kEnter) +
                         "press DOWN\nwait 150\npress DOWN\nwait 150\npress DOWN\nwait 150\npress DOWN\nwait 150\n"
                         "press DOWN\nwait 300\n"
                         "press R1\nwait 300\npress DOWN\nwait 150\npress CIRCLE\nwait 500\npress CIRCLE\nwait 3000\n"
                         "shot removed.png\n"
                         "press R1\nwait 300\npress UP\nwait 150\npress CIRCLE\nwait 500\npress CIRCLE\nwait 6000\n"
                         "shot formatted.png\npress TRIANGLE\nwait 500\n";
    scenario::RunResult r = con.runFromHost(script);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    textcheck::Image removed = shot("removed.png"), formatted = shot("formatted.png");
    EXPECT_TRUE(textcheck::textAt(removed, kListX, rowY(5), "+KEEP"));
    // With +OLD gone, +KEEP has moved up a row and must not be drawn in its old place too.
    EXPECT_FALSE(textcheck::textAt(removed, kListX, rowY(6), "+KEEP"));
    EXPECT_TRUE(textcheck::textAt(formatted, figuresX("HDD SIZE: 8192 MB"), kY0 + 53 + 16, "HDD USED: 768 MB"));
    EXPECT_FALSE(textcheck::textAt(formatted, kListX, rowY(5), "+KEEP"));

    std::vector<Header> chain = checkedChain(con.path("hdd0.img"));
    EXPECT_EQ(mainNames(chain), (std::vector<std::string>{"__mbr", "__net", "__system", "__sysconf", "__common"}));
    EXPECT_FALSE(hddfiles::exists("+KEEP/F.TXT"));
}
