// OSD header injection: the header and its table written byte-exact at
// 0x1000 of the partition, everything else of the 2 MB written back as it
// was, and nothing written at all when a file does not fit.
#include <gtest/gtest.h>

#include <filesystem>

#include "filemanager/osd_header.h"
#include "hdd_manager_fixture.h"

namespace fs = std::filesystem;

namespace {

// Start sectors of 512 bytes. Each partition is 0x40000 sectors (128 MB) long, so PP.GAME begins
// right where +OSD ends.
constexpr uint32_t kPart = 0x40000, kGame = 0x80000;
// 2 << 20 is 2097152 bytes, the part of a partition that the injection reads and writes back.
constexpr uint64_t kArea = 2 << 20;

// Builds a disk image with an ordinary and a game partition, both filled with known old bytes, and
// a mass0 folder for the source files. The tests compare raw image bytes before and after an
// injection, so a stray write inside the areas they read shows up.
class OsdHeader : public HddScreen {
protected:
    std::vector<uint8_t> before;

    void SetUp() override
    {
        HddScreen::SetUp();
        ASSERT_GE(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
        mkdirs("mass0");
        writeApaImage(imageFile(), 1024,
                      {mbrSpec(), ApaSpec{"+OSD", kPart, 0x40000}, ApaSpec{"PP.GAME", kGame, 0x40000, 0x1337}});
        writeGameHeader(imageFile(), kGame, {"The Game"});
        // Old bytes everywhere in both areas, past the APA headers.
        for (uint32_t start : {kPart, kGame}) {
            // The fill starts 1024 bytes into the partition to spare its APA header, so an index
            // into it is the partition offset less 1024.
            std::vector<uint8_t> fill(kArea - 1024);
            for (size_t i = 0; i < fill.size(); i++)
                fill[i] = (uint8_t)(i * 13 + 5);
            // The fill would wipe the game header written above, so the same bytes are laid into
            // it again at partition offset 0x101000.
            if (start == kGame) {
                std::vector<uint8_t> g = gameHeaderBytes({"The Game"});
                std::copy(g.begin(), g.end(), fill.begin() + (0x101000 - 1024));
            }
            writeAt(imageFile(), start * 512ull + 1024, fill);
        }
    }
    std::vector<uint8_t> area(uint32_t start) { return readAt(imageFile(), start * 512ull, kArea); }
    // Each file's bytes count up from the first letter of its name, so one file's data landing in
    // another's place is noticed. A size of 0 creates an empty file.
    void files(const std::string &part, const std::map<std::string, size_t> &sizes)
    {
        for (auto &[name, size] : sizes) {
            std::string data(size, '\0');
            for (size_t i = 0; i < size; i++)
                data[i] = (char)(name[0] + i);
            put("mass0/__Headers/" + part + "/" + name, data);
        }
    }
    // All four paths are passed whether or not the files exist; a set is made partial by leaving
    // files out of the folder.
    int inject(const std::string &part)
    {
        std::string b = "mass:/__Headers/" + part + "/";
        return injectOsdHeader((b + "system.cnf").c_str(), (b + "icon.sys").c_str(), (b + "list.ico").c_str(),
                               (b + "boot.kelf").c_str(), ("hdd0:" + part).c_str());
    }
    static uint32_t u32(const std::vector<uint8_t> &a, size_t at)
    {
        // memcpy allows a read at any offset. The value is in the host's byte order, as are the
        // table entries the test builds.
        uint32_t v;
        std::memcpy(&v, &a[at], 4);
        return v;
    }
};

}  // namespace

// The area as the injection must leave it: the old bytes, the magic, the
// files at their offsets and their table entries, and nothing else.
TEST_F(OsdHeader, WritesTheHeaderByteExact)
{
    struct Case {
        const char *name;
        std::map<std::string, size_t> files;
    };
    const Case cases[] = {
        {"full set", {{"system.cnf", 80}, {"icon.sys", 700}, {"list.ico", 40000}, {"boot.kelf", 300000}}},
        {"system.cnf and icon.sys", {{"system.cnf", 512}, {"icon.sys", 1024}}},
        {"empty list icon", {{"list.ico", 0}}},
    };
    // Offsets count from the header at 0x1000: where the file's data goes, and where its table
    // entry of two 32-bit values, offset and size, stands. The boot.kelf data thus lands at
    // partition offset 0x111000.
    const struct {
        const char *file;
        uint32_t data, entry;
    } slots[] = {{"system.cnf", 0x200, 0x10}, {"icon.sys", 0x400, 0x18}, {"list.ico", 0x800, 0x20},
                 {"boot.kelf", 0x110000, 0x30}};
    // The cases run one after another on the same disk, so each expected area starts from what the
    // case before it left. Only the source files are cleared in between.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(at("mass0/__Headers"));
        files("+OSD", c.files);
        std::vector<uint8_t> want = area(kPart);
        std::memcpy(&want[0x1000], "PS2ICON3D", 9);
        for (auto &s : slots) {
            auto f = c.files.find(s.file);
            if (f == c.files.end())
                continue;
            std::string data = get("mass0/__Headers/+OSD/" + std::string(s.file));
            std::copy(data.begin(), data.end(), want.begin() + 0x1000 + s.data);
            uint32_t entry[2] = {s.data, (uint32_t)data.size()};
            std::memcpy(&want[0x1000 + s.entry], entry, 8);
            // The list icon is entered twice, at 0x20 and again at 0x28, with the same offset and
            // size.
            if (s.entry == 0x20)
                std::memcpy(&want[0x1000 + 0x28], entry, 8);
        }
        std::vector<uint8_t> other = area(kGame);
        EXPECT_GE(inject("+OSD"), 0);
        std::vector<uint8_t> got = area(kPart);
        EXPECT_TRUE(got == want);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 0x1000, want.begin())) << "sectors 0 to 7";
        // The old byte here is 0x7A: index 3081 of the fill, 3081 * 13 + 5 = 40058, modulo 256. A
        // terminating zero copied along with the nine letters would therefore show.
        EXPECT_EQ(got[0x1009], want[0x1009]) << "no NUL after the magic";
        // The comparison above only says that the areas differ; this finds the first offset where
        // they do.
        for (size_t i = 0; i < got.size() && got != want; i++)
            if (got[i] != want[i]) {
                ADD_FAILURE() << "first difference at 0x" << std::hex << i;
                break;
            }
        EXPECT_TRUE(area(kGame) == other) << "another partition";
        readRawChain(imageFile());
    }
    // The table entries a later partial set does not name stay as they were.
    std::vector<uint8_t> got = area(kPart);
    EXPECT_EQ(u32(got, 0x1000 + 0x34), 300000u) << "boot.kelf's entry from the full set";
    EXPECT_EQ(u32(got, 0x1000 + 0x24), 0u);
    EXPECT_EQ(u32(got, 0x1000 + 0x20), 0x800u);
}

// A file past its room, or a list icon that would reach a game partition's
// header, refuses the whole injection before anything is written.
TEST_F(OsdHeader, OversizeFilesAreRefusedWithNothingWritten)
{
    struct Case {
        const char *part;
        std::map<std::string, size_t> files;
        bool accepted;
    };
    // Each limit is the gap to whatever comes next. For system.cnf it is 0x400 - 0x200 = 512, for
    // icon.sys 0x800 - 0x400 = 1024, for list.ico 0x110000 - 0x800 = 0x10F800, and for boot.kelf
    // 0x200000 - 0x111000 = 0xEF000. In a game partition the list icon must end before the header
    // at 0x101000, which leaves 0x101000 - 0x1800 = 0xFF800. Refused cases are one byte over,
    // accepted ones fill the room exactly.
    const Case cases[] = {
        {"+OSD", {{"system.cnf", 513}}, false},
        {"+OSD", {{"system.cnf", 10}, {"icon.sys", 1025}}, false},
        {"+OSD", {{"list.ico", 0x10F801}}, false},
        {"+OSD", {{"boot.kelf", 0xEF001}}, false},
        {"+OSD", {{"list.ico", 0x10F800}, {"boot.kelf", 0xEF000}}, true},
        {"PP.GAME", {{"list.ico", 0xFF801}}, false},
        {"PP.GAME", {{"list.ico", 0xFF800}, {"boot.kelf", 0xEF000}}, true},
    };
    for (const Case &c : cases) {
        // The map is sorted by name, so the size shown is that of the alphabetically last file,
        // which need not be the oversized one.
        SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.files.rbegin()->second));
        fs::remove_all(at("mass0/__Headers"));
        files(c.part, c.files);
        uint32_t start = std::string(c.part) == "+OSD" ? kPart : kGame;
        std::vector<uint8_t> old = area(start);
        int r = inject(c.part);
        if (c.accepted) {
            EXPECT_GE(r, 0);
            EXPECT_EQ(std::memcmp(&area(start)[0x1000], "PS2ICON3D", 9), 0);
        } else {
            EXPECT_EQ(r, OSD_FILE_TOO_LARGE);
            // In the second case system.cnf would fit by itself, so an unchanged area shows that
            // sizes are checked before the first write.
            EXPECT_TRUE(area(start) == old);
        }
        if (start == kGame) {
            // Sector 0x808 is byte 0x101000. This is checked for refused and accepted sets alike,
            // since a full-size icon ends right before it.
            EXPECT_EQ(readAt(imageFile(), (kGame + 0x808ull) * 512, 1024), gameHeaderBytes({"The Game"}))
                << "the game header";
        }
    }
}

TEST_F(OsdHeader, FailuresWriteNothing)
{
    std::vector<uint8_t> old = area(kPart);
    EXPECT_EQ(inject("+OSD"), -2) << "no file at all is no success";
    EXPECT_EQ(inject("NOPART"), -2);
    files("+OSD", {{"system.cnf", 10}});
    EXPECT_LT(inject("NOPART"), 0);
    // A damaged table: the disk is not ready.
    std::vector<uint8_t> mbr = readAt(imageFile(), 0, 1024);
    writeAt(imageFile(), 4, {'X'});
    EXPECT_EQ(inject("+OSD"), -5);
    writeAt(imageFile(), 0, mbr);
    EXPECT_TRUE(area(kPart) == old);
    // The same files now go in, so the -5 came from the damaged table and not from the set.
    EXPECT_GE(inject("+OSD"), 0);
}
