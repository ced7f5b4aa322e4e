// Save icons on the simulated devices: both files against hand-written
// golden files, the texture read back through a reader of the run format and
// compared with the built-in font's glyphs drawn at double size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_card.h"
#include "ee/fileXio_rpc.h"
#include "ee/libmc.h"
#include "ee/sjis.h"
#include "filemanager/icon_maker.h"
#include "launcher/text.h"
#include "resources/font_builtin.h"
#include "sim_console_fixture.h"

namespace {

// Bytes of a hex fixture: hex pairs, "XX*N" for N copies, '#' comments.
std::string readHexFixture(const std::string &name)
{
    std::ifstream in(std::string(VEL_FIXTURES) + "/icons/" + name);
    // A missing fixture is reported here but does not stop the test. The function then returns an
    // empty string, so the comparison in the caller fails too.
    EXPECT_TRUE(in) << name;
    std::string bytes, line;
    while (std::getline(in, line)) {
        // Without a '#', find gives npos and substr keeps the whole line.
        std::istringstream words(line.substr(0, line.find('#')));
        for (std::string w; words >> w;) {
            size_t star = w.find('*');
            // For example \"00*512\" has its star at index 2, so n is 512 and the byte 0x00 is
            // appended 512 times. A word without a star counts once.
            int n = star == std::string::npos ? 1 : std::stoi(w.substr(star + 1));
            bytes.append((size_t)n, (char)std::stoi(w.substr(0, 2), nullptr, 16));
        }
    }
    return bytes;
}

// The sum is 344. The packed length takes the four bytes from 344 on and the runs start at 348,
// which is also the smallest size icnTexture accepts before it reads the length.
constexpr size_t kIcnHead = 20 + 12 * 24 + 20 + 16;  // up to the texture length

// Reads four bytes, lowest first, by starting at the highest and shifting. The cast to unsigned
// char keeps bytes from 0x80 up from being sign-extended. The caller must make sure that at + 4
// lies within the string.
uint32_t le32(const std::string &s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | (unsigned char)s[at + i];
    return v;
}

// The texels of packed runs, or a failure naming what is wrong with them.
::testing::AssertionResult unpackRuns(const std::string &runs, std::vector<uint16_t> &texels)
{
    texels.clear();
    if (runs.size() % 4)
        return ::testing::AssertionFailure() << "packed length " << runs.size() << " is no multiple of 4";
    for (size_t at = 0; at < runs.size(); at += 4) {
        // A run is a 16-bit count and a 16-bit texel value, both low byte first. The bytes 00 40
        // 00 00 mean 0x4000 = 16384 texels of value 0, a whole blank texture in one run.
        unsigned n = (unsigned char)runs[at] | (unsigned char)runs[at + 1] << 8;
        uint16_t v = uint16_t((unsigned char)runs[at + 2] | (unsigned char)runs[at + 3] << 8);
        // The check comes before the insert, so damaged runs cannot grow the vector beyond one
        // texture. A count of zero is refused as well.
        if (n < 1 || n > 16384 || texels.size() + n > 16384)
            return ::testing::AssertionFailure() << "run of " << n << " at byte " << at << " after "
                                                 << texels.size() << " texels";
        texels.insert(texels.end(), n, v);
    }
    if (texels.size() != 16384)
        return ::testing::AssertionFailure() << "runs give " << texels.size() << " texels";
    return ::testing::AssertionSuccess();
}

// glyph is an index into builtinFont: characters use their byte value and the symbol halves start
// at 256. x and y are the top left texel of the cell in the 128 x 128 texture.
struct Cell {
    int glyph, x, y;
};

// The texture the cells give, each a built-in glyph at double size, drawn in
// order, every texel of the 16 x 32 cell written.
std::vector<uint16_t> referenceTexture(const std::vector<Cell> &cells)
{
    // The cells must lie wholly inside the texture, since the index computed below is not checked.
    std::vector<uint16_t> t(16384, 0);
    for (const Cell &c : cells)
        for (int r = 0; r < 32; r++)
            for (int k = 0; k < 16; k++) {
                // A glyph is 16 bytes, one per row with the leftmost pixel in the top bit, and
                // halving r and k doubles it. For 'A' (65), row 5 and column 3 read byte 65 * 16 +
                // 2 = 1042 with mask 0x40.
                bool on = builtinFont[c.glyph * 16 + r / 2] & (0x80 >> (k / 2));
                // Unlit texels are written as 0, so a later cell wipes what lies under it. The VT
                // case of TextLayout depends on this, where 'C' covers the lower half of 'A'.
                t[size_t((c.y + r) * 128 + c.x + k)] = on ? 0xFFFF : 0;
            }
    return t;
}

// Where two textures first differ, for the failure message.
std::string firstDifference(const std::vector<uint16_t> &a, const std::vector<uint16_t> &b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i])
            return "texel x " + std::to_string(i % 128) + " y " + std::to_string(i / 128);
    return "none";
}

// Takes a copy because iconTexture is one shared buffer that the next drawing or packing
// overwrites. It is a picture only until iconPackTexture has run, which leaves the packed runs in
// the same place.
std::vector<uint16_t> currentTexture() { return std::vector<uint16_t>(iconTexture, iconTexture + 16384); }

// Runs the icon writer against a simulated USB drive: what is written to mass:/ is read back from
// the folder mass0 of the console directory. SAVE is created up front, because the writer does not
// make a missing folder.
class IconMaker : public ConsoleFolder {
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        ASSERT_GE(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
        mkdirs("mass0/SAVE");
    }
    // The texture of an icon.icn file, after checking all that precedes it.
    ::testing::AssertionResult icnTexture(const std::string &file, std::vector<uint16_t> &texels)
    {
        // Everything before the packed length is the same for any text, so the golden file of the
        // empty text serves as reference for all of them. It is read once and kept.
        static const std::string golden = readHexFixture("empty_text.icn.hex");
        if (file.size() < kIcnHead + 4)
            return ::testing::AssertionFailure() << "file of " << file.size() << " bytes";
        if (file.compare(0, kIcnHead, golden, 0, kIcnHead) != 0)
            return ::testing::AssertionFailure() << "header, vertices or animation differ";
        // The length word counts only the bytes after itself. For a blank texture that is 4, one
        // run, in a file of 344 + 4 + 4 = 352 bytes.
        if (le32(file, kIcnHead) != file.size() - kIcnHead - 4)
            return ::testing::AssertionFailure() << "packed length " << le32(file, kIcnHead) << " for "
                                                 << file.size() - kIcnHead - 4 << " bytes";
        return unpackRuns(file.substr(kIcnHead + 4), texels);
    }
};

TEST_F(IconMaker, FilesMatchTheGoldenFiles)
{
    ASSERT_EQ(iconWriteSys("SAVE", "icon.icn", "mass:/SAVE/icon.sys"), 0);
    EXPECT_EQ(get("mass0/SAVE/icon.sys"), readHexFixture("save_title.sys.hex"));
    ASSERT_EQ(iconWriteIcn("", "mass:/SAVE/icon.icn"), 0);
    EXPECT_EQ(get("mass0/SAVE/icon.icn"), readHexFixture("empty_text.icn.hex"));
    // Both writers must leave only the finished file behind, with nothing under the .tmp name.
    EXPECT_FALSE(std::filesystem::exists(at("mass0/SAVE/icon.sys.tmp")));
    EXPECT_FALSE(std::filesystem::exists(at("mass0/SAVE/icon.icn.tmp")));
}

// The texture of a written file, read back, against the cells the text gives.
TEST_F(IconMaker, WrittenTextureHoldsTheTextsGlyphs)
{
    std::string full;
    std::vector<Cell> fullCells;
    // Eight cells of 16 texels fill a line and four lines of 32 fill the height. Character 26
    // wraps round to 'A' again and lands at x = 16 * 2 = 32, y = 32 * 3 = 96.
    for (int i = 0; i < 32; i++) {
        full += char('A' + i % 26);
        fullCells.push_back({'A' + i % 26, 16 * (i % 8), 32 * (i / 8)});
    }
    struct Case {
        const char *name;
        std::string text;
        std::vector<Cell> cells;
    };
    // \"\\xff\" and the character after it are separate literals where that character is a hex
    // digit, because a hex escape takes in every hex digit that follows it.
    const Case cases[] = {
        {"AB, CR, D", "AB\rD", {{'A', 0, 0}, {'B', 16, 0}, {'D', 0, 32}}},
        {"circle escape", "\xff" "0", {{256, 0, 0}, {257, 16, 0}}},
        {"32 characters fill the texture", full, fullCells},
        {"a 33rd character ends the text", full + "Z", fullCells},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(iconWriteIcn(c.text.c_str(), "mass:/SAVE/icon.icn"), 0);
        std::vector<uint16_t> texels;
        ASSERT_TRUE(icnTexture(get("mass0/SAVE/icon.icn"), texels));
        std::vector<uint16_t> want = referenceTexture(c.cells);
        EXPECT_TRUE(texels == want) << "first difference: " << firstDifference(texels, want);
    }
}

// Every layout rule: the cells drawn and the widest pen x.
TEST_F(IconMaker, TextLayout)
{
    struct Case {
        const char *name;
        std::string text;
        std::vector<Cell> cells;
        int widest;
    };
    // The expected glyph of an escape is 256 + 2 * (c - '0'): '4' gives 264 and 265, '9' gives 274
    // alone. '=' would give 282 and 283, which are past the last glyph and so become underscores.
    // The widest pen x lies behind the last cell, as in \"\\tA\" with 8 + 16 = 24.
    const Case cases[] = {
        {"empty", "", {}, 0},
        {"CR starts a line 32 down", "AB\rD", {{'A', 0, 0}, {'B', 16, 0}, {'D', 0, 32}}, 32},
        {"VT goes half a line down over the line above", "AB\vC", {{'A', 0, 0}, {'B', 16, 0}, {'C', 0, 16}}, 32},
        {"TAB moves 8 and draws nothing", "\tA", {{'A', 8, 0}}, 24},
        {"LF is a glyph", "A\nB", {{'A', 0, 0}, {10, 16, 0}, {'B', 32, 0}}, 48},
        {"high bytes are glyphs", "\xe9", {{0xE9, 0, 0}}, 16},
        {"circle takes two cells", "\xff" "0A", {{256, 0, 0}, {257, 16, 0}, {'A', 32, 0}}, 48},
        {"symbol 7 takes one cell", "\xff" "7A", {{270, 0, 0}, {'A', 16, 0}}, 32},
        {"symbols 5 to 9 take one cell", "\xff" "5\xff" "9", {{266, 0, 0}, {274, 16, 0}}, 32},
        {"symbols 4 and : take two", "\xff" "4\xff:", {{264, 0, 0}, {265, 16, 0}, {276, 32, 0}, {277, 48, 0}}, 64},
        {"symbol = comes out as two '_'", "\xff=", {{'_', 0, 0}, {'_', 16, 0}}, 32},
        {"0xFF before another byte skips both", "\xff" "ZQ", {{'Q', 0, 0}}, 16},
        {"0xFF at the end draws glyph 255", "A\xff", {{'A', 0, 0}, {255, 16, 0}}, 32},
        {"second half dropped at the right edge", "1234567\xff" "0A",
         {{'1', 0, 0}, {'2', 16, 0}, {'3', 32, 0}, {'4', 48, 0}, {'5', 64, 0}, {'6', 80, 0}, {'7', 96, 0},
          {256, 112, 0}, {'A', 0, 32}},
         128},
        {"below the last line nothing is drawn", "\r\r\r\rA", {}, 0},
        {"a half line below the last ends the text", "\r\r\r\vA", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // iconDrawText writes only the cells of its text, so what the previous case drew would
        // remain without this.
        std::memset(iconTexture, 0, sizeof iconTexture);
        EXPECT_EQ(iconDrawText(c.text.c_str(), 0, 0), c.widest);
        std::vector<uint16_t> got = currentTexture(), want = referenceTexture(c.cells);
        EXPECT_TRUE(got == want) << "first difference: " << firstDifference(got, want);
    }
}

TEST_F(IconMaker, GlyphsFromTheLimitOnAreUnderscores)
{
    // 282 is the first number without a glyph. The numbers above it and the negative one must take
    // the same way out and not index builtinFont. The last valid number, 281, is checked
    // separately below.
    for (int g : {282, 283, 291, 5000, -1}) {
        std::memset(iconTexture, 0, sizeof iconTexture);
        iconDrawGlyph(g, 16, 32);
        EXPECT_TRUE(currentTexture() == referenceTexture({{'_', 16, 32}})) << g;
    }
    std::memset(iconTexture, 0, sizeof iconTexture);
    iconDrawGlyph(281, 0, 0);
    EXPECT_TRUE(currentTexture() == referenceTexture({{281, 0, 0}}));
}

// Packing any texture, from one run to 16384 runs of one texel, gives runs
// that read back as the texture.
TEST_F(IconMaker, PackingReadsBackAsTheTexture)
{
    // The fixed seed gives the same textures on each run, so a round number in a failure message
    // can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; round++) {
        std::vector<uint16_t> texels(16384);
        int kind = round % 4;
        for (size_t i = 0; i < texels.size(); i++) {
            if (kind == 0)
                texels[i] = 0;
            else if (kind == 1)
                texels[i] = (i % 2) ? 0xFFFF : 0;  // every run one texel long
            else if (kind == 2)
                texels[i] = uint16_t(rng());
            else
                texels[i] = (rng() % 50 == 0) ? uint16_t(rng() % 3) : (i ? texels[i - 1] : 0);
        }
        std::memcpy(iconTexture, texels.data(), 2 * texels.size());
        // Packing works in place: the runs replace the texels in iconTexture, which is why the
        // expected picture is kept in texels. One-texel runs take 16384 * 4 = 65536 bytes, twice
        // the size of the picture, so the buffer has to be large enough for the runs and not just
        // for the texels.
        int packed = iconPackTexture();
        ASSERT_GE(packed, 4);
        std::string runs((const char *)iconTexture, (size_t)packed);
        std::vector<uint16_t> back;
        ASSERT_TRUE(unpackRuns(runs, back)) << "round " << round;
        EXPECT_TRUE(back == texels) << "round " << round << ": " << firstDifference(back, texels);
        // One run plus one for each change of value is the smallest possible number, so a packer
        // that splits a run needlessly fails here even though its output reads back correctly.
        size_t runCount = 1;
        for (size_t i = 1; i < texels.size(); i++)
            runCount += texels[i] != texels[i - 1];
        EXPECT_EQ((size_t)packed, 4 * runCount) << "round " << round << ": runs are as long as they can be";
    }
}

TEST_F(IconMaker, TitleIsCutToTheField)
{
    const std::string golden = readHexFixture("save_title.sys.hex");
    // The lengths sit around the limit: the 68-byte field holds 33 two-byte characters and two
    // zero bytes. 0 is the empty title and 200 is far too long.
    for (size_t n : {0, 1, 32, 33, 34, 200}) {
        SCOPED_TRACE(n);
        std::string title(n, 'a');
        // A different last character shows where the cut falls. With 33 characters the '~' is the
        // last one kept; with 34 it is cut off and the field holds only 'a'.
        if (n)
            title[n - 1] = '~';
        ASSERT_EQ(iconWriteSys(title.c_str(), "icon.icn", "mass:/SAVE/icon.sys"), 0);
        std::string file = get("mass0/SAVE/icon.sys");
        ASSERT_EQ(file.size(), 964u);
        size_t kept = std::min<size_t>(n, 33);
        std::string field;
        for (size_t i = 0; i < kept; i++)
            field += (i == n - 1) ? "\x81\x60" : "\x82\x81";
        field.resize(68, '\0');
        EXPECT_EQ(file.substr(192, 68), field);
        EXPECT_EQ(file.substr(0, 192), golden.substr(0, 192));
        // This works only because the icon name passed above is the same as the one in the golden
        // file.
        EXPECT_EQ(file.substr(260), golden.substr(260)) << "the file names after the title stay whole";
    }
}

// The title printer's look-alike table reads a converted title back ('/',
// '\\', '|', '}' and '~' have no look-alike there).
TEST(IconTitle, ConvertedTitleReadsBackAsText)
{
    const char *title = "Save 01: A-Z, a+b (x) [y] {z #5 $6 %7 &8 *9 'q' \"r\" ? ! = < > @ ^ _ `";
    // Each character becomes two bytes and the end needs one more, which gives the size for titles
    // of up to 100 characters. The assertion below guards it.
    char sjis[2 * 100 + 1], back[2 * 100 + 1];
    ASSERT_LT(std::strlen(title), 100u);
    strcpy_sjis(sjis, title);
    EXPECT_EQ(std::strlen(sjis), 2 * std::strlen(title));
    EXPECT_STREQ(sjisToAscii(back, sjis), title);
    // Every other byte becomes one two-byte code too, so the field's length
    // follows from the title's.
    strcpy_sjis(sjis, "\x01\x7f\xe9");
    // Bytes without a counterpart become 81 48, the full-width question mark, and are not dropped.
    EXPECT_STREQ(sjis, "\x81\x48\x81\x48\x81\x48");
}

TEST_F(IconMaker, LongIconFileNameKeepsItsTerminator)
{
    std::string name(100, 'n');
    ASSERT_EQ(iconWriteSys("T", name.c_str(), "mass:/SAVE/icon.sys"), 0);
    std::string file = get("mass0/SAVE/icon.sys");
    // The one icon name is stored three times, in 64-byte fields at 260, 324 and 388. Each keeps
    // 63 characters and a NUL. The third ends at 452, followed by 512 zero bytes up to the file's
    // size of 964.
    for (size_t at : {260, 324, 388}) {
        EXPECT_EQ(file.substr(at, 63), std::string(63, 'n'));
        EXPECT_EQ(file[at + 63], '\0');
    }
    EXPECT_EQ(file.substr(452), std::string(512, '\0'));
}

TEST_F(IconMaker, ANewFileReplacesALongerOne)
{
    ASSERT_EQ(iconWriteIcn("ABCDEFGHIJKLMNOP", "mass:/SAVE/icon.icn"), 0);
    // Makes sure that the first file really is the longer one. Otherwise the comparison below
    // could not show that no tail of it remains.
    ASSERT_GT(get("mass0/SAVE/icon.icn").size(), 1000u);
    ASSERT_EQ(iconWriteIcn("", "mass:/SAVE/icon.icn"), 0);
    EXPECT_EQ(get("mass0/SAVE/icon.icn"), readHexFixture("empty_text.icn.hex"));
}

TEST_F(IconMaker, AFolderThatIsNotThereCannotBeWritten)
{
    EXPECT_EQ(iconWriteSys("T", "icon.icn", "mass:/NONE/icon.sys"), -1);
    EXPECT_EQ(iconWriteIcn("T", "mass:/NONE/icon.icn"), -1);
    EXPECT_FALSE(std::filesystem::exists(at("mass0/NONE")));
}

// A card with too little room for the new file: the write comes up short,
// is reported, and the older icon stays as it was.
TEST_F(IconMaker, ShortWriteOnAFullCardKeepsTheOlderIcon)
{
    mkdirs("mc0");
    sim::resetConsole();
    sim::mc::startCardModules();
    ASSERT_EQ(mcInit(0), 0);
    // mcMkDir only queues the request. mcSync waits for it and stores the result in r, and
    // starting from -1 makes an unset result fail the assertion.
    int r = -1;
    mcMkDir(0, 0, "/SAVE");
    mcSync(0, nullptr, &r);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(iconWriteIcn("", "mc0:/SAVE/icon.icn"), 0);
    const std::string older = get("mc0/SAVE/icon.icn");

    // Fill the card up to two free clusters; the new text needs far more.
    int fd = fileXioOpen("mc0:/FILL", EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC);
    ASSERT_GE(fd, 0);
    std::string block(1024, 'f');
    // A card cluster holds 1024 bytes, so each write takes one cluster and the loop can stop at
    // exactly two free ones. FILL is closed before the icon is written.
    while (sim::mc::freeClusters(0) > 2)
        ASSERT_EQ(fileXioWrite(fd, block.data(), 1024), 1024);
    fileXioClose(fd);

    // -5 stands for a write that came up short, as opposed to the -1 for a file that cannot be
    // created.
    EXPECT_EQ(iconWriteIcn("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "mc0:/SAVE/icon.icn"), -5);
    EXPECT_EQ(get("mc0/SAVE/icon.icn"), older);
    EXPECT_FALSE(std::filesystem::exists(at("mc0/SAVE/icon.icn.tmp")));
    EXPECT_EQ(sim::mc::freeClusters(0), 2) << "the unfinished file's room is given back";
}

// Random texts with every control byte and escapes anywhere, also at the
// end: the texture stays inside its bounds and holds only the two texels.
TEST_F(IconMaker, RandomTextsStayInsideTheTexture)
{
    // Every byte but NUL once, in a row, then an escape cut by the end.
    std::string everyByte;
    for (int c = 1; c < 256; c++)
        everyByte += char(c);
    ASSERT_EQ(iconWriteIcn((everyByte + "\xff").c_str(), "mass:/SAVE/icon.icn"), 0);
    std::vector<uint16_t> whole;
    EXPECT_TRUE(icnTexture(get("mass0/SAVE/icon.icn"), whole));

    std::mt19937 rng(11);
    // The pool makes tabs, line breaks and escapes far more frequent than evenly drawn bytes
    // would. It is a brace list without a closing NUL, so sizeof pool is the number of its
    // characters.
    const char pool[] = {'\t', '\v', '\r', '\n', '\x01', '\x1f', '\xff', '0', '=', '5', '9', 'A', ' ', '\x7f', '\xfe'};
    for (int round = 0; round < 400; round++) {
        std::string text;
        size_t len = rng() % 120;
        for (size_t i = 0; i < len; i++)
            text += (rng() % 2) ? pool[rng() % sizeof pool] : char(1 + rng() % 255);
        if (round % 3 == 0)
            text += '\xff';
        std::memset(iconTexture, 0, sizeof iconTexture);
        int widest = iconDrawText(text.c_str(), 0, 0);
        EXPECT_GE(widest, 0);
        // A TAB moves the pen by 8 without drawing and can carry it past the right edge at 128, so
        // the bound grows by 8 for each character.
        EXPECT_LE(widest, 128 + 8 * (int)len) << "round " << round;
        for (int i = 0; i < 16384; i++)
            ASSERT_TRUE(iconTexture[i] == 0 || iconTexture[i] == 0xFFFF) << "round " << round << " texel " << i;
        // One round in twenty also goes through the whole path of drawing, packing and writing,
        // and the file must still unpack to exactly one texture.
        if (round % 20 == 0) {
            ASSERT_EQ(iconWriteIcn(text.c_str(), "mass:/SAVE/icon.icn"), 0);
            std::vector<uint16_t> texels;
            EXPECT_TRUE(icnTexture(get("mass0/SAVE/icon.icn"), texels)) << "round " << round;
        }
    }
}

}  // namespace
