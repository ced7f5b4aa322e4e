// IOP CD/DVD driver, as modules call it: the console's clock
// (sceCdReadClock and its BCD record, the same as the EE client's).
#pragma once
#include "ee/libcdvd.h"
