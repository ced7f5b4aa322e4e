// JPEG files for tests, made by an encoder of its own (cjpeg) from pictures
// drawn in code, so the decoder is checked against what it did not write.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "scratch_dir.h"

namespace jpegfiles {

struct Rgb {
    uint8_t r, g, b;
};
using Pattern = std::function<Rgb(int x, int y)>;

// Four quarters: red, green, blue, white (left to right, top to bottom).
inline Rgb quarters(int x, int y, int w, int h)
{
    bool right = x >= w / 2, bottom = y >= h / 2;
    if (!bottom)
        return right ? Rgb{0, 200, 0} : Rgb{220, 0, 0};
    return right ? Rgb{250, 250, 250} : Rgb{0, 0, 210};
}

// The picture encoded by cjpeg with options (for example "-grayscale",
// "-progressive"); "" when the encoder failed.
inline std::string encode(int w, int h, const Pattern &px, const std::string &options = "")
{
    testsupport::ScratchDir tmp("vel-jpeg-");
    if (tmp.path().empty())
        return "";
    const std::string ppm = tmp.path() + "/in.ppm", jpg = tmp.path() + "/out.jpg";
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        std::string row(size_t(w) * 3, '\0');
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                Rgb c = px(x, y);
                row[3 * x] = char(c.r), row[3 * x + 1] = char(c.g), row[3 * x + 2] = char(c.b);
            }
            out.write(row.data(), std::streamsize(row.size()));
        }
    }
    std::string cmd = "cjpeg -quality 100 " + options + " -outfile '" + jpg + "' '" + ppm + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return "";
    std::ifstream in(jpg, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string encodeQuarters(int w, int h, const std::string &options = "")
{
    return encode(w, h, [w, h](int x, int y) { return quarters(x, y, w, h); }, options);
}

// Offset of the frame header's height field (SOF0 to SOF2), or npos.
inline size_t frameSizeOffset(const std::string &jpg)
{
    for (size_t i = 2; i + 9 < jpg.size(); i++)
        if ((uint8_t)jpg[i] == 0xFF && (uint8_t)jpg[i + 1] >= 0xC0 && (uint8_t)jpg[i + 1] <= 0xC2)
            return i + 5;
    return std::string::npos;
}

// The same file claiming another size in its frame header.
inline std::string withClaimedSize(std::string jpg, int w, int h)
{
    size_t at = frameSizeOffset(jpg);
    if (at == std::string::npos)
        return "";
    jpg[at] = char(h >> 8), jpg[at + 1] = char(h);
    jpg[at + 2] = char(w >> 8), jpg[at + 3] = char(w);
    return jpg;
}

}  // namespace jpegfiles
