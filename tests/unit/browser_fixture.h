// A console with the screen and pads up, on which a test drives the file
// browser with pad presses, one per step.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/run_state.h"
#include "filemanager/file_browser.h"
#include "filemanager/folder_listing.h"
#include "gs/gs_sim.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/mount_table.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/text.h"
#include "launcher/timer.h"
#include "screen_reset.h"
#include "sim_console_fixture.h"

inline const std::string kElf = [] {
    std::string h(64, '\0');
    std::memcpy(&h[0], "\x7f" "ELF", 4);
    h[4] = 1;
    h[5] = 1;
    h[16] = 2;
    return h;
}();

// Presses one button word per step: released for two vsyncs, held for two.
// When the steps run out it keeps pressing SELECT and CROSS, which leave
// every mode, so a test that goes wrong ends instead of hanging.
struct PadFeeder {
    std::vector<u32> steps;
    size_t frame = 0;
    void operator()()
    {
        size_t step = frame / 4, phase = frame % 4;
        frame++;
        u32 word = step < steps.size() ? steps[step] : (step % 2 ? PAD_CROSS : PAD_SELECT);
        sim::padPort(0).buttons = phase < 2 ? 0 : word;
    }
};

class BrowserScreen : public ConsoleFolder {
protected:
    PadFeeder feeder;
    char out[1025];

    void SetUp() override
    {
        ConsoleFolder::SetUp();
        resetScreenUnits();
        resetFolderListing();
        resetFileBrowser();
        resetMountTable();
        lngSetDefaults();
        initConfig();
        romTvMode = 1;
        initScreen();
        sim::padPort(0).kind = sim::PAD_DUALSHOCK;
        initPads();
        ASSERT_GE(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
        mkdirs("mass0");
        std::strcpy(out, "untouched");
    }
    void TearDown() override
    {
        sim::setEventPump(nullptr);
        std::free(elisaFont);
        elisaFont = nullptr;
        ConsoleFolder::TearDown();
    }
    int run(BrowseMode mode, std::vector<u32> steps)
    {
        feeder = PadFeeder{std::move(steps)};
        sim::setEventPump([this] { feeder(); });
        int r = fileBrowser(out, mode);
        sim::setEventPump(nullptr);
        return r;
    }
    static std::vector<u32> repeat(u32 button, int n) { return std::vector<u32>(n, button); }
    static std::vector<u32> cat(std::vector<std::vector<u32>> parts)
    {
        std::vector<u32> all;
        for (auto &p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    }
    static uint32_t rgb(int slot) { return uint32_t(settings->GUI_Col[slot - 1]) & 0xFFFFFF; }
    // Row r of the list (16-pixel rows).
    static int rowY(int r) { return menuStartY + 16 * r; }
};

