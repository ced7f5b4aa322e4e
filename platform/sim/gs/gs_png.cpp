// Frames as PNG files: the script's shot, and pictures read back by tests.
#include <png.h>

#include <cstdio>

#include "gs/gs_sim.h"

namespace sim::gs {

// Repacks each pixel as three bytes in R, G, B order and drops the alpha: 0x80112233 becomes 33 22
// 11. px must hold width x height entries, because the buffer is sized from the dimensions while
// the loop runs over px.
bool writePng(const Image &img, const std::string &path)
{
    if (img.width <= 0 || img.height <= 0)
        return false;
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    pi.width = png_uint_32(img.width);
    pi.height = png_uint_32(img.height);
    pi.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(size_t(img.width) * size_t(img.height) * 3);
    for (size_t i = 0; i < img.px.size(); i++) {
        rgb[3 * i] = uint8_t(img.px[i]);
        rgb[3 * i + 1] = uint8_t(img.px[i] >> 8);
        rgb[3 * i + 2] = uint8_t(img.px[i] >> 16);
    }
    return png_image_write_to_file(&pi, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool readPng(const std::string &path, Image &out)
{
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&pi, path.c_str()))
        return false;
    // Chosen between the two libpng calls, so that the size below and the decoded rows are both
    // four bytes a pixel whatever the file holds.
    pi.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(pi));
    if (!png_image_finish_read(&pi, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&pi);
        return false;
    }
    // out is touched only after decoding has succeeded; a failed read leaves it as it was.
    out.width = int(pi.width);
    out.height = int(pi.height);
    out.px.resize(size_t(out.width) * size_t(out.height));
    for (size_t i = 0; i < out.px.size(); i++)
        out.px[i] = uint32_t(rgba[4 * i]) | uint32_t(rgba[4 * i + 1]) << 8 |
                    uint32_t(rgba[4 * i + 2]) << 16 | uint32_t(rgba[4 * i + 3]) << 24;
    return true;
}

}  // namespace sim::gs
