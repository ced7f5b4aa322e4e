// The USB host driver's stand-in: the keyboard and mass-storage drivers sit
// on it; here it has nothing of its own to switch on.
#include "core/console.h"

namespace {
const bool registered = [] {
    sim::registerBuiltinModule("usbd", [](int, const char *) { return 0; });
    return true;
}();
}  // namespace
