// Frame checks for tests: read the frame buffer or a PNG written by a shot,
// and check that a text stands at a place by drawing it with the system's own
// font and comparing those pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gs/gs_sim.h"

namespace textcheck {

using Image = sim::gs::Image;

struct TextOptions {
    int space = 0;            // printText's space argument
    bool sjis = false;        // print with printSjisText in place of printText
    int64_t colour = -1;      // 0x00BBGGRR the text must have; -1: whatever it has
};

// The frame buffer now (drawing still queued is not in it: flip or run
// gsKit_queue_exec first).
Image currentFrame();
// A PNG file, as written by the script's shot line.
Image loadPng(const std::string &path);

// The text as the system prints it at (x, y), white on black, in a frame of
// the given size.
Image renderText(const std::string &text, int x, int y, int width, int height,
                 const TextOptions &opt = {});

// Passes when the cells of text at (x, y) in img show exactly the text's
// pixels: where the system's font sets a pixel the frame has the text's
// colour, everywhere else in those cells it has another.
::testing::AssertionResult textAt(const Image &img, int x, int y, const std::string &text,
                                  const TextOptions &opt = {});
// The same on the current frame buffer.
::testing::AssertionResult textOnScreen(int x, int y, const std::string &text,
                                        const TextOptions &opt = {});

}  // namespace textcheck
