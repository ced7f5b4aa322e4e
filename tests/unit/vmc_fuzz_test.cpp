// Broken and random card images: every mount and request ends with its
// result, and what fails or only reads leaves the image as it was.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "vmc_card.h"

namespace {

using card::Maker;

// Fixture that puts an arbitrary byte string behind "ram:/img" and mounts it as vmc0:. Tests keep
// their own copy of the bytes and compare it with `ram.bytes` afterwards, which is how a stray
// write shows up.
class VmcBadImages : public VmcConsole {
protected:
    RamDisk &ram = RamDisk::the();
    void SetUp() override
    {
        VmcConsole::SetUp();
        RamDisk::install();
    }
    // Replaces the whole backing image, so nothing may be mounted from the old one. The stride
    // follows from the exact length: only `kEccSize` gives 528, and any other length, even 0 or a
    // random 12000, is served as 512. A negative result means the mount was refused.
    int mountRam(const std::string &bytes)
    {
        ram.bytes = bytes;
        ram.stride = bytes.size() == card::kEccSize ? 528 : 512;
        return fileXioMount("vmc0:", "ram:/img", 0);
    }
    // Lists, stats and reads everything reachable, within bounds of its own.
    void walk(const std::string &folder, int depth, int &budget)
    {
        // `folder` must end in a slash, since entry names are appended to it directly. `budget` is
        // shared by reference across the recursion, so it bounds the entries read in the whole
        // tree; once spent, folders still open but yield nothing.
        int fd = fileXioDopen(folder.c_str());
        if (fd < 0) return;
        std::vector<std::pair<std::string, uint32_t>> found;
        iox_dirent_t d;
        while (budget-- > 0 && fileXioDread(fd, &d) > 0) {
            d.name[255] = 0;
            std::string name = d.name;
            // "." and ".." would lead back up the tree, an empty name would give the folder's own
            // path, and a slash would make the name a different path.
            if (name != "." && name != ".." && !name.empty() && name.find('/') == std::string::npos)
                found.push_back({name, d.stat.mode});
        }
        // The listing is finished and closed before anything is descended into, so nested folders
        // don't hold a directory handle per level.
        fileXioDclose(fd);
        for (auto &[name, mode] : found) {
            std::string path = folder + name;
            iox_stat_t st;
            fileXioGetStat(path.c_str(), &st);
            // Bit 0x20 marks a folder: 0x8427 has it, 0x8497 doesn't.
            if (mode & 0x20) {
                // The root is depth 0 and depth 6 no longer descends, so a folder that contains
                // itself is listed at most seven levels deep.
                if (depth < 6) walk(path + "/", depth + 1, budget);
                continue;
            }
            int f = fileXioOpen(path.c_str(), EE_O_RDONLY);
            if (f < 0) continue;
            char buf[4096];
            // At most 64 * 4096 = 262144 bytes are read per file, so a looping chain or an absurd
            // length can't keep the test here.
            for (int i = 0; i < 64 && fileXioRead(f, buf, sizeof buf) > 0; i++) {
            }
            fileXioLseek(f, 0, 2);
            fileXioClose(f);
        }
    }
    // Requests that change the card; any result but a crash or a hang will do.
    void scribble()
    {
        fileXioMkdir("vmc0:/FZ");
        int fd = fileXioOpen("vmc0:/FZ/x", EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC);
        if (fd >= 0) {
            std::string data = pattern(3000);
            fileXioWrite(fd, data.data(), int(data.size()));
            fileXioClose(fd);
        }
        int dir = fileXioDopen("vmc0:/");
        iox_dirent_t d;
        std::vector<std::pair<std::string, uint32_t>> root;
        // Names are collected first because the loop below renames and removes entries of this
        // same folder. The cap of 40 holds even if the folder never reports its end.
        for (int i = 0; dir >= 0 && i < 40 && fileXioDread(dir, &d) > 0; i++) {
            d.name[255] = 0;
            root.push_back({d.name, d.stat.mode});
        }
        if (dir >= 0) fileXioDclose(dir);
        for (auto &[name, mode] : root) {
            std::string path = "vmc0:/" + name;
            if (name == "." || name == "..") continue;
            fileXioRename(path.c_str(), "vmc0:/renamed");
            // Moving the entry back matters: the removal below still uses the original path.
            fileXioRename("vmc0:/renamed", path.c_str());
            if (mode & 0x20)
                fileXioRmdir(path.c_str());
            else
                fileXioRemove(path.c_str());
            if (dir >= 0) fileXioIoctl(dir, 0x564D4303, (void *)path.c_str());
        }
        freeSpace();
        purge();
    }
};

// A card with a small tree on it, as the module writes it.
std::string treeCard(VmcConsole &c, bool ecc, RamDisk &ram)
{
    // Set by hand because `mountRam` isn't used here; it must agree with the `ecc` argument given
    // to format.
    ram.stride = ecc ? 528 : 512;
    int arg = ecc;
    iop_file_t f{};
    // Format is called straight through the driver's operation table, so the file structure needs
    // only its device filled in.
    f.device = sim::findDevice("vmc");
    EXPECT_EQ(f.device->ops->format(&f, "vmc0:", "ram:/img", &arg, sizeof arg), 0);
    EXPECT_EQ(fileXioMount("vmc0:", "ram:/img", 0), 0);
    fileXioMkdir("vmc0:/A");
    fileXioMkdir("vmc0:/A/B");
    c.writeFile("vmc0:/A/f", pattern(5000, 1));
    c.writeFile("vmc0:/A/B/g", pattern(3000, 2));
    c.writeFile("vmc0:/h", pattern(2100, 3));
    // A removal between the writes gives the image a history of freed space, not just of
    // additions.
    fileXioRemove("vmc0:/h");
    c.writeFile("vmc0:/i", pattern(100, 4));
    EXPECT_EQ(fileXioUmount("vmc0:"), 0);
    // Copied only after the unmount, so the bytes are those of a closed card and vmc0: is free for
    // the next mount.
    return ram.bytes;
}

TEST_F(VmcBadImages, RandomImagesEndCleanly)
{
    // The fixed seed makes a failing round repeatable by its number.
    std::mt19937 rng(20261226);
    auto rnd = [&](uint32_t n) { return uint32_t(rng() % n); };
    const std::string trees[2] = {treeCard(*this, false, ram), treeCard(*this, true, ram)};
    for (int round = 0; round < 160; round++) {
        std::string img;
        int kind = round % 5;
        if (kind == 0) {
            // Random bytes of a random length, or of a card's length.
            size_t len = rnd(3) == 0 ? (rnd(2) ? card::kPlainSize : card::kEccSize) : rnd(20000);
            img.assign(len, '\0');
            // Only the first 65536 bytes are random; a longer image stays zero beyond them.
            for (size_t i = 0; i < std::min<size_t>(len, 65536); i++) img[i] = char(rng());
            if (len >= 28 && rnd(2)) std::memcpy(&img[0], "Sony PS2 Memory Card Format ", 28);
            if (len > 0x150 && rnd(2)) img[0x150] = 2;
        } else if (kind == 1) {
            // Absurd geometry in an otherwise good superblock.
            img = trees[rnd(2)];
            uint8_t *s = reinterpret_cast<uint8_t *>(img.data());
            static const int fields16[] = {0x28, 0x2A};
            static const int fields32[] = {0x30, 0x34, 0x38, 0x50, 0x54};
            for (int n = 1 + int(rnd(3)); n > 0; n--) {
                // One value in three spans the full range; the others stay below 2048 or 10000,
                // nearer to plausible geometry.
                if (rnd(2))
                    card::wr16(s + fields16[rnd(2)], uint16_t(rnd(3) == 0 ? rng() : rnd(2048)));
                else
                    card::wr32(s + fields32[rnd(5)], rnd(3) == 0 ? uint32_t(rng()) : rnd(10000));
            }
        } else {
            // A good card with bytes changed in its tables and folders.
            img = trees[rnd(2)];
            size_t stride = img.size() == card::kEccSize ? 528 : 512;
            for (int n = 1 + int(rnd(40)); n > 0; n--) {
                // Kind 2 hits pages 16 to 99, kind 3 pages 16 to 115, and kind 4 pages 0 to 99, so
                // only kind 4 can also damage the superblock.
                size_t page = rnd(kind == 2 ? 84 : 100) + (kind == 4 ? 0 : 16);  // tables, root, first files
                // The offset stays within a page's first 512 bytes. With a stride of 528, page 20
                // starts at 10560 and its last 16 bytes, from 11072, keep their old values.
                size_t at = page * stride + rnd(512);
                if (at < img.size()) img[at] = rnd(4) == 0 ? char(0xFF) : char(rng());
            }
        }
        int r = mountRam(img);
        if (r < 0) {
            // Comparing inside `EXPECT_TRUE` keeps a failure from printing two whole card images.
            EXPECT_TRUE(ram.bytes == img) << "round " << round << ": a failed mount wrote";
            continue;
        }
        int budget = 2000;
        walk("vmc0:/", 0, budget);
        // Must come before `scribble`, which is allowed to change the image.
        EXPECT_TRUE(ram.bytes == img) << "round " << round << ": reading wrote";
        scribble();
        EXPECT_EQ(fileXioUmount("vmc0:"), 0);
        EXPECT_EQ(ram.opens, 0);
        EXPECT_EQ(ram.bytes.size(), img.size()) << "round " << round << ": the image changed length";
    }
}

// Root: ".", "..", SAVE, DATA (5000 bytes over 7, 3, 9, 10, 11). SAVE: ".",
// "..", and a third entry the case sets.
Maker brokenBase()
{
    Maker m;
    std::vector<uint32_t> root = {0, 1}, save = {5, 6};
    m.chain(root);
    m.chain(save);
    // The clusters are deliberately out of order, so reading DATA correctly depends on following
    // the table, not on neighbouring clusters.
    m.chain({7, 3, 9, 10, 11});
    m.entry(m.slot(root, 0), 0x8427, 4, 0, ".");
    m.entry(m.slot(root, 1), 0xA426, 0, 0, "..");
    m.entry(m.slot(root, 2), 0x8427, 3, 5, "SAVE");
    m.entry(m.slot(root, 3), 0x8497, 5000, 7, "DATA");
    m.entry(m.slot(save, 0), 0x8427, 0, 0, ".");
    m.entry(m.slot(save, 1), 0x8427, 0, 0, "..");
    m.entry(m.slot(save, 2), 0x8497, 10, 12, "inner");
    m.chain({12});
    return m;
}

TEST_F(VmcBadImages, BrokenChainsFailWithoutWriting)
{
    struct Case {
        const char *what;
        std::function<void(Maker &)> breakIt;
    };
    // Order matters: the last loop picks cases 0 and 5 by index. In case 0, cluster 9 points back
    // to 7, so the chain runs 7, 3, 9, 7 and never reaches 10. The looping folder also has its
    // count raised from 3 to 9, so that a listing has reason to go past its real entries.
    const std::vector<Case> cases = {
        {"file chain loops back", [](Maker &m) { m.setFat(9, 0x80000000 | 7); }},
        {"file chain leaves the card", [](Maker &m) { m.setFat(3, 0x80000000 | 9000); }},
        {"file chain runs through a free cluster", [](Maker &m) { m.setFat(3, 0x7FFFFFFF); }},
        {"first cluster outside the card", [](Maker &m) { card::wr32(m.slot({0, 1}, 3) + 0x10, 0x00FFFFFF); }},
        {"folder chain loops", [](Maker &m) { m.setFat(6, 0x80000000 | 5); card::wr32(m.slot({0, 1}, 2) + 4, 9); }},
        {"folder holds itself", [](Maker &m) { m.entry(m.slot({5, 6}, 2), 0x8427, 3, 5, "inner"); }},
        {"folder count absurd", [](Maker &m) { card::wr32(m.slot({0, 1}, 2) + 4, 0xFFFFFFFF); }},
        {"indirect FAT names cluster 0", [](Maker &m) { card::wr32(m.cl(8), 0); }},
        {"indirect FAT leaves the card", [](Maker &m) { card::wr32(m.cl(8), 70000); }},
    };
    for (const Case &c : cases) {
        Maker m = brokenBase();
        c.breakIt(m);
        std::string img = m.bytes();
        // These cards must still mount; the damage is left for the requests below to meet.
        ASSERT_EQ(mountRam(img), 0) << c.what;
        int budget = 2000;
        walk("vmc0:/", 0, budget);
        std::string data = readFile("vmc0:/DATA");
        EXPECT_TRUE(ram.bytes == img) << c.what << ": reading wrote";
        // Each request either works or fails; one that fails leaves the image alone.
        auto failsCleanly = [&](const char *op, int r) {
            if (r < 0) {
                EXPECT_TRUE(ram.bytes == img) << c.what << ": a failed " << op << " wrote";
            }
            // Moves the baseline on after a success, so the next failure is compared with the card
            // as the previous request left it.
            img = ram.bytes;
        };
        failsCleanly("append", writeFile("vmc0:/DATA", "more", EE_O_WRONLY | EE_O_APPEND));
        failsCleanly("rmdir", fileXioRmdir("vmc0:/SAVE"));
        failsCleanly("remove", fileXioRemove("vmc0:/DATA"));
        failsCleanly("truncate", writeFile("vmc0:/DATA", "", EE_O_WRONLY | EE_O_TRUNC));
        EXPECT_EQ(fileXioUmount("vmc0:"), 0);
    }
    // The looping chain and the self-holding folder are refused outright.
    for (int which : {0, 5}) {
        // Rebuilt from scratch, because the requests above may already have changed their card.
        // Here one exact error is required, where the earlier loop accepted success too.
        Maker m = brokenBase();
        cases[which].breakIt(m);
        std::string img = m.bytes();
        ASSERT_EQ(mountRam(img), 0);
        EXPECT_EQ(which == 0 ? fileXioRemove("vmc0:/DATA") : fileXioRmdir("vmc0:/SAVE"), -5) << cases[which].what;
        EXPECT_TRUE(ram.bytes == img);
        EXPECT_EQ(fileXioUmount("vmc0:"), 0);
    }
}

}  // namespace
