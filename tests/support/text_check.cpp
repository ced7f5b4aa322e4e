/*
 * A text is checked by drawing it a second time, in white, into an image as large as the one under
 * test, then comparing which pixels are set. Drawing and measuring choose between the two printers
 * by the same option, so the compared cells match the reference. The check of the live frame takes
 * the current frame buffer and goes through the same comparison as any other image.
 */
#include "text_check.h"

#include <algorithm>
#include <sstream>

#include "ee/gsKit.h"
#include "launcher/draw.h"
#include "launcher/text.h"

namespace textcheck {
namespace {

void drawText(const std::string &text, int x, int y, uint64_t colour, const TextOptions &opt)
{
    if (opt.sjis)
        printSjisText(text.c_str(), x, y, colour, 1);
    else
        printText(text.c_str(), x, y, colour, 1, opt.space);
}

// Passes 0 where drawText passes 1 as the fifth argument, and uses the return value. Since x goes
// in, textAt treats the result as an absolute right edge, not a width.
int measure(const std::string &text, int x, const TextOptions &opt)
{
    return opt.sjis ? printSjisText(text.c_str(), x, 0, 0, 0)
                    : printText(text.c_str(), x, 0, 0, 0, opt.space);
}

}  // namespace

Image currentFrame() { return sim::gs::frame(); }

Image loadPng(const std::string &path)
{
    Image img;
    sim::gs::readPng(path, img);
    return img;
}

Image renderText(const std::string &text, int x, int y, int width, int height,
                 const TextOptions &opt)
{
    if (!gsGlobal)
        gsGlobal = sim::gs::global() ? sim::gs::global() : gsKit_init_global_custom(0x100000, 0x40000);
    // The reference drawing must not count towards the program's own frame, so the counter is put
    // back afterwards.
    int kept = drawnThisFrame;
    Image out = sim::gs::renderApart(width, height, 0, [&] { drawText(text, x, y, 0xFFFFFF, opt); });
    drawnThisFrame = kept;
    return out;
}

::testing::AssertionResult textAt(const Image &img, int x, int y, const std::string &text,
                                  const TextOptions &opt)
{
    if (img.width <= 0 || img.height <= 0)
        return ::testing::AssertionFailure() << "no picture to look at";
    Image want = renderText(text, x, y, img.width, img.height, opt);
    int x0 = std::max(x, 0), x1 = std::min(measure(text, x, opt), img.width);
    // The compared rows start one above y (two for the sjis printer) and end at y + 14, cut to the
    // picture.
    int y0 = std::max(y - (opt.sjis ? 2 : 1), 0), y1 = std::min(y + 15, img.height);
    // With -1, the first pixel the reference sets decides the colour; all the others must then
    // match it.
    int64_t colour = opt.colour;
    for (int yy = y0; yy < y1 && colour < 0; yy++)
        for (int xx = x0; xx < x1 && colour < 0; xx++)
            if (want.rgb(xx, yy))
                colour = img.rgb(xx, yy);
    if (colour < 0)
        return ::testing::AssertionFailure() << "\"" << text << "\" sets no pixel at (" << x << ", "
                                             << y << ")";
    // Counts both kinds of error: a text pixel lacking the colour, and a background pixel that has
    // it.
    int wrong = 0;
    for (int yy = y0; yy < y1; yy++)
        for (int xx = x0; xx < x1; xx++)
            if ((want.rgb(xx, yy) != 0) != (img.rgb(xx, yy) == uint32_t(colour)))
                wrong++;
    if (wrong == 0)
        return ::testing::AssertionSuccess();
    std::ostringstream msg;
    msg << wrong << " pixels differ from \"" << text << "\" at (" << x << ", " << y
        << ") in colour 0x" << std::hex << colour << std::dec << "\nwanted | found\n";
    // The dump stops after 96 columns so that both halves fit side by side.
    int shown = std::min(x1, x0 + 96);
    for (int yy = y0; yy < y1; yy++) {
        for (int xx = x0; xx < shown; xx++)
            msg << (want.rgb(xx, yy) ? '#' : '.');
        msg << " | ";
        for (int xx = x0; xx < shown; xx++)
            msg << (img.rgb(xx, yy) == uint32_t(colour) ? '#' : '.');
        msg << "\n";
    }
    return ::testing::AssertionFailure() << msg.str();
}

::testing::AssertionResult textOnScreen(int x, int y, const std::string &text,
                                        const TextOptions &opt)
{
    return textAt(currentFrame(), x, y, text, opt);
}

}  // namespace textcheck
