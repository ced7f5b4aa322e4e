// Font files: a FontForge-made Windows 2.0 font loads, malformed ones leave
// the built-in font in place.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "screen_fixture.h"
#include "text_check.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path &p)
{
    // A file that cannot be opened gives an empty string, which the size check in SetUp then
    // catches.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh console folder whose host: device holds the test's font files.
struct FontTest : ScreenTest {
    fs::path dir;
    std::string forge;  // the FontForge-made font's bytes
    void SetUp() override
    {
        dir = testsupport::makeScratchDir("vel-font-");
        ASSERT_FALSE(dir.empty());
        // The host folder has to exist before the console is pointed at it and reset, and the base
        // SetUp runs on that console.
        fs::create_directories(dir / "host");
        sim::setConsoleDir(dir.string());
        sim::resetConsole();
        ScreenTest::SetUp();
        forge = readFile(fs::path(VEL_FIXTURES) / "fonts" / "UNI8X16.FNT");
        // forgeGlyph indexes these bytes without checks, so a missing or different fixture must
        // stop the test here.
        ASSERT_EQ(forge.size(), 4630u);
    }
    void TearDown() override
    {
        // currentFont is shared by all tests, so a font loaded in one must not carry over to the
        // next.
        resetFont();
        sim::resetConsole();
        testsupport::removeScratchDir(dir.string());
        ScreenTest::TearDown();
    }
    void put(const std::string &name, const std::string &data)
    {
        std::ofstream(dir / "host" / name, std::ios::binary) << data;
    }
    static bool builtinInUse()
    {
        // builtinFont is longer, with symbol glyphs from 256 on, so only the part that currentFont
        // covers is compared.
        return std::memcmp(currentFont, builtinFont, sizeof currentFont) == 0;
    }
    // The glyph of character c as FontForge stored it (its table gives where).
    const unsigned char *forgeGlyph(int c) const
    {
        const unsigned char *d = reinterpret_cast<const unsigned char *>(forge.data());
        // Table entries start at byte 118, four bytes per character from 32 on: a two-byte width,
        // then a two-byte offset, low byte first. For 'A' (65) the entry is at 118 + 4 * 33 = 250
        // and its offset at 252 and 253.
        unsigned offset = d[118 + 4 * (c - 32) + 2] | d[118 + 4 * (c - 32) + 3] << 8;
        return d + offset;
    }
};

TEST_F(FontTest, AFontForgeExportLoadsAndDrawsItsGlyphs)
{
    put("UNI8X16.FNT", forge);
    ASSERT_EQ(loadFont("host:UNI8X16.FNT"), 1);
    for (int c = 32; c < 256; c++)
        ASSERT_EQ(std::memcmp(currentFont + 16 * c, forgeGlyph(c), 16), 0) << c;
    for (int c = 0; c < 32; c++)
        for (int r = 0; r < 16; r++)
            ASSERT_EQ(currentFont[16 * c + r], 0) << "control codes draw blank";
    // Unifont's own underscore, not the built-in bar.
    EXPECT_NE(std::memcmp(currentFont + 16 * '_', builtinFont + 16 * '_', 16), 0);

    // Starts as an empty picture; the expected glyphs are drawn into it without going through
    // printText.
    sim::gs::Image want = sim::gs::renderApart(640, 448, 0, [] {});
    // The byte 0xFF and the digit after it select a symbol. The literal is split there because
    // "\xff0" would be read as a single hex escape.
    const char *text = "Hola_\xe9\x01\xff" "0";
    int x = 30;
    // Seven characters come before the 0xFF, so x ends at 30 + 7 * 8 = 86. The symbol's two
    // halves, glyphs 256 and 257, then stand at 86 and 94.
    for (const char *p = text; *p && (unsigned char)*p != 0xFF; p++, x += 8)
        referenceGlyph(want, currentFont + 16 * (unsigned char)*p, x, 40);
    referenceGlyph(want, builtinFont + 16 * 256, x, 40);
    referenceGlyph(want, builtinFont + 16 * 257, x + 8, 40);
    sim::gs::Image got =
        sim::gs::renderApart(640, 448, 0, [&] { printText(text, 30, 40, 0xFFFFFF, 1); });
    EXPECT_EQ(differingPixels(got, want), 0) << "symbols still come from the built-in font";
}

TEST_F(FontTest, TheClassicLayoutWithGlyphsAt1018IsTakenUpTo4700Bytes)
{
    // FontForge's header with a 225-entry table: glyphs straight after it.
    std::string font = forge.substr(0, 118);
    // 225 entries of four bytes after the 118-byte header end at 118 + 900 = 1018, where the
    // glyphs begin.
    for (int c = 32; c <= 256; c++) {
        unsigned offset = 1018 + 16 * unsigned(c - 32);
        font += char(8);
        font += char(0);
        font += char(offset & 0xFF);
        font += char(offset >> 8);
    }
    ASSERT_EQ(font.size(), 1018u);
    for (int c = 32; c < 256; c++)
        for (int r = 0; r < 16; r++)
            font += char((c + r) & 0xFF);
    // The 224 glyphs end at 1018 + 3584 = 4602; 98 bytes of filler bring the file to the largest
    // size accepted.
    font.resize(4700, 'z');
    put("CLASSIC.FNT", font);
    ASSERT_EQ(loadFont("host:CLASSIC.FNT"), 1);
    EXPECT_EQ(currentFont[16 * 'A' + 3], ('A' + 3) & 0xFF);
    EXPECT_EQ(currentFont[16 * 255 + 15], (255 + 15) & 0xFF);

    font.push_back('z');
    put("BIG.FNT", font);
    EXPECT_EQ(loadFont("host:BIG.FNT"), 0) << "4701 bytes is too many";
    EXPECT_TRUE(builtinInUse());
}

TEST_F(FontTest, MalformedFilesAreRefusedAndTheBuiltinFontComesBack)
{
    // Overwrites bytes in a copy of the good font, so each case has one fault and keeps the right
    // length. Words are stored low byte first: 0x00, 0x03 is version 0x0300, and 0xBC, 0x02 is
    // weight 700.
    auto patched = [&](size_t at, std::initializer_list<unsigned char> bytes) {
        std::string f = forge;
        for (unsigned char b : bytes)
            f[at++] = char(b);
        return f;
    };
    struct Case {
        const char *what;
        std::string data;
    } cases[] = {
        {"version 3.00", patched(0, {0x00, 0x03})},
        {"version 1.00", patched(0, {0x00, 0x01})},
        {"72 dpi across", patched(72, {72})},
        {"72 dpi both ways", patched(70, {72, 0, 72})},
        {"bold", patched(83, {0xBC, 0x02})},
        {"cells 8 wide 14 high", patched(88, {14, 0})},
        {"cells 16 wide", patched(86, {16, 0})},
        {"variable pitch", patched(86, {0, 0})},
        {"first character 0", patched(95, {0})},
        {"truncated in the glyphs", forge.substr(0, 3000)},
        {"truncated in the header", forge.substr(0, 60)},
        {"empty", ""},
        {"huge", forge + std::string(1 << 20, '\0')},
        {"not a font", std::string(4000, '\xff')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put("GOOD.FNT", forge);
        // The good font is loaded before every bad one. Without it, finding the built-in font in
        // use would not prove that the failed load brought it back.
        ASSERT_EQ(loadFont("host:GOOD.FNT"), 1);
        put("BAD.FNT", c.data);
        EXPECT_EQ(loadFont("host:BAD.FNT"), 0);
        EXPECT_TRUE(builtinInUse());
    }
    put("GOOD.FNT", forge);
    // An empty path, a missing file, an unknown device and a device without a file name must all
    // fail in the same way as bad data.
    for (const char *path : {"", "host:MISSING.FNT", "nodevice:X.FNT", "host:"}) {
        ASSERT_EQ(loadFont("host:GOOD.FNT"), 1);
        EXPECT_EQ(loadFont(path), 0) << path;
        EXPECT_TRUE(builtinInUse());
    }
}

}  // namespace
