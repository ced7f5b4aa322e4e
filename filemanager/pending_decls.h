// Older name for the drawing and text interfaces; include those instead.
#pragma once
#include "launcher/draw.h"
#include "launcher/text.h"
