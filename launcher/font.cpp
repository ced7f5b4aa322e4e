// Font files: Windows 2.0 raster fonts of 8 x 16 cells.
#include "launcher/font.h"

#include <cstring>

#include "launcher/device_io.h"
#include "resources/font_builtin.h"

unsigned char currentFont[256 * GLYPH_BYTES];

namespace {

// The file layout loadFont takes: a 118-byte header and a character table of
// 4-byte entries (width, offset of the bitmap), then 16 bytes a character.
// With the 225 entries of characters 32 to 255 and the sentinel the glyphs
// start at 1018; a writer that adds an entry moves them, and the table says
// where.
constexpr int FONT_FILE_LIMIT = 4701;
constexpr int GLYPH_DATA_OFFSET = 1018;
constexpr int GLYPH_DATA_BYTES = 224 * GLYPH_BYTES;
constexpr int HEADER_BYTES = 122;

unsigned le16(const unsigned char *p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

bool headerAccepted(const unsigned char *h)
{
    return h[0] == 0x00 && h[1] == 0x02      // version 2.00
           && h[70] == 0x60 && h[72] == h[70] // 96 dpi both ways
           && h[83] == 0x90                   // weight 400
           && le16(h + 86) == 8 && le16(h + 88) == 16  // cells of 8 x 16
           && h[95] == 32 && h[96] == 255;    // characters 32 to 255
}

int useBuiltin()
{
    std::memcpy(currentFont, builtinFont, sizeof currentFont);
    return 0;
}

// Glyph numbers from a ready-made table so that loadFont never runs before the
// built-in glyphs are there.
struct BuiltinAtStart {
    BuiltinAtStart() { std::memcpy(currentFont, builtinFont, sizeof currentFont); }
} builtinAtStart;

}  // namespace

int loadFont(const char *path)
{
    if (!path || !path[0])
        return useBuiltin();
    char resolved[1025];
    if (resolveDevicePath(path, resolved) < 0)
        return useBuiltin();
    int fd = devOpen(resolved, 0);
    if (fd < 0)
        return useBuiltin();
    int size = devLseek(fd, 0, 2);
    unsigned char header[HEADER_BYTES] = {};
    bool ok = size < FONT_FILE_LIMIT && devLseek(fd, 0, 0) == 0 &&
              devRead(fd, header, HEADER_BYTES) == HEADER_BYTES && headerAccepted(header);
    int dataAt = GLYPH_DATA_OFFSET;
    unsigned firstBitmap = le16(header + 120);
    if (firstBitmap > unsigned(GLYPH_DATA_OFFSET) && int(firstBitmap) + GLYPH_DATA_BYTES <= size)
        dataAt = int(firstBitmap);
    // A file too short to hold every glyph is refused like a large one.
    if (!ok || size < dataAt + GLYPH_DATA_BYTES) {
        devClose(fd);
        return useBuiltin();
    }
    std::memset(currentFont, 0, 32 * GLYPH_BYTES);
    if (devLseek(fd, dataAt, 0) == dataAt)
        devRead(fd, currentFont + 32 * GLYPH_BYTES, GLYPH_DATA_BYTES);
    devClose(fd);
    return 1;
}

void resetFont() { useBuiltin(); }
