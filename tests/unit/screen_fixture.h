// A console with the screen set up as start-up leaves it: default settings,
// an NTSC console, the built-in font, a virtual clock.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/run_state.h"
#include "ee/libkbd.h"
#include "gs/gs_sim.h"
#include "input/input_sim.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/settings.h"
#include "launcher/skin.h"
#include "launcher/startup.h"
#include "launcher/text.h"
#include "launcher/timer.h"
#include "resources/font_builtin.h"

struct ScreenTest : ::testing::Test {
    void SetUp() override
    {
        sim::gs::reset();
        sim::gs::setWindowAllowed(false);
        sim::setVirtualClock(true);
        resetStartupState();
        resetDraw();
        resetFont();
        timerReset();
        initConfig();
        romTvMode = 1;
        backgroundSkinLoaded = 0;
        backgroundSkin = GSTEXTURE{};
        elisaFont = nullptr;
        initScreen();
    }
    void TearDown() override { elisaFont = nullptr; }

    // Executes what was queued, as the flip does, without a vsync.
    static void show() { gsKit_queue_exec(gsGlobal); }
    static uint32_t colourOf(int slot) { return uint32_t(settings->GUI_Col[slot]) & 0xFFFFFF; }
};

// Starts the input script at path from console time 0, with no button
// held and no key waiting from the run before; shots go to shotsDir.
inline ::testing::AssertionResult startScriptFromZero(const std::string &path, const std::string &shotsDir)
{
    sim::stopScript();
    sim::padPort(0).buttons = 0;
    sim::padPort(1).buttons = 0;
    for (char c; PS2KbdRead(&c);) {
    }
    sim::setClockTicks(0);
    timerReset();
    lastFlipTime = 0;  // the flip pacing counts from the last run's clock
    std::string err;
    if (sim::startScript(path, shotsDir, err) != 0)
        return ::testing::AssertionFailure() << "script " << path << ": " << err;
    return ::testing::AssertionSuccess();
}

// Sets the pixels of glyph data (16 rows, bit 7 leftmost) at (x, y) in img, as
// the font defines them: pixel row r lands on y + r - 1.
inline void referenceGlyph(sim::gs::Image &img, const unsigned char *bits, int x, int y,
                           uint32_t colour = 0xFFFFFF)
{
    for (int r = 0; r < 16; r++)
        for (int k = 0; k < 8; k++)
            if ((bits[r] & (0x80 >> k)) && x + k >= 0 && x + k < img.width && y + r - 1 >= 0 &&
                y + r - 1 < img.height)
                img.px[size_t(y + r - 1) * size_t(img.width) + size_t(x + k)] = colour;
}

// Count of pixels that differ between two pictures' colours.
inline int differingPixels(const sim::gs::Image &a, const sim::gs::Image &b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int n = 0;
    for (size_t i = 0; i < a.px.size(); i++)
        n += (a.px[i] & 0xFFFFFF) != (b.px[i] & 0xFFFFFF);
    return n;
}
