// The simulated Graphics Synthesizer as the rest of the console and the tests
// see it: the frame buffer, the display, resets.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GSGLOBAL;

namespace sim::gs {

// A picture: pixels 0xAABBGGRR (red in the low byte), rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t rgb(int x, int y) const { return at(x, y) & 0x00FFFFFFu; }
};

// The global state of the last gsKit_init_global_custom, or nullptr.
GSGLOBAL *global();
// The frame buffer as drawn so far (the queue not yet executed is not in it).
Image frame();
// The colour (0x00BBGGRR) of one frame-buffer pixel; 0 outside the frame.
uint32_t pixel(int x, int y);
// Raw VRAM (4 MB), for tests of the VRAM plan.
const uint8_t *vram();
// Number of primitives waiting in the one-shot queue.
size_t queuedPrimitives();

// Draws whatever draw() queues into a fresh frame of width x height filled
// with background, and returns it. The frame buffer, the pending queue and
// the kit state are left as they were.
Image renderApart(int width, int height, uint32_t background, const std::function<void()> &draw);

// Writes an image as an RGB PNG; false on failure.
bool writePng(const Image &img, const std::string &path);
// Reads a PNG (any colour type, 8 bits a channel after expansion); false on failure.
bool readPng(const std::string &path, Image &out);

// Whether gsKit_init_screen may open a window (when not headless).
void setWindowAllowed(bool on);

// Back to power-on: VRAM cleared, queue emptied, the global state dropped.
void reset();

}  // namespace sim::gs
