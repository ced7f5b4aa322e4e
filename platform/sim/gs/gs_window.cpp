// The window that shows the frame: the mode's whole display raster with the
// frame at its display start plus the offset, scaled to fit, aspect kept.
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "core/console.h"
#include "gs/gs_state.h"
#include "core/run_state.h"

// The console program's own main, present only in the program the front end
// wraps: tests and tools never open a window.
extern "C" int __real_main(int argc, char **argv) __attribute__((weak));

namespace sim::gs {
namespace {

SDL_Window *window = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *texture = nullptr;
int texW = 0, texH = 0;
bool failed = false;
std::vector<uint32_t> raster;

void displaySize(const GSGLOBAL *g, int &w, int &h)
{
    w = g->Width + 2 * g->StartX;
    h = g->Height + 2 * g->StartY;
}

// Without a window and without a script nothing could drive the run or
// end it; with a script it runs to the script's end, unseen.
void noWindow()
{
    std::fprintf(stderr, "velmorant: no display (%s)\n", SDL_GetError());
    failed = true;
    if (!sim::scripted()) {
        std::fprintf(stderr, "velmorant: without a display, run with --headless --script FILE\n");
        sim::endRun(2);
    }
}

void pump()
{
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_QUIT) {
            sim::pressPowerButton();
            continue;
        }
        sim::dispatchHostEvent(&ev);
    }
}

}  // namespace

bool windowOpen() { return window != nullptr; }

void windowOpenFor(GSGLOBAL *g)
{
    if (window || failed || !__real_main)
        return;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        noWindow();
        return;
    }
    // SDL falls back to a driver that draws nowhere when no display is there.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!sim::driverShowsWindow(driver, SDL_GetHint(SDL_HINT_VIDEODRIVER))) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        SDL_SetError("only the unseen video driver \"%s\" started", driver ? driver : "");
        noWindow();
        return;
    }
    int w, h;
    displaySize(g, w, h);
    window = SDL_CreateWindow("Velmorant", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960,
                              720, SDL_WINDOW_RESIZABLE);
    if (window)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (window && !renderer)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!window || !renderer) {
        noWindow();
        windowClose();
        return;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    sim::setEventPump(pump);
    (void)w;
    (void)h;
}

void windowPresent(const GSGLOBAL *g)
{
    if (!window || !g)
        return;
    int w, h;
    displaySize(g, w, h);
    if (!texture || w != texW || h != texH) {
        if (texture)
            SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                    w, h);
        texW = w;
        texH = h;
        if (!texture)
            return;
    }
    // The picture on a TV: the frame shifted by the display offset, black around.
    raster.assign(size_t(w) * size_t(h), 0xFF000000u);
    Image f = frame();
    int ox = g->StartX + g->OffsetX, oy = g->StartY + g->OffsetY;
    for (int y = 0; y < f.height; y++) {
        int ty = y + oy;
        if (ty < 0 || ty >= h)
            continue;
        for (int x = 0; x < f.width; x++) {
            int tx = x + ox;
            if (tx >= 0 && tx < w)
                raster[size_t(ty) * size_t(w) + size_t(tx)] = f.at(x, y) | 0xFF000000u;
        }
    }
    SDL_UpdateTexture(texture, nullptr, raster.data(), w * 4);
    int ww, wh;
    SDL_GetRendererOutputSize(renderer, &ww, &wh);
    // A TV picture is 4:3 whatever its raster.
    SDL_Rect dst;
    if (ww * 3 > wh * 4) {
        dst.h = wh;
        dst.w = wh * 4 / 3;
    } else {
        dst.w = ww;
        dst.h = ww * 3 / 4;
    }
    dst.x = (ww - dst.w) / 2;
    dst.y = (wh - dst.h) / 2;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
    SDL_RenderPresent(renderer);
}

void windowClose()
{
    if (texture)
        SDL_DestroyTexture(texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window) {
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        sim::setEventPump(nullptr);
    }
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    texW = texH = 0;
}

}  // namespace sim::gs
