// Frames per second of a full screen of text (28 rows of 78 characters)
// through printText and the renderer. Not a test: run by hand.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/run_state.h"
#include "gs/gs_sim.h"
#include "launcher/draw.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/text.h"

// Builds the rows once, then times the same frame in two loops: first drawn and executed directly
// through the queue, then presented with flipScreen. Only the first average decides the exit
// status, 0 when it is below 2 ms. The screen must be initialised before either loop draws.
int main(int argc, char **argv)
{
    int frames = argc > 1 ? std::atoi(argv[1]) : 500;
    sim::gs::setWindowAllowed(false);
    sim::setVirtualClock(true);
    initConfig();
    romTvMode = 1;
    initScreen();
    std::string rows[28];
    // The characters run through the 94 printable ASCII codes from 33 to 126 and continue across
    // rows: row 1, column 16 is index 94, which wraps to '!' again.
    for (int r = 0; r < 28; r++)
        for (int c = 0; c < 78; c++)
            rows[r] += char(33 + (r * 78 + c) % 94);

    auto frame = [&] {
        clearScreen(settings->GUI_Col[COL_BACKGR]);
        for (int r = 0; r < 28; r++)
            printText(rows[r].c_str(), 16, 16 * r + 1, settings->GUI_Col[COL_NORMAL], 1);
    };
    using clock = std::chrono::steady_clock;
    size_t prims = 0;
    auto t0 = clock::now();
    for (int i = 0; i < frames; i++) {
        frame();
        // The count is read between drawing and execution, while the frame's primitives are still
        // queued.
        prims = sim::gs::queuedPrimitives();
        gsKit_queue_exec(gsGlobal);
    }
    double drawMs = std::chrono::duration<double, std::milli>(clock::now() - t0).count() / frames;

    t0 = clock::now();
    for (int i = 0; i < frames; i++) {
        frame();
        // Here flipScreen takes the place of the direct queue execution, so this average includes
        // its additional work.
        flipScreen();
    }
    double flipMs = std::chrono::duration<double, std::milli>(clock::now() - t0).count() / frames;

    std::printf("full screen of text: %zu sprites a frame\n", prims);
    std::printf("printText + renderer: %.3f ms a frame, %.0f frames/s (goal: under 2 ms)\n", drawMs,
                1000.0 / drawMs);
    std::printf("with flipScreen (virtual clock): %.3f ms a frame\n", flipMs);
    return drawMs < 2.0 ? 0 : 1;
}
