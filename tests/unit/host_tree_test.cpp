// What the host-folder devices keep of their folders (names by case, a
// unit's size and used total) against changes made through the device and
// from outside between two requests: the next request always sees them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/device_table.h"
#include "core/host_fs.h"
#include "core/host_tree.h"
#include "ee/fileXio_rpc.h"
#include "sim_console_fixture.h"

namespace fs = std::filesystem;

namespace {

class HostTree : public ConsoleFolder {
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        mkdirs("mass0");
        mkdirs("host");
        ASSERT_EQ(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
    }
    static std::string readAll(const std::string &path)
    {
        int fd = fileXioOpen(path.c_str(), EE_O_RDONLY);
        if (fd < 0)
            return "<" + std::to_string(fd) + ">";
        std::string out;
        char buf[256];
        int n;
        while ((n = fileXioRead(fd, buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        fileXioClose(fd);
        return out;
    }
    // Writes size bytes to a new file; the count the device took.
    static int write(const std::string &path, size_t size)
    {
        int fd = fileXioOpen(path.c_str(), EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC);
        if (fd < 0)
            return fd;
        std::string data(size, 'w');
        int n = fileXioWrite(fd, data.data(), int(size));
        fileXioClose(fd);
        return n;
    }
};

// Each step changes the unit from outside, then a request through another
// case of the name must find what is there now.
TEST_F(HostTree, NamesFollowChangesFromOutside)
{
    put("mass0/D/OLD.TXT", "old");
    EXPECT_EQ(readAll("mass0:/d/old.txt"), "old");  // the folder and its names are now known
    const std::string gone = "<" + std::to_string(sim::IO_ENOENT) + ">";
    struct Step {
        const char *what;
        std::function<void()> change;
        const char *path, *expect;
    } steps[] = {
        {"a file added", [&] { put("mass0/D/New.Txt", "new"); }, "mass0:/d/NEW.TXT", "new"},
        {"a file removed", [&] { fs::remove(at("mass0/D/OLD.TXT")); }, "mass0:/D/old.txt", gone.c_str()},
        {"a file renamed", [&] { fs::rename(at("mass0/D/New.Txt"), at("mass0/D/Other.TXT")); }, "mass0:/d/other.txt",
         "new"},
        {"the old name", [] {}, "mass0:/d/new.txt", gone.c_str()},
        {"a file resized", [&] { fs::resize_file(at("mass0/D/Other.TXT"), 2); }, "mass0:/D/OTHER.TXT", "ne"},
        {"a folder renamed", [&] { fs::rename(at("mass0/D"), at("mass0/E")); }, "mass0:/e/other.txt", "ne"},
        {"the old folder", [] {}, "mass0:/d/other.txt", gone.c_str()},
        {"a folder in its place",
         [&] {
             put("mass0/d/other.txt", "second");
         },
         "mass0:/D/OTHER.TXT", "second"},
        {"the folder removed and made again",
         [&] {
             fs::remove_all(at("mass0/E"));
             put("mass0/E/Other.txt", "third");
         },
         "mass0:/e/OTHER.txt", "third"},
        {"the unit's folder made again",
         [&] {
             fs::remove_all(at("mass0"));
             put("mass0/E/OTHER.TXT", "fourth");
         },
         "mass0:/e/other.txt", "fourth"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(readAll(s.path), s.expect);
    }
}

// A folder swapped for a link out of the unit between two requests is
// refused at the next, as on a first visit.
TEST_F(HostTree, AFolderSwappedForALinkIsRefused)
{
    put("secret/F.TXT", "secret");
    put("mass0/D/F.TXT", "inside");
    put("host/D/F.TXT", "inside");
    EXPECT_EQ(readAll("mass0:/d/f.txt"), "inside");
    EXPECT_EQ(readAll("host:/D/F.TXT"), "inside");
    for (const char *unit : {"mass0", "host"}) {
        fs::remove_all(at(std::string(unit) + "/D"));
        fs::create_directory_symlink(at("secret"), at(std::string(unit) + "/D"));
    }
    EXPECT_LT(fileXioOpen("mass0:/d/f.txt", EE_O_RDONLY), 0);
    EXPECT_LT(fileXioOpen("host:/D/F.TXT", EE_O_RDONLY), 0);
    EXPECT_LT(fileXioDopen("mass0:/D"), 0);
    EXPECT_LT(fileXioRemove("host:/D/F.TXT"), 0);
    EXPECT_EQ(get("secret/F.TXT"), "secret");
}

// The bytes below mass0, read afresh.
long long usedNow(const fs::path &root)
{
    long long used = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file() && !it->is_symlink())
            used += (long long)it->file_size();
    return used;
}

// A unit with a size: after each change, made by the device or from outside,
// a write takes what the folder as it stands leaves free, no more, no less.
TEST_F(HostTree, UsedTotalFollowsEveryChange)
{
    put("mass0.limit", "1000");
    put("mass0/OLD.BIN", std::string(300, 'o'));
    struct Step {
        const char *what;
        std::function<void()> change;
        size_t asked;
    } steps[] = {
        {"nothing yet", [] {}, 500},
        {"written by the device", [] { write("mass0:/a.bin", 400); }, 500},
        {"truncated by the device", [] { fileXioClose(fileXioOpen("mass0:/A.BIN", EE_O_WRONLY | EE_O_TRUNC)); }, 500},
        {"written and removed by the device", [] { write("mass0:/A.BIN", 600), fileXioRemove("mass0:/a.bin"); },
         800},
        {"added from outside", [&] { put("mass0/SUB/X.BIN", std::string(400, 'x')); }, 500},
        {"removed from outside", [&] { fs::remove(at("mass0/OLD.BIN")); }, 700},
        {"grown from outside", [&] { fs::resize_file(at("mass0/SUB/X.BIN"), 900); }, 500},
        {"a folder removed from outside", [&] { fs::remove_all(at("mass0/SUB")); }, 900},
        {"moved in from outside", [&] { put("elsewhere.bin", std::string(950, 'e')), fs::rename(at("elsewhere.bin"), at("mass0/IN.BIN")); }, 500},
        {"the size changed, same length", [&] { put("mass0.limit", "0990"); }, 500},
        {"the size removed", [&] { fs::remove(at("mass0.limit")); }, 5000},
        {"a size again", [&] { put("mass0.limit", "1000"); }, 300},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        long long room = fs::exists(at("mass0.limit")) ? std::stoll(get("mass0.limit")) - usedNow(at("mass0")) : 1 << 30;
        int expect = (long long)s.asked <= room ? int(s.asked) : room <= 0 ? sim::IO_ENOSPC : int(room);
        EXPECT_EQ(write("mass0:/W.BIN", s.asked), expect) << "room " << room;
        fileXioRemove("mass0:/W.BIN");
    }
}

// Random size files read as a stream reads a number from them: blanks, a
// sign and digits; -1 for none, a negative or an overflowing one.
TEST_F(HostTree, RandomSizeFilesReadAsAStreamReadsThem)
{
    std::mt19937 rng(7);
    const std::string alphabet = std::string("0123456789 \t\n\r+-x") + std::string(1, 0);
    const std::string root = at("mass0").string();
    for (int i = 0; i < 1000; i++) {
        std::string text;
        size_t n = rng() % 30;
        for (size_t k = 0; k < n; k++)
            text += alphabet[rng() % alphabet.size()];
        if (rng() % 4 == 0)
            text = std::to_string(rng()) + std::string(rng() % 3, '9') + std::to_string(rng());
        put("mass0.limit", text);
        std::istringstream in(text);
        long long want = -1;
        if (!(in >> want) || want < 0)
            want = -1;
        ASSERT_EQ(sim::hostfs::unitLimit(root), want) << "\"" << text << "\"";
    }
}

// Random changes through the device and from outside, in random case, with
// the names kept and the used total checked against the folder read afresh
// after each.
TEST_F(HostTree, RandomChangesAgreeWithTheFolder)
{
    std::mt19937 rng(20261230);
    const std::vector<std::string> names = {"a", "A", "b", "B.txt", "b.TXT", "c"};
    auto pick = [&](const std::vector<std::string> &v) { return v[rng() % v.size()]; };
    auto somePath = [&] {
        std::string p;
        int depth = 1 + int(rng() % 3);
        for (int d = 0; d < depth; d++)
            p += (d ? "/" : "") + pick(names);
        return p;
    };
    const std::string root = at("mass0").string();
    put("mass0.limit", "100000000");
    for (int step = 0; step < 3000; step++) {
        std::string p = somePath();
        std::string dev = "mass0:/" + p;
        fs::path host = at("mass0/" + p);
        std::error_code ec;
        switch (rng() % 11) {
        case 0: fileXioMkdir(dev.c_str()); break;
        case 1: fileXioRemove(dev.c_str()); break;
        case 2: fileXioRmdir(dev.c_str()); break;
        case 3: write(dev, rng() % 5000); break;
        case 4: fileXioRename(dev.c_str(), ("mass0:/" + somePath()).c_str()); break;
        case 5: fs::create_directories(host, ec); break;
        case 6: fs::remove_all(host, ec); break;
        case 7:
            if (fs::is_directory(host.parent_path(), ec))
                put("mass0/" + p, std::string(rng() % 3000, 'o'));
            break;
        case 8: fs::rename(host, at("mass0/" + somePath()), ec); break;
        case 9:
            if (fs::is_regular_file(host, ec))
                fs::resize_file(host, rng() % 4000, ec);
            break;
        case 10: fs::create_directory_symlink(at("."), host, ec); break;
        }
        // Names: the device resolves as a fresh walk of the folder does.
        std::string probe = somePath(), kept, fresh;
        int a = sim::hostfs::openParentKnown(root, probe, kept, true);
        int b = sim::hostfs::openParent(root, probe, fresh, true);
        ASSERT_EQ(a >= 0, b >= 0) << step << " " << probe;
        if (a >= 0) {
            struct stat sa, sb;
            ASSERT_EQ(fstat(a, &sa), 0);
            ASSERT_EQ(fstat(b, &sb), 0);
            EXPECT_EQ(sa.st_ino, sb.st_ino) << step << " " << probe;
            EXPECT_EQ(kept, fresh) << step << " " << probe;
            close(a);
            close(b);
        } else {
            EXPECT_EQ(a, b) << step << " " << probe;
        }
        ASSERT_EQ(sim::hostfs::unitUsed(root), usedNow(root)) << step;
    }
}

}  // namespace
