// The pass every configuration screen runs: wait for pad port 0, poll, let
// the screen act on a new press, redraw in the pass that changed something
// and the one after (the first pass counts as changed), flip.
#pragma once
#include "launcher/draw.h"
#include "launcher/input.h"

// act(pressed) returns false to leave the screen; draw() draws one frame.
template <class Act, class Draw>
void runScreenLoop(Act act, Draw draw)
{
    bool changedLast = false, changed = true;
    for (;;) {
        awaitPadStable(0, 0);
        if (pollInput() && padPressed) {
            if (!act(u32(padPressed)))
                return;
            changed = true;
        }
        if (changed || changedLast)
            draw();
        changedLast = changed;
        changed = false;
        flipScreen();
    }
}
