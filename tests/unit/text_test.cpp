// Glyphs, the text printer and the Shift-JIS printer, checked against the
// font data drawn pixel by pixel.
#include <cstring>
#include <string>
#include <vector>

#include "screen_fixture.h"
#include "text_check.h"

using sim::gs::Image;
using textcheck::textAt;

namespace {

struct TextTest : ScreenTest {
    // What the queue draws on a black 640 x 448 frame.
    static Image drawn(const std::function<void()> &draw)
    {
        return sim::gs::renderApart(640, 448, 0, draw);
    }
    static Image blank()
    {
        Image img;
        img.width = 640;
        img.height = 448;
        img.px.assign(640 * 448, 0);
        return img;
    }
    static const unsigned char *glyph(int g)
    {
        return g < 256 ? currentFont + 16 * g : builtinFont + 16 * g;
    }
};

TEST_F(TextTest, GlyphsComeFromTheirFontsAndDrawAsColumnRuns)
{
    struct Case {
        int glyph, shownAs;
    } cases[] = {{'A', 'A'}, {0xE9, 0xE9}, {267, 267}, {270, 270}, {291, 291}, {292, '_'},
                 {300, '_'}, {-1, '_'}};
    for (const Case &c : cases) {
        Image want = blank();
        referenceGlyph(want, glyph(c.shownAs), 40, 30);
        EXPECT_EQ(differingPixels(drawn([&] { drawGlyph(c.glyph, 40, 30, 0xFFFFFF); }), want), 0)
            << c.glyph;
    }
    // The bar of '_' is eight columns of one run each.
    drawGlyph('_', 0, 0, 0xFFFFFF);
    EXPECT_EQ(sim::gs::queuedPrimitives(), 8u);
}

TEST_F(TextTest, BuiltinFontFollowsItsConventions)
{
    const unsigned char *bar = builtinFont + 16 * '_';
    for (int r = 0; r < 16; r++)
        EXPECT_EQ(bar[r] != 0, r == 12 || r == 13) << r;
    for (int c : {0x00, 0x0A, 0x1F, 0x80, 0x9F})
        EXPECT_EQ(std::memcmp(builtinFont + 16 * c, bar, 16), 0) << c;
    for (int c : {0x20, 0xA0, 0xB8})
        for (int r = 0; r < 16; r++)
            EXPECT_EQ(builtinFont[16 * c + r], 0) << c;
    const unsigned char *box = builtinFont + 16 * 0x7F;
    EXPECT_NE(box[2], 0);
    EXPECT_EQ(box[2] & 0x3C, 0x3C) << "a top edge";
    EXPECT_EQ(box[7] & 0x3C, 0) << "hollow";
    for (int g = 256; g < 292; g++) {
        int set = 0;
        for (int r = 0; r < 16; r++)
            set += builtinFont[16 * g + r] != 0;
        EXPECT_GT(set, 0) << "symbol cell " << g << " is empty";
    }
    EXPECT_EQ(std::memcmp(currentFont, builtinFont, sizeof currentFont), 0);
}

TEST_F(TextTest, PitchShrinksToFitAndNeverBelowFive)
{
    struct Case {
        int length, space, returned;
    } cases[] = {
        {10, 0, 80},    // 8
        {76, 0, 608},   // 76 x 8 = 608 fits
        {77, 0, 539},   // 7
        {100, 0, 600},  // 6
        {200, 0, 620},  // 5, cut once x passes 616
        {40, 300, 280}, // 7
        {5, 20, 25},    // 5 even when it does not fit
    };
    for (const Case &c : cases) {
        std::string text(size_t(c.length), 'x');
        EXPECT_EQ(printText(text.c_str(), 0, 0, 0, 0, c.space), c.returned)
            << c.length << " in " << c.space;
        EXPECT_EQ(printText(text.c_str(), 0, 0, 0, 1, c.space), c.returned);
    }
}

TEST_F(TextTest, CharactersLandAtThePitchAndStopPastTheRightEdge)
{
    std::string text(100, 'M');
    text[99] = 'W';
    Image want = blank();
    for (int i = 0; i < 100; i++)
        referenceGlyph(want, glyph(uint8_t(text[size_t(i)])), 16 + 6 * i, 100);
    Image got = drawn([&] { printText(text.c_str(), 16, 100, 0xFFFFFF, 1); });
    EXPECT_EQ(differingPixels(got, want), 0);

    // From x 400 at pitch 6: characters at 400, 406, ... 616 and then stop.
    Image cut = drawn([&] { printText(text.c_str(), 400, 100, 0xFFFFFF, 1); });
    Image wantCut = blank();
    for (int x = 400; x <= 616; x += 6)
        referenceGlyph(wantCut, glyph('M'), x, 100);
    EXPECT_EQ(differingPixels(cut, wantCut), 0);
    EXPECT_EQ(printText(text.c_str(), 400, 100, 0, 0), 622);
}

TEST_F(TextTest, PadSymbolEscapes)
{
    // circle, ':', 'O', 'K' with a pitch of 8: symbol over 16 pixels.
    const char *legend = "\xff" "0:OK";
    Image want = blank();
    referenceGlyph(want, glyph(256), 50, 60);
    referenceGlyph(want, glyph(257), 58, 60);
    referenceGlyph(want, glyph(':'), 66, 60);
    referenceGlyph(want, glyph('O'), 74, 60);
    referenceGlyph(want, glyph('K'), 82, 60);
    EXPECT_EQ(differingPixels(drawn([&] { printText(legend, 50, 60, 0xFFFFFF, 1); }), want), 0);
    EXPECT_EQ(printText(legend, 50, 60, 0, 0), 50 + 16 + 3 * 8);

    struct Case {
        const char *text;
        int returned;
    } cases[] = {
        {"\xff" "Z", 10},                  // not a symbol: nothing, no advance
        {"A\xff" "ZB", 26},
        {"AB\xff", 26},                    // a lone 0xFF ends the text
        {"\xff" "=", 26},                  // the last escape, pad UP
        {"\xff" "9\xff" ":", 42},
        {"\xff" "/", 10},                  // just below '0'
        {"\xff" ">", 10},                  // just above '='
    };
    for (const Case &c : cases)
        EXPECT_EQ(printText(c.text, 10, 0, 0, 0), c.returned) << c.text;
    EXPECT_EQ(differingPixels(drawn([] { printText("\xff" "Z", 10, 10, 0xFFFFFF, 1); }), blank()), 0);

    // A symbol keeps 16 pixels at any pitch, and the right-edge check falls
    // between its two cells.
    std::string narrow = std::string(123, 'i') + "\xff" "1";
    Image wantNarrow = blank();
    for (int i = 0; i < 123; i++)
        referenceGlyph(wantNarrow, glyph('i'), 5 * i, 10);
    referenceGlyph(wantNarrow, glyph(258), 615, 10);
    EXPECT_EQ(differingPixels(drawn([&] { printText(narrow.c_str(), 0, 10, 0xFFFFFF, 1); }),
                              wantNarrow), 0);
    EXPECT_EQ(printText(narrow.c_str(), 0, 0, 0, 0), 623);
}

TEST_F(TextTest, SwappedLegendsAreToldApartByTheTextCheck)
{
    // Screens build "\xff1:OK \xff0:Cancel" when swapKeys is 1.
    const std::string plain = "\xff" "0:OK \xff" "1:Cancel";
    const std::string swapped = "\xff" "1:OK \xff" "0:Cancel";
    printText(plain.c_str(), 16, legendY, 0x00FFFFFF, 1);
    show();
    EXPECT_TRUE(textcheck::textOnScreen(16, legendY, plain));
    EXPECT_FALSE(textcheck::textOnScreen(16, legendY, swapped));
}

// A test ELISA font: glyph i has rows (i & 0xFF, i >> 8, 0x81, 0, 0, 0, 0, 0xFF).
struct ElisaTest : TextTest {
    std::vector<unsigned char> data;
    void SetUp() override
    {
        TextTest::SetUp();
        data.resize(ELISA_FONT_SIZE);
        for (int i = 0; i < ELISA_FONT_SIZE / 8; i++) {
            unsigned char *g = &data[size_t(8 * i)];
            g[0] = uint8_t(i);
            g[1] = uint8_t(i >> 8);
            g[2] = 0x81;
            g[7] = 0xFF;
        }
        elisaFont = data.data();
    }
    // The reference: each set pixel two rows high, from y - 2.
    void referenceElisa(Image &img, int index, int x, int y)
    {
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 8; j++)
                if (data[size_t(8 * index + i)] & (0x80 >> j))
                    for (int d = 0; d < 2; d++)
                        img.px[size_t(y + 2 * i - 2 + d) * 640 + size_t(x + j)] = 0xFFFFFF;
    }
};

TEST_F(ElisaTest, ShiftJisCodesFindTheirGlyphs)
{
    struct Case {
        const char *text;
        int index;  // -1: '_'
        int dy, advance;
    } cases[] = {
        {"\x88\x9f", 524, 0, 9},    // EUC 0xB0A1: 1410 less the 886 codes skipped below it
        {"\x82\x60", 157, 1, 9},    // a full-width 'A', one pixel lower
        {"\x81\x40", 0, 1, 9},      // the first glyph
        {"\xea\xa2", 6876, 0, 9},   // EUC 0xF4A4, the last glyph
        {"\xea\xa3", -1, 0, 8},     // EUC 0xF4A5, in the last skipped range
        {"\x81\xad", -1, 0, 8},     // EUC 0xA2AF, the first skipped code
        {"\xfc\xfc", -1, 0, 8},     // past the table
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        Image want = blank();
        if (c.index < 0)
            referenceGlyph(want, glyph('_'), 100, 200);
        else
            referenceElisa(want, c.index, 100, 200 + c.dy);
        EXPECT_EQ(differingPixels(drawn([&] { printSjisText(c.text, 100, 200, 0xFFFFFF, 1); }), want), 0);
        EXPECT_EQ(printSjisText(c.text, 100, 200, 0, 0), 100 + c.advance);
    }
}

TEST_F(ElisaTest, OffsetsOutsideTheFontDrawNothing)
{
    // The font is exactly 55016 bytes: a glyph past its end is never read.
    for (int offset : {ELISA_FONT_SIZE - 7, ELISA_FONT_SIZE, -8, 1 << 30}) {
        drawElisaGlyph(offset, 0, 10, 0xFFFFFF);
        EXPECT_EQ(sim::gs::queuedPrimitives(), 0u) << offset;
    }
    drawElisaGlyph(ELISA_FONT_SIZE - 8, 0, 10, 0xFFFFFF);
    EXPECT_GT(sim::gs::queuedPrimitives(), 0u);
}

TEST_F(ElisaTest, TitlesDrawWithAndWithoutTheElisaFont)
{
    // "A" full width, a hiragana, '1', the circle code.
    const char *title = "\x82\x60\x82\xa0" "1\x81\x9b";
    EXPECT_EQ(printSjisText(title, 10, 0, 0, 0), 10 + 9 + 9 + 8 + 16);
    Image want = blank();
    referenceElisa(want, 157, 10, 51);
    int hiragana = 0;
    {
        // EUC 0xA4A2 -> index (0xA4 x 94 + 0xA2 - 15295) less the ranges below.
        hiragana = 0xA4 * 94 + 0xA2 - 15295 - (11 + 8 + 11 + 7 + 4 + 15 + 7 + 6 + 4);
    }
    referenceElisa(want, hiragana, 19, 50);
    referenceGlyph(want, glyph('1'), 28, 50);
    referenceGlyph(want, glyph(256), 36, 50);
    referenceGlyph(want, glyph(257), 44, 50);
    EXPECT_EQ(differingPixels(drawn([&] { printSjisText(title, 10, 50, 0xFFFFFF, 1); }), want), 0);

    // Without it: ASCII look-alikes, '_' for the rest, the same symbols.
    elisaFont = nullptr;
    EXPECT_EQ(printSjisText(title, 10, 0, 0, 0), 10 + 8 + 8 + 8 + 16);
    printSjisText(title, 10, 50, 0x00FFFFFF, 1);
    printSjisText("\x81\x8b", 10, 100, 0x00FFFFFF, 1);
    show();
    EXPECT_TRUE(textcheck::textOnScreen(10, 50, "A_1\xff" "0"));
    EXPECT_TRUE(textcheck::textOnScreen(10, 100, "\xb0"));
}

TEST_F(TextTest, ShiftJisEdgesAndTheAsciiConversion)
{
    // A lead byte at the very end is one character of the current font.
    Image want = blank();
    referenceGlyph(want, glyph('A'), 0, 20);
    referenceGlyph(want, glyph(0x82), 8, 20);
    EXPECT_EQ(differingPixels(drawn([] { printSjisText("A\x82", 0, 20, 0xFFFFFF, 1); }), want), 0);

    // The symbol codes take 16 pixels whether drawn or measured.
    for (const char *code : {"\x81\x7e", "\x81\x9b", "\x81\xa0", "\x81\xa1", "\x81\xa2"})
        EXPECT_EQ(printSjisText(code, 0, 0, 0, 0), 16);
    std::string longTitle;
    for (int i = 0; i < 100; i++)
        longTitle += "\x82\x60";
    EXPECT_EQ(printSjisText(longTitle.c_str(), 0, 0, 0, 0), 624) << "stops past the right edge";

    struct Case {
        const char *in, *out;
    } cases[] = {
        {"\x81\x7e", "*"},
        {"\x82\x60\x82\x81", "Aa"},
        {"\x82\x4f\x82\x58\x82\x79\x82\x9a", "09Zz"},
        {"\x81\x8b\x81\x4c", "\xb0\xb4"},
        {"\x88\x9f", "_"},
        {"\x81\x45", "_"},  // a gap in the 0x81 table
        {"AB\x82", "AB\x82"},
        {"x\x81\x97y", "x@y"},
    };
    for (const Case &c : cases) {
        char out[32];
        EXPECT_STREQ(sjisToAscii(out, c.in), c.out) << c.in;
    }
}

}  // namespace
