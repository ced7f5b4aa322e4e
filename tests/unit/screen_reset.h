// The units every screen test starts from, as a fresh start-up leaves them,
// on a headless console with a virtual clock.
#pragma once
#include "core/run_state.h"
#include "gs/gs_sim.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/input.h"
#include "launcher/startup.h"
#include "launcher/timer.h"

inline void resetScreenUnits()
{
    sim::gs::reset();
    sim::gs::setWindowAllowed(false);
    sim::setVirtualClock(true);
    resetStartupState();
    resetDraw();
    resetFont();
    timerReset();
    resetInput();
}
