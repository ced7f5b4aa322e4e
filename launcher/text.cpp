// Glyphs, the text printer and the Shift-JIS printer.
#include "launcher/text.h"

#include <cstring>

#include "launcher/draw.h"
#include "launcher/font.h"
#include "resources/font_builtin.h"

unsigned char *elisaFont = nullptr;

namespace {

// EUC-JP code ranges with no glyph in ELISA100.FNT: first code, count.
const uint16_t elisaSkips[][2] = {
    {0xA2AF, 11}, {0xA2C2, 8},  {0xA2D1, 11}, {0xA2EB, 7},  {0xA2FA, 4},   {0xA3A1, 15},
    {0xA3BA, 7},  {0xA3DB, 6},  {0xA3FB, 4},  {0xA4F4, 11}, {0xA5F7, 8},   {0xA6B9, 8},
    {0xA6D9, 38}, {0xA7C2, 15}, {0xA7F2, 13}, {0xA8C1, 720}, {0xCFD4, 43}, {0xF4A5, 1030},
    {0, 0},
};

// Look-alikes of the 0x81 row, by second byte.
struct Pair {
    unsigned char second, ascii;
};
// Searched from end to end by sjisFallback, so the order of the entries is free.
const Pair row81[] = {
    {0x40, ' '},  {0x41, ','},  {0x42, '.'},  {0x43, ','},  {0x44, '.'},  {0x46, ':'},
    {0x47, ';'},  {0x48, '?'},  {0x49, '!'},  {0x4C, 0xB4}, {0x4D, '`'},  {0x4F, '^'},
    {0x51, '_'},  {0x5A, '0'},  {0x5C, '-'},  {0x5D, '-'},  {0x65, '\''}, {0x66, '\''},
    {0x67, '"'},  {0x68, '"'},  {0x69, '('},  {0x6A, ')'},  {0x6D, '['},  {0x6E, ']'},
    {0x6F, '{'},  {0x7B, '+'},  {0x7C, '-'},  {0x7E, '*'},  {0x80, '/'},  {0x81, '='},
    {0x83, '<'},  {0x84, '>'},  {0x8B, 0xB0}, {0x8E, 0xB0}, {0x90, '$'},  {0x93, '%'},
    {0x94, '#'},  {0x95, '&'},  {0x96, '*'},  {0x97, '@'},  {0xC8, '&'},  {0xC9, '|'},
    {0xCA, '!'},
};

const unsigned char *glyphBits(int g)
{
    // currentFont is read only for the first 256 glyphs. Higher ones keep their full index into
    // builtinFont, so the pad symbols do not depend on the font in use.
    if (g < 256)
        return currentFont + g * GLYPH_BYTES;
    return builtinFont + g * GLYPH_BYTES;
}

// Glyph index in ELISA100.FNT for a Shift-JIS code, or -1.
int elisaIndex(unsigned k)
{
    // Lead bytes jump from 0x9F to 0xE0; this closes the gap, so that 0xE0 counts as 0xA0.
    if (k > 0xDFFF)
        k -= 0x4000;
    unsigned first = k >> 8, second = k & 0xFF;
    // The steps to t turn Shift-JIS into EUC-JP. One lead byte covers two EUC rows, hence 512. For
    // 0x889F: 7 * 512 + 0x9F = 0x0E9F, then 0x0E9E, 0x0F00 and finally 0xB0A1.
    uint16_t t = uint16_t((int(first) - 0x81) * 512 + int(second));
    // Second byte 0x7F is unused in Shift-JIS, so those above it move down by one.
    if ((t & 0xFF) >= 0x80)
        t = uint16_t(t - 1);
    // Up to here lies the first EUC row of the pair; for the second, adding 0x62 carries into the
    // high byte.
    if ((t & 0xFF) < 0x9E)
        t = uint16_t(t - 0x40);
    else
        t = uint16_t(t + 0x62);
    // Relies on 16-bit wrap-around: 0x0F00 becomes 0xB0A1.
    t = uint16_t(t - 0x5E5F);
    // Rows hold 94 codes, and 0xA1A1 gives 0. 0xB0A1 gives 1410, less the 886 codes skipped before
    // it: glyph 524.
    int u = (t >> 8) * 94 + (t & 0xFF) - 15295;
    // The ranges must stay in ascending order, as the search stops at the first one that starts
    // past t.
    for (int i = 0; elisaSkips[i][0] != 0 && elisaSkips[i][0] <= t; i++) {
        if (t <= elisaSkips[i][0] + elisaSkips[i][1] - 1)
            return -1;
        u -= elisaSkips[i][1];
    }
    return u;
}

}  // namespace

unsigned char sjisFallback(unsigned char first, unsigned char second)
{
    if (first == 0x81) {
        for (const Pair &p : row81)
            if (p.second == second)
                return p.ascii;
        return 0xFF;
    }
    // Full-width digits and letters run in ASCII order: 0x8260 gives 'A', 0x829A gives 'z'.
    if (first == 0x82) {
        if (second >= 0x4F && second <= 0x58)
            return uint8_t('0' + (second - 0x4F));
        if (second >= 0x60 && second <= 0x79)
            return uint8_t('A' + (second - 0x60));
        if (second >= 0x81 && second <= 0x9A)
            return uint8_t('a' + (second - 0x81));
    }
    return 0xFF;
}

void drawGlyph(int glyph, int x, int y, uint64_t colour)
{
    if (glyph >= BUILTIN_GLYPHS || glyph < 0)
        glyph = '_';
    drawnThisFrame = 1;
    const unsigned char *bits = glyphBits(glyph);
    // The glyph by columns, a bit per row, so that each run of set rows is
    // found by counting bits rather than by testing all sixteen.
    unsigned cols[8] = {};
    for (int r = 0; r < 16; r++)
        for (unsigned b = bits[r]; b; b &= b - 1)
            cols[7 - __builtin_ctz(b)] |= 1u << r;
    for (int k = 0; k < 8; k++) {
        for (unsigned m = cols[k]; m;) {
            int a = __builtin_ctz(m);
            int r = a + __builtin_ctz(~(m >> a));
            gsKit_prim_sprite(gsGlobal, float(x + k), float(y + a - 1), float(x + k + 1),
                              float(y + r - 1), 1, colour);
            m &= ~0u << r;
        }
    }
}

int printText(const char *text, int x, int y, uint64_t colour, int draw, int space)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text ? text : "");
    int n = int(std::strlen(reinterpret_cast<const char *>(s)));
    int fit = space > 0 ? space : screenWidth - 32;
    // Narrows the step until the text fits, but not below 5: 50 bytes in a space of 300 get 6.
    // Longer text is cut off by limit.
    int p = 8;
    while (n * p > fit && p > 5)
        p--;
    int limit = screenWidth - 24;
    while (*s) {
        if (*s == 0xFF) {
            unsigned char c = s[1];
            // An escape byte at the very end stops here, before s += 2 could step over the
            // terminator.
            if (c == 0)
                break;
            s += 2;
            // A symbol is two glyphs side by side and keeps its 16 pixels whatever p is. Other
            // codes are swallowed without output.
            if (c >= '0' && c <= '=') {
                int sym = c - '0';
                if (draw)
                    drawGlyph(SYMBOL_GLYPH_BASE + 2 * sym, x, y, colour);
                x += 8;
                if (x > limit)
                    break;
                if (draw)
                    drawGlyph(SYMBOL_GLYPH_BASE + 2 * sym + 1, x, y, colour);
                x += 8;
            }
        } else {
            if (draw)
                drawGlyph(*s, x, y, colour);
            x += p;
            s++;
        }
        if (x > limit)
            break;
    }
    return x;
}

void drawElisaGlyph(int offset, int x, int y, uint64_t colour)
{
    drawnThisFrame = 1;
    // The last valid offset leaves room for the 8 bytes read below.
    if (!elisaFont || offset < 0 || offset > ELISA_FONT_SIZE - 8)
        return;
    for (int i = 0; i < 8; i++) {
        unsigned char row = elisaFont[offset + i];
        // Rows are drawn two pixels tall, stretching the 8 x 8 glyph to 8 x 16.
        for (int j = 0; j < 8; j++)
            if (row & (0x80u >> j))
                gsKit_prim_sprite(gsGlobal, float(x + j), float(y + 2 * i - 2), float(x + j + 1),
                                  float(y + 2 * i), 1, colour);
    }
}

int printSjisText(const char *text, int x, int y, uint64_t colour, int draw)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text ? text : "");
    int limit = screenWidth - 24;
    while (*s) {
        // A high byte right before the terminator is handled alone, so the pair branch cannot run
        // past the end.
        if (!(s[0] & 0x80) || s[1] == 0) {
            if (draw)
                drawGlyph(s[0], x, y, colour);
            x += 8;
            s++;
        } else {
            unsigned first = s[0], second = s[1];
            unsigned k = first * 256 + second;
            s += 2;
            // Same numbering as the printText escapes: circle matches '0', cross '1'.
            int symbol = -1;
            switch (k) {
            case 0x817E: symbol = 1; break;  // cross
            case 0x819B: symbol = 0; break;  // circle
            case 0x81A0: symbol = 2; break;  // square
            case 0x81A1: symbol = 4; break;  // filled square
            case 0x81A2: symbol = 3; break;  // triangle
            }
            if (symbol >= 0) {
                if (draw) {
                    drawGlyph(SYMBOL_GLYPH_BASE + 2 * symbol, x, y, colour);
                    drawGlyph(SYMBOL_GLYPH_BASE + 2 * symbol + 1, x + 8, y, colour);
                }
                x += 16;
            } else if (elisaFont) {
                int dy = k <= 0x829A ? 1 : 0;
                int u = elisaIndex(k);
                // The unsigned compare also catches -1 from elisaIndex, which becomes a huge
                // number.
                if (unsigned(u * 8) > unsigned(ELISA_FONT_SIZE - 8)) {
                    if (draw)
                        drawGlyph('_', x, y, colour);
                    x += 8;
                } else {
                    if (draw)
                        drawElisaGlyph(u * 8, x, y + dy, colour);
                    x += 9;
                }
            } else {
                unsigned char c = sjisFallback(uint8_t(first), uint8_t(second));
                if (c == 0xFF)
                    c = '_';
                if (draw)
                    drawGlyph(c, x, y, colour);
                x += 8;
            }
        }
        if (x > limit)
            break;
    }
    return x;
}

// Uses neither elisaFont nor the pad symbols, so the circle 0x819B becomes '_'. A pair shrinks to
// one byte, so the result never outgrows the input.
char *sjisToAscii(char *out, const char *text)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text ? text : "");
    char *o = out;
    while (*s) {
        if (!(s[0] & 0x80) || s[1] == 0) {
            *o++ = char(*s++);
        } else {
            unsigned char c = sjisFallback(s[0], s[1]);
            *o++ = char(c == 0xFF ? '_' : c);
            s += 2;
        }
    }
    *o = 0;
    return out;
}
