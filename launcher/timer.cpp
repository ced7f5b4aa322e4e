/*
 * Turns eeClockMs into a count from the first timerMs call; if the clock steps back, the last
 * value is repeated, so callers never see a decrease.
 */
#include "launcher/timer.h"

#include "ee/kernel.h"

namespace {
bool timerStarted = false;
uint64_t timerBase = 0;
uint64_t timerLast = 0;
}  // namespace

uint64_t timerMs()
{
    uint64_t now = eeClockMs();
    if (!timerStarted) {
        timerStarted = true;
        timerBase = now;
        timerLast = 0;
    }
    uint64_t t = now >= timerBase ? now - timerBase : 0;
    if (t < timerLast)
        t = timerLast;
    timerLast = t;
    return t;
}

void timerReset()
{
    timerStarted = false;
    timerBase = 0;
    timerLast = 0;
}
