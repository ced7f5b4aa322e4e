// Host files into a partition's file system and back: the disk tool's put
// and get, and the move of an old console's partition folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "core/host_fs.h"
#include "hdd/host_transfer.h"
#include "hdd/old_folders.h"
#include "hdd_fixture.h"

namespace fs = std::filesystem;
using namespace sim::hdd;

namespace {

std::string readAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string randomBytes(std::mt19937 &rng, size_t n)
{
    std::string s(n, '\0');
    for (char &c : s)
        c = (char)(rng() & 0xFF);
    return s;
}

void setMtime(const fs::path &p, time_t t)
{
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimes(p.c_str(), tv), 0) << p;
}

time_t mtimeOf(const fs::path &p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_mtime : 0;
}

class HddTransfer : public HddConsole {
protected:
    std::mt19937 rng{7};
    void SetUp() override
    {
        HddConsole::SetUp();
        makeDisk(4096);
        // What the disk's own code left beside the image is none of ours.
        fs::remove_all(at("hdd0.pfs"));
    }
    // A partition with an empty file system.
    void formatted(const std::string &name, uint32_t sizeMB)
    {
        makePartition(name, sizeMB);
        std::vector<pfs::PartRange> parts;
        ASSERT_EQ(partitionParts(name, parts), 0);
        ASSERT_EQ(pfs::format(parts), 0);
        fs::remove_all(at("hdd0.pfs"));
    }
    std::unique_ptr<pfs::Volume> mounted(const std::string &name, bool readOnly = true)
    {
        std::unique_ptr<pfs::Volume> v;
        EXPECT_EQ(mountPartition(name, readOnly, v), 0) << name;
        return v;
    }
    std::string fileIn(pfs::Volume &v, const std::string &path)
    {
        pfs::Stat st;
        EXPECT_EQ(v.lookup(path, st), 0) << path;
        std::string s(st.size, '\0');
        if (st.size) {
            EXPECT_EQ(v.read(st.inode, 0, s.data(), (uint32_t)st.size), (int)st.size) << path;
        }
        return s;
    }
    // A tree of files of awkward sizes: empty, one zone, across the copy's
    // 1 MB chunks, nested folders and an empty one.
    void makeTree(const fs::path &root)
    {
        const size_t sizes[] = {0, 1, 8191, 8192, 8193, (1 << 20) + 17, 3 << 20};
        for (size_t i = 0; i < std::size(sizes); i++)
            put((root / ("F" + std::to_string(i) + ".BIN")).lexically_relative(dir).string(),
                randomBytes(rng, sizes[i]));
        put((root / "DOCS/SUB/DEEP/NOTE.TXT").lexically_relative(dir).string(), "deep");
        fs::create_directories(root / "EMPTY");
        setMtime(root / "DOCS/SUB/DEEP/NOTE.TXT", 1500000000);
        setMtime(root / "DOCS/SUB", 1400000000);
    }
};

}  // namespace

TEST_F(HddTransfer, PutAndGetGiveBackEveryByteAndTime)
{
    formatted("+DATA", 256);
    makeTree(at("src"));
    {
        auto v = mounted("+DATA", false);
        TransferCount count;
        std::string where;
        ASSERT_EQ(putTree(*v, at("src").string(), "/IN", &count, &where), 0) << where;
        EXPECT_EQ(count.files, 8u);
        EXPECT_EQ(count.folders, 5u);
        ASSERT_EQ(v->sync(), 0);
    }
    auto v = mounted("+DATA");
    std::string where;
    EXPECT_EQ(compareTree(*v, at("src").string(), "/IN", &where), 0) << where;
    EXPECT_EQ(fileIn(*v, "/IN/F6.BIN"), readAll(at("src/F6.BIN")));
    pfs::Stat st;
    ASSERT_EQ(v->lookup("/IN/DOCS/SUB/DEEP/NOTE.TXT", st), 0);
    EXPECT_EQ(sim::hostfs::fromConsoleTime(st.mtime), 1500000000);
    ASSERT_EQ(v->lookup("/IN/DOCS/SUB", st), 0);
    EXPECT_EQ(sim::hostfs::fromConsoleTime(st.mtime), 1400000000) << "a folder's time outlasts its entries";

    TransferCount back;
    ASSERT_EQ(getTree(*v, "/IN", at("back").string(), &back, &where), 0) << where;
    EXPECT_EQ(back.files, 8u);
    for (const auto &e : fs::recursive_directory_iterator(at("src"))) {
        fs::path rel = e.path().lexically_relative(at("src"));
        SCOPED_TRACE(rel.string());
        ASSERT_TRUE(fs::exists(at("back") / rel));
        EXPECT_EQ(fs::is_directory(e.path()), fs::is_directory(at("back") / rel));
        if (!fs::is_directory(e.path())) {
            EXPECT_EQ(readAll(at("back") / rel), readAll(e.path()));
        }
    }
    EXPECT_EQ(mtimeOf(at("back/DOCS/SUB/DEEP/NOTE.TXT")), 1500000000);
    EXPECT_EQ(mtimeOf(at("back/DOCS/SUB")), 1400000000);

    // A change on either side is found by the read-back.
    std::string f3 = readAll(at("src/F3.BIN"));
    f3[8191] ^= 1;
    put("src/F3.BIN", f3);
    EXPECT_EQ(compareTree(*v, at("src").string(), "/IN", &where), -1);
    EXPECT_EQ(where, "/IN/F3.BIN");
    put("src/EMPTY/NEW", "");
    EXPECT_EQ(compareTree(*v, at("src").string(), "/IN/EMPTY", &where), -1);
}

// A file over an existing one replaces it; a file where a folder stands,
// a full partition and a missing host file fail, and say where.
TEST_F(HddTransfer, PutFailuresNameThePlace)
{
    formatted("+DATA", 128);
    auto v = mounted("+DATA", false);
    put("a.txt", "a longer first text");
    put("b.txt", "short");
    std::string where;
    ASSERT_EQ(putTree(*v, at("a.txt").string(), "/T.TXT", nullptr, &where), 0);
    ASSERT_EQ(putTree(*v, at("b.txt").string(), "/T.TXT", nullptr, &where), 0);
    EXPECT_EQ(fileIn(*v, "/T.TXT"), "short");

    ASSERT_EQ(v->mkdir("/DIR", 0x11FF), 0);
    EXPECT_EQ(putTree(*v, at("a.txt").string(), "/DIR", nullptr, &where), -21);
    EXPECT_EQ(where, "/DIR");
    EXPECT_EQ(putTree(*v, at("nothing").string(), "/X", nullptr, &where), kHostFailed);
    EXPECT_NE(where.find("nothing"), std::string::npos) << where;

    // 128 MB of zeros do not fit beside the file system's own zones.
    std::ofstream(at("big.bin")).close();
    fs::resize_file(at("big.bin"), 128u << 20);
    EXPECT_EQ(putTree(*v, at("big.bin").string(), "/BIG", nullptr, &where), -28);
    EXPECT_EQ(where, "/BIG");
    pfs::Stat st;
    EXPECT_EQ(v->lookup("/BIG", st), -2) << "a cut-short new file is removed";
    EXPECT_GT(zonesNeeded(at("big.bin").string(), v->zoneSize()), v->freeZones());
    // Over a file already there: the old one stays whole when the new one
    // does not fit.
    EXPECT_EQ(putTree(*v, at("big.bin").string(), "/T.TXT", nullptr, &where), -28);
    EXPECT_EQ(fileIn(*v, "/T.TXT"), "short");
    std::vector<pfs::DirEntry> root;
    ASSERT_EQ(v->list("/", root), 0);
    EXPECT_EQ(root.size(), 4u) << ". .. T.TXT DIR, nothing half-made";
}

// Random trees, under the sanitizer build as everywhere: whatever the names
// and sizes, a put and a get give the same tree back.
TEST_F(HddTransfer, RandomTreesRoundTrip)
{
    formatted("+DATA", 256);
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE(round);
        fs::path src = at("r" + std::to_string(round));
        int n = 1 + (int)(rng() % 25);
        for (int i = 0; i < n; i++) {
            std::string p;
            int depth = (int)(rng() % 4);
            for (int d = 0; d < depth; d++)
                p += "D" + std::to_string(rng() % 3) + "/";
            p += "f" + std::to_string(i) + std::string(rng() % 40, 'n');
            put((src / p).lexically_relative(dir).string(), randomBytes(rng, rng() % 40000));
        }
        std::string where;
        {
            auto v = mounted("+DATA", false);
            ASSERT_EQ(putTree(*v, src.string(), "/" + src.filename().string(), nullptr, &where), 0) << where;
        }
        auto v = mounted("+DATA");
        EXPECT_EQ(compareTree(*v, src.string(), "/" + src.filename().string(), &where), 0) << where;
        ASSERT_EQ(getTree(*v, "/" + src.filename().string(), at("back" + std::to_string(round)).string(), nullptr,
                          &where),
                  0)
            << where;
        for (const auto &e : fs::recursive_directory_iterator(src)) {
            fs::path rel = e.path().lexically_relative(src);
            if (!fs::is_directory(e.path())) {
                EXPECT_EQ(readAll(at("back" + std::to_string(round)) / rel), readAll(e.path())) << rel;
            }
        }
    }
}

// A file system damaged at random: the walks of get and of the read-back
// end with a result, never a crash (the sanitizer build watches them).
TEST_F(HddTransfer, DamagedFileSystemIsWalkedSafely)
{
    formatted("+DATA", 128);
    makeTree(at("src"));
    {
        auto v = mounted("+DATA", false);
        std::string where;
        ASSERT_EQ(putTree(*v, at("src").string(), "/IN", nullptr, &where), 0) << where;
    }
    std::vector<pfs::PartRange> parts;
    ASSERT_EQ(partitionParts("+DATA", parts), 0);
    std::vector<uint8_t> clean((size_t)0x2400 * 512);
    ASSERT_EQ(readSectors(parts[0].start, 0x2400, clean.data()), 0);
    int mounted = 0;
    for (int round = 0; round < 30; round++) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> bad = clean;
        // Bytes of the superblock, the bitmaps and the first metadata zones.
        for (int i = 0; i < 64; i++)
            bad[0x2000 * 512 + rng() % (bad.size() - 0x2000 * 512)] = (uint8_t)rng();
        ASSERT_EQ(writeSectors(parts[0].start, 0x2400, bad.data()), 0);
        std::unique_ptr<pfs::Volume> v;
        if (pfs::Volume::mount(parts, true, v) != 0)
            continue;
        mounted++;
        std::string where;
        fs::remove_all(at("out"));
        int r = getTree(*v, "/IN", at("out").string(), nullptr, &where);
        EXPECT_LE(r, 0);
        compareTree(*v, at("src").string(), "/IN", &where);
    }
    EXPECT_GT(mounted, 5) << "most damage still mounts: the walks are what is tried";
}

// ---- an old console's folders --------------------------------------------------

class HddOldFolders : public HddTransfer {
protected:
    std::string moveAndCapture()
    {
        testing::internal::CaptureStdout();
        moveOldPartitionFolders();
        return testing::internal::GetCapturedStdout();
    }
    std::map<std::string, std::string> hostFiles(const fs::path &root)
    {
        std::map<std::string, std::string> out;
        for (const auto &e : fs::recursive_directory_iterator(root))
        {
            // Sizes, and the bytes of all but the large sparse file.
            std::string &v = out[e.path().lexically_relative(root).string()];
            if (fs::is_directory(e.path()))
                v = "/";
            else if (fs::file_size(e.path()) > (8u << 20))
                v = "size " + std::to_string(fs::file_size(e.path()));
            else
                v = std::to_string(std::hash<std::string>()(readAll(e.path())));
        }
        return out;
    }
};

TEST_F(HddOldFolders, FilesMoveIntoTheirPartitionAndTheRestStays)
{
    // Partitions of the old kind: no file system in them yet.
    makePartition("+DATA", 256);
    makePartition("+SMALL", 128);
    fs::remove_all(at("hdd0.pfs"));
    makeTree(at("hdd0.pfs/+DATA"));
    put("hdd0.pfs/+SMALL/KEEP.TXT", "mine");
    std::ofstream(at("hdd0.pfs/+SMALL/HUGE.BIN")).close();
    fs::resize_file(at("hdd0.pfs/+SMALL/HUGE.BIN"), 200u << 20);
    put("hdd0.pfs/+GONE/LOST.TXT", "no partition");
    auto smallBefore = hostFiles(at("hdd0.pfs/+SMALL"));
    fs::copy(at("hdd0.pfs/+DATA"), at("expect"), fs::copy_options::recursive);
    setMtime(at("expect/DOCS/SUB"), 1400000000);

    std::string out = moveAndCapture();
    EXPECT_NE(out.find("moved 8 files and 4 folders of +DATA into its partition; the old folder is now "
                       "hdd0.pfs.moved/+DATA\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("left hdd0.pfs/+SMALL as it is: the partition has too little room"), std::string::npos) << out;
    EXPECT_NE(out.find("left hdd0.pfs/+GONE as it is: the disk has no partition of that name"), std::string::npos)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << "one line a partition";

    {
        auto v = mounted("+DATA");
        std::string where;
        EXPECT_EQ(compareTree(*v, at("expect").string(), "/", &where), 0) << where;
        pfs::Stat st;
        ASSERT_EQ(v->lookup("/DOCS/SUB", st), 0);
        EXPECT_EQ(sim::hostfs::fromConsoleTime(st.mtime), 1400000000);
    }
    EXPECT_FALSE(fs::exists(at("hdd0.pfs/+DATA")));
    EXPECT_EQ(hostFiles(at("hdd0.pfs.moved/+DATA")), hostFiles(at("expect")));
    EXPECT_EQ(hostFiles(at("hdd0.pfs/+SMALL")), smallBefore);
    EXPECT_EQ(readAll(at("hdd0.pfs/+GONE/LOST.TXT")), "no partition");
    auto v = mounted("+SMALL");
    std::vector<pfs::DirEntry> root;
    ASSERT_EQ(v->list("/", root), 0);
    EXPECT_EQ(root.size(), 2u) << "nothing was written to the small one";
    v.reset();

    // The next start moves nothing again and still names what it left.
    out = moveAndCapture();
    EXPECT_EQ(out.find("+DATA"), std::string::npos) << out;
    EXPECT_NE(out.find("+SMALL"), std::string::npos) << out;
}

// A copy cut short by the disk, a partition that already has files, and one
// that is no PFS partition: each folder stays as it was.
TEST_F(HddOldFolders, FolderStaysWhenTheCopyCannotBeTrusted)
{
    formatted("+USED", 128);
    {
        auto v = mounted("+USED", false);
        pfs::Stat st;
        ASSERT_EQ(v->create("/THERE.TXT", 0x21B6, st), 0);
    }
    makePartition("PP.GAME", 128, kTypeHdl);
    makePartition("+CUT", 128);
    fs::remove_all(at("hdd0.pfs"));
    put("hdd0.pfs/+USED/A.TXT", "a");
    put("hdd0.pfs/PP.GAME/B.TXT", "b");
    makeTree(at("hdd0.pfs/+CUT"));
    auto before = hostFiles(at("hdd0.pfs"));

    std::vector<pfs::PartRange> cut;
    ASSERT_EQ(partitionParts("+CUT", cut), 0);
    // The disk fails after a number of writes: early, in the middle, late
    // (the whole move takes some 270).
    for (int budget : {3, 40, 200}) {
        SCOPED_TRACE(budget);
        ASSERT_EQ(pfs::format(cut), 0);
        pfs::setWriteBudget(budget);
        std::string out = moveAndCapture();
        pfs::setWriteBudget(-1);
        EXPECT_NE(out.find("left hdd0.pfs/+CUT as it is"), std::string::npos) << out;
        EXPECT_NE(out.find("left hdd0.pfs/+USED as it is: the partition already holds files of its own"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("left hdd0.pfs/PP.GAME as it is: the partition of that name is no PFS partition"),
                  std::string::npos)
            << out;
        EXPECT_EQ(hostFiles(at("hdd0.pfs")), before);
        EXPECT_FALSE(fs::exists(at("hdd0.pfs.moved/+CUT")));
    }
}

// A start cut short in the middle of a copy leaves the partition with part
// of the files and hdd0.pfs.moving naming it: the next start copies again
// from an empty file system. Without that mark the same files are the
// partition's own and stay.
TEST_F(HddOldFolders, CopyCutShortIsDoneAgainAtTheNextStart)
{
    formatted("+DATA", 128);
    makeTree(at("hdd0.pfs/+DATA"));
    {
        auto v = mounted("+DATA", false);
        pfs::Stat st;
        ASSERT_EQ(v->create("/F0.BIN", 0x21B6, st), 0);
        ASSERT_EQ(v->create("/HALF.BIN", 0x21B6, st), 0);
    }
    std::string out = moveAndCapture();
    EXPECT_NE(out.find("left hdd0.pfs/+DATA as it is: the partition already holds files of its own"),
              std::string::npos)
        << out;

    put("hdd0.pfs.moving", "+DATA");
    out = moveAndCapture();
    EXPECT_NE(out.find("moved 8 files and 4 folders of +DATA"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(at("hdd0.pfs.moving")));
    auto v = mounted("+DATA");
    std::string where;
    EXPECT_EQ(compareTree(*v, at("hdd0.pfs.moved/+DATA").string(), "/", &where), 0) << where;
    pfs::Stat st;
    EXPECT_EQ(v->lookup("/HALF.BIN", st), -2) << "what the cut-short copy left is gone";
}
