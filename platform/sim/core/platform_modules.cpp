// Platform modules whose work the console does without them: starting one
// only marks it loaded. The USB driver must be there for the mass-storage
// and keyboard drivers the system loads after it.
#include "core/console.h"

namespace {

const bool registered = [] {
    for (const char *name : {"IOX/File_Manager", "IOX/File_Manager_Rpc", "AllowDVDV", "usbd"})
        sim::registerBuiltinModule(name, [](int, const char *) { return 0; });
    return true;
}();

}  // namespace
