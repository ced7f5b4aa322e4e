// Folder listings through the pfs device: each entry carries the status of
// its own inode, as the test reader reads it from the image, and an entry
// whose inode is damaged is left out while the rest are listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "pfs_disk_fixture.h"

using namespace pfsimg;

namespace {

std::string fileName(int i) { return "f" + std::to_string(100 + i) + ".bin"; }

// Byte offset in the image of the record naming name in folder n.
uint64_t recordOf(const Image &ref, const std::string &img, const Node &n, const std::string &name)
{
    uint64_t left = n.size;
    for (const Extent &e : n.data) {
        for (uint64_t z = 0; z < e.count && left > 0; z++) {
            uint64_t at = ref.zoneOffset(e.part, e.zone + (uint32_t)z);
            for (uint32_t s = 0; s < ref.zoneSize() && left > 0; s += 512, left -= 512) {
                uint8_t b[512];
                readAt(img, at + s, b, 512);
                for (uint32_t off = 0; off + 8 <= 512;) {
                    uint16_t len = rd16(b + off + 6) & 0xFFF;
                    if (rd32(b + off) != 0 && std::string((const char *)b + off + 8, b[off + 5]) == name)
                        return at + s + off;
                    if (len == 0)
                        break;
                    off += len;
                }
            }
        }
    }
    ADD_FAILURE() << "no record " << name;
    return 0;
}

// Every entry, "." and ".." too.
std::vector<pfsdev::Listed> listAll(const std::string &path)
{
    std::vector<pfsdev::Listed> out;
    int fd = sim::ioDopen(path.c_str());
    EXPECT_GE(fd, 0) << path;
    iox_dirent_t e;
    while (fd >= 0 && sim::ioDread(fd, &e) > 0 && out.size() < 1000)
        out.push_back({e.name, e.stat});
    if (fd >= 0)
        sim::ioDclose(fd);
    return out;
}

}  // namespace

class PfsListing : public PfsDeviceDisk {
protected:
    static constexpr int kFiles = 40;
    void SetUp() override
    {
        HddConsole::SetUp();
        // A record to a sector and an extent to a zone: the folder spreads
        // over several zones that are not next to each other.
        MakeOptions opt;
        opt.sectorPerRecord = true;
        opt.fragment = 1;
        std::vector<MakeEntry> tree{{"/D", true, ""}, {"/D/S", true, ""}};
        for (int i = 0; i < kFiles; i++)
            tree.push_back({"/D/" + fileName(i), false, patternBytes((size_t)i * 517)});
        useMade("pfs-min", tree, opt);
        // Times of their own for every entry, so that a status taken from
        // the wrong inode shows.
        ASSERT_EQ(mount(), 0);
        for (int i = 0; i < kFiles; i++) {
            iox_stat_t st{};
            const uint8_t when[8] = {0, (uint8_t)i, (uint8_t)(i + 1), 3, 2, 1, 0xD3, 0x07};
            std::memcpy(st.mtime, when, 8);
            std::memcpy(st.atime, when, 8);
            st.atime[1] = (uint8_t)(59 - i);
            ASSERT_EQ(sim::ioChStat(("pfs0:/D/" + fileName(i)).c_str(), &st, 0x30), 0);
        }
        ASSERT_EQ(umount(), 0);
    }
    // The test reader's nodes, by path.
    std::map<std::string, Node> nodes()
    {
        Image ref;
        EXPECT_EQ(ref.open(image(), "TEST"), 0);
        std::map<std::string, Node> out;
        for (const Node &n : ref.list())
            out[n.path] = n;
        return out;
    }
    static void expectSame(const iox_stat_t &st, const Node &n, const std::string &what)
    {
        EXPECT_EQ(st.mode, n.mode) << what;
        EXPECT_EQ(st.attr, n.attr) << what;
        EXPECT_EQ(st.size, (uint32_t)n.size) << what;
        EXPECT_EQ(std::memcmp(st.mtime, n.mtime, 8), 0) << what;
        EXPECT_EQ(std::memcmp(st.atime, n.atime, 8), 0) << what;
        EXPECT_EQ(std::memcmp(st.ctime, n.ctime, 8), 0) << what;
    }
};

TEST_F(PfsListing, EveryEntryOfAFolderOverSeveralZonesHasItsOwnStatus)
{
    std::map<std::string, Node> ref = nodes();
    ASSERT_GT(ref["/D"].data.size(), 2u) << "the folder is spread out";
    ASSERT_EQ(mount(), 0);
    std::vector<pfsdev::Listed> l = listAll("pfs0:/D");
    ASSERT_EQ(l.size(), (size_t)kFiles + 3);
    EXPECT_EQ(l[0].name, ".");
    EXPECT_EQ(l[1].name, "..");
    expectSame(l[0].stat, ref["/D"], ".");
    expectSame(l[1].stat, ref["/"], "..");
    for (size_t i = 2; i < l.size(); i++)
        expectSame(l[i].stat, ref["/D/" + l[i].name], l[i].name);
}

// One inode fails its checksum and one record repeats the name before it:
// the listing drops the first and shows for the second what its name
// reaches, the first record of that name.
TEST_F(PfsListing, DamagedEntryIsLeftOutAndTheRestKeepTheirStatus)
{
    std::map<std::string, Node> ref = nodes();
    const std::string bad = fileName(7), first = fileName(8), again = fileName(9);
    {
        Image r;
        ASSERT_EQ(r.open(image(), "TEST"), 0);
        uint64_t inode = r.zoneOffset(ref["/D/" + bad].inode.part, ref["/D/" + bad].inode.zone);
        uint8_t b[2] = {0xFF, 0x21};
        ASSERT_TRUE(writeAt(image(), inode + 0x3B8, b, 2));
        uint64_t rec = recordOf(r, image(), ref["/D"], again);
        ASSERT_TRUE(writeAt(image(), rec + 8, first.data(), first.size()));
    }
    ASSERT_EQ(mount(), 0);
    std::vector<pfsdev::Listed> l = listAll("pfs0:/D");
    std::vector<std::string> names, want{".", "..", "S"};
    for (int i = 0; i < kFiles; i++) {
        if (i != 7)
            want.push_back(i == 9 ? first : fileName(i));
    }
    for (const pfsdev::Listed &e : l)
        names.push_back(e.name);
    std::sort(want.begin(), want.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, want);
    int seen = 0;
    for (const pfsdev::Listed &e : l) {
        if (e.name == "." || e.name == "..")
            continue;
        expectSame(e.stat, ref["/D/" + e.name], e.name);
        seen += e.name == first;
    }
    EXPECT_EQ(seen, 2);
    iox_stat_t st;
    EXPECT_EQ(sim::ioGetStat(("pfs0:/D/" + bad).c_str(), &st), -5);
}
