// A configuration screen driven by pad presses on a console with the screen
// up, and a look at which row its cursor stands on.
#pragma once
#include <functional>
#include <vector>

#include "browser_fixture.h"
#include "launcher/draw.h"
#include "text_check.h"

class ConfigScreenTest : public BrowserScreen {
protected:
    // Runs screen on the steps and a TRIANGLE after them; the number of the
    // step in which it was left (past the steps when it did not leave).
    size_t runScreen(const std::function<void()> &screen, std::vector<u32> steps)
    {
        steps.push_back(PAD_TRIANGLE);
        // Past the steps, CROSS and TRIANGLE by turns leave every browser
        // and screen, so a test that goes wrong ends.
        feeder = PadFeeder{std::move(steps)};
        sim::setEventPump([this] {
            size_t step = feeder.frame / 4;
            if (step >= feeder.steps.size() && feeder.frame % 4 == 0)
                feeder.steps.push_back(step % 2 ? PAD_TRIANGLE : PAD_CROSS);
            feeder();
        });
        screen();
        sim::setEventPump(nullptr);
        return feeder.frame ? (feeder.frame - 1) / 4 : 0;
    }
    // The one of the rows at ys whose 8-pixel cell at x holds ink in the
    // frame now: -1 when none does, -2 when more than one.
    static int inkedRow(int x, const std::vector<int> &ys)
    {
        textcheck::Image img = textcheck::currentFrame();
        const uint32_t back = uint32_t(guiColour(COL_BACKGR)) & 0xFFFFFF;
        int found = -1;
        for (size_t i = 0; i < ys.size(); i++) {
            bool ink = false;
            for (int y = ys[i]; y < ys[i] + 14 && !ink; y++)
                for (int dx = 0; dx < 8 && !ink; dx++)
                    ink = img.rgb(x + dx, y) != back;
            if (ink)
                found = found == -1 ? int(i) : -2;
        }
        return found;
    }
};
