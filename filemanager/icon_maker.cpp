// The icon maker: a title file and a flat textured square for a save folder.
#include "filemanager/icon_maker.h"

#include <cstdio>
#include <cstring>

#include "ee/sjis.h"
#include "launcher/device_io.h"
#include "launcher/font.h"
#include "launcher/paths.h"
#include "launcher/whole_file.h"
#include "resources/font_builtin.h"

// Builds the two files of a save icon in memory and hands them to writeReplacing. For the picture,
// iconWriteIcn clears iconTexture, draws the text into it, packs it in place into runs and appends
// those to a fixed model of two squares. The texture array is shared by drawing and packing, so
// after iconPackTexture it holds runs and must be cleared before text is drawn again. iconWriteSys
// does not use the texture and only fills fixed offsets of a zeroed block.
u16 iconTexture[2 * ICON_TEXELS];

namespace {

constexpr int CELL_W = 16, CELL_H = 32;
// The largest pen x at which a whole cell still fits; LAST_CELL_Y is the same for y. A pen
// starting at 0 gets 8 cells on a line and 4 lines.
constexpr int LAST_CELL_X = ICON_TEXTURE_SIDE - CELL_W;  // 112
constexpr int LAST_CELL_Y = ICON_TEXTURE_SIDE - CELL_H;  // 96
constexpr int FIRST_BAD_GLYPH = 282;

// Little-endian output into a byte buffer.
struct Bytes {
    unsigned char *p;
    // The next write position. It may also be set directly to jump to a fixed offset, as
    // iconWriteSys does; the caller provides a large enough buffer.
    int at = 0;
    void put8(unsigned v) { p[at++] = (unsigned char)v; }
    void put16(unsigned v)
    {
        put8(v & 0xFF);
        put8((v >> 8) & 0xFF);
    }
    void put32(u32 v)
    {
        put16(v & 0xFFFF);
        put16(v >> 16);
    }
    void putFloat(float f)
    {
        u32 v;
        std::memcpy(&v, &f, 4);
        put32(v);
    }
};

// Writes the bytes to "<path>.tmp" and puts that file in place of path:
// 0, -5 when not every byte went in, else -1.
int writeReplacing(const char *path, const unsigned char *data, int length)
{
    FilePiece piece{data, length};
    int r = writeFileWhole(path, &piece, 1, WholeFileOptions{});
    return r == WHOLE_FILE_DONE ? 0 : r == WHOLE_FILE_SHORT ? -5 : -1;
}

struct Vertex {
    // u and v run from 0 to 4096 across the whole texture. The corners span 20480 in both x and y,
    // which makes the figure square.
    short x, y, u, v;
};
// Two triangles facing front, then the same square facing back.
const Vertex squareVertices[12] = {
    {-10240, -18432, 4096, 0},    {10240, -18432, 0, 0},     {10240, 2048, 0, 4096},
    {10240, 2048, 0, 4096},       {-10240, 2048, 4096, 4096}, {-10240, -18432, 4096, 0},
    {10240, -18432, 4096, 0},     {-10240, -18432, 0, 0},    {-10240, 2048, 0, 4096},
    {-10240, 2048, 0, 4096},      {10240, 2048, 4096, 4096}, {10240, -18432, 4096, 0},
};

}  // namespace

// Doubles the glyph by halving the indexes: two texture rows share a font byte and two columns
// share a bit, so tx 4 and 5 both test 0x20. Unset bits write 0, so a cell replaces whatever was
// under it.
void iconDrawGlyph(int glyph, int x, int y)
{
    if (glyph < 0 || glyph >= FIRST_BAD_GLYPH)
        glyph = '_';
    const unsigned char *bits = builtinFont + glyph * GLYPH_BYTES;
    for (int ty = 0; ty < CELL_H; ty++) {
        int row = y + ty;
        if (row < 0 || row >= ICON_TEXTURE_SIDE)
            continue;
        unsigned char b = bits[ty / 2];
        for (int tx = 0; tx < CELL_W; tx++) {
            int col = x + tx;
            if (col < 0 || col >= ICON_TEXTURE_SIDE)
                continue;
            iconTexture[row * ICON_TEXTURE_SIDE + col] = (b & (0x80 >> (tx / 2))) ? 0xFFFF : 0;
        }
    }
}

int iconDrawText(const char *text, int x, int y)
{
    const unsigned char *s = (const unsigned char *)text;
    const int lineStart = x;
    int widest = x;
    // Records how far the line reached before the pen goes back, since the width would otherwise
    // be lost.
    auto lineEnd = [&](int down) {
        if (x > widest)
            widest = x;
        x = lineStart;
        y += down;
    };
    while (*s) {
        unsigned char c = *s;
        if (c == 9) {
            x += 8;
            s++;
            continue;
        }
        if (c == 11 || c == 13) {
            lineEnd(c == 11 ? CELL_H / 2 : CELL_H);
            s++;
            continue;
        }
        if (y > LAST_CELL_Y)
            break;
        // Wraps without consuming the character, which is then tried again on the new line after
        // the check on y.
        if (x > LAST_CELL_X) {
            lineEnd(CELL_H);
            continue;
        }
        if (c == 0xFF) {
            unsigned char sym = s[1];
            // A lone 0xFF at the end of the text is drawn as glyph 255; stepping on by two bytes
            // would pass the terminator.
            if (sym == 0) {
                iconDrawGlyph(255, x, y);
                x += CELL_W;
                break;
            }
            s += 2;
            if (sym < '0' || sym > '=')
                continue;
            // A symbol normally takes two adjoining glyphs: '3' is 51, giving 262 and 263. Those
            // from '5' to '9' use only the first.
            iconDrawGlyph(2 * sym + 160, x, y);
            x += CELL_W;
            if (sym >= '5' && sym <= '9')
                continue;
            // When the left half filled the line, the right half is left out and the text goes on
            // below.
            if (x > LAST_CELL_X) {
                lineEnd(CELL_H);
                continue;
            }
            iconDrawGlyph(2 * sym + 161, x, y);
            x += CELL_W;
            continue;
        }
        iconDrawGlyph(c, x, y);
        x += CELL_W;
        s++;
    }
    return x > widest ? x : widest;
}

int iconPackTexture(void)
{
    // The texels move to the upper half first, so the runs written from the
    // start never overtake the texels still to be read.
    u16 *texels = iconTexture + ICON_TEXELS;
    std::memmove(texels, iconTexture, ICON_TEXELS * sizeof(u16));
    int out = 0;
    for (int i = 0; i < ICON_TEXELS;) {
        u16 value = texels[i];
        // A run is at most 16384 long, so it fits a u16. A blank texture packs to the single pair
        // 16384, 0, or 4 bytes; one with no repeats fills the whole array, 65536 bytes.
        int run = 1;
        while (i + run < ICON_TEXELS && texels[i + run] == value)
            run++;
        iconTexture[out++] = (u16)run;
        iconTexture[out++] = value;
        i += run;
    }
    return out * 2;
}

int iconWriteIcn(const char *text, const char *path)
{
    std::memset(iconTexture, 0, sizeof iconTexture);
    iconDrawText(text, 0, 0);
    int packed = iconPackTexture();

    // Header, vertices, animation header, frame, texture length, texture.
    static unsigned char file[20 + 12 * 24 + 20 + 16 + 4 + 4 * ICON_TEXELS];
    // The buffer has room for the longest packed texture after 348 bytes of other data. b.at
    // counts what is used, so a blank texture makes a file of 352 bytes.
    Bytes b{file};
    b.put32(0x00010000);
    b.put32(1);
    b.put32(14);
    b.putFloat(1.0f);
    b.put32(12);
    for (int i = 0; i < 12; i++) {
        const Vertex &v = squareVertices[i];
        b.put16((u16)v.x);
        b.put16((u16)v.y);
        b.put16(0);
        b.put16(0);
        b.put16(0);
        b.put16(0);
        // i / 3 is the triangle's number: 0 and 1 belong to the front square, 2 and 3 to the back
        // one, whose normal points the other way.
        b.put16(i / 3 < 2 ? 4096 : (u16)-4096);
        b.put16(0);
        b.put16((u16)v.u);
        b.put16((u16)v.v);
        for (int k = 0; k < 4; k++)
            b.put8(128);
    }
    b.put32(1);
    b.put32(1);
    b.putFloat(1.0f);
    b.put32(0);
    b.put32(1);
    for (u32 v : {0u, 1u, 1u, 1u})
        b.put32(v);
    b.put32((u32)packed);
    for (int i = 0; i < packed / 2; i++)
        b.put16(iconTexture[i]);
    return writeReplacing(path, file, b.at);
}

int iconWriteSys(const char *title, const char *iconFileName, const char *path)
{
    unsigned char file[ICON_SYS_SIZE] = {};
    std::memcpy(file, "PS2D", 5);
    Bytes b{file};
    b.at = 12;
    b.put32(64);
    // Seven rows of four floats take 112 bytes, 80 to 191, and end where the title begins.
    b.at = 80;
    const float lights[7][4] = {
        {0.5f, 0.5f, 0.5f, 0}, {0, 0.4f, -0.1f, 0}, {-0.5f, -0.5f, 0.5f, 0},  // directions
        {0.5f, 0.5f, 0.5f, 0}, {0.7f, 0.7f, 0.7f, 0}, {0.5f, 0.5f, 0.5f, 0},  // colours
        {1, 1, 1, 0},                                                      // ambient
    };
    for (int i = 0; i < 7; i++)
        for (float f : lights[i])
            b.putFloat(f);

    // Cutting first keeps the title in its field: 33 characters of two bytes and a terminator stay
    // below the 68 bytes between offsets 192 and 260.
    char cut[ICON_TITLE_MAX + 1];
    std::snprintf(cut, sizeof cut, "%s", title);
    strcpy_sjis((char *)file + 192, cut);
    // The same icon file name goes into three 64-byte fields, cut to 63 characters if longer.
    for (int at : {260, 324, 388})
        std::snprintf((char *)file + at, 64, "%s", iconFileName);
    return writeReplacing(path, file, ICON_SYS_SIZE);
}
