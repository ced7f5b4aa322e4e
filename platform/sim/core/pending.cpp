// stand-in until console_state.cpp lands: weak, minimal versions of the
// console's shared state, so that programs link and run before it.
#include <map>
#include <mutex>
#include "core/run_state.h"

// Keeps the console's shared state in one object and reaches it through free functions. Other code
// registers handlers, module starts, save/load pairs and reset callbacks; later calls look these
// up and run them, and a handler that was not set is skipped. A strong definition elsewhere
// replaces a weak one at link time, function by function. Functions that share a field, such as
// pushKey and popKey, therefore have to be replaced together.
#define WEAK __attribute__((weak))

namespace sim {
namespace {
struct Pending {
    std::string dir = ".";
    PadPortState pads[2];
    std::vector<KeyEvent> keys;
    std::function<bool(const std::string &)> shot;
    std::function<void(const std::string &)> disc;
    std::function<void()> power, pump;
    std::function<void(const void *)> host;
    std::map<std::string, ModuleStart> builtins;
    std::vector<LoadedModule> loaded;
    std::vector<std::pair<std::string, std::pair<std::function<std::string()>,
                                                 std::function<void(const std::string &)>>>> carried;
    std::vector<std::function<void()>> resets;
};
// Built on the first call, so static initialisers in other files, such as the one that registers
// "usbd", can use it before main whatever order they run in.
Pending &pd()
{
    static Pending p;
    return p;
}
}  // namespace

WEAK const std::string &consoleDir() { return pd().dir; }
WEAK void setConsoleDir(const std::string &dir) { pd().dir = dir; }
WEAK std::string consolePath(const std::string &rel) { return pd().dir + "/" + rel; }
// The low bit picks the pad, so the index stays inside the array: port 2 gives pad 0, port 3 pad
// 1.
WEAK PadPortState &padPort(int port) { return pd().pads[port & 1]; }
WEAK void pushKey(const KeyEvent &ev) { pd().keys.push_back(ev); }
// Hands out the oldest key first; with none waiting, ev is left as it was.
WEAK bool popKey(KeyEvent &ev)
{
    if (pd().keys.empty()) return false;
    ev = pd().keys.front();
    pd().keys.erase(pd().keys.begin());
    return true;
}
WEAK void setShotHandler(std::function<bool(const std::string &)> fn) { pd().shot = std::move(fn); }
WEAK void setDiscHandler(std::function<void(const std::string &)> fn) { pd().disc = std::move(fn); }
WEAK void setPowerHandler(std::function<void()> fn) { pd().power = std::move(fn); }
WEAK void pressPowerButton()
{
    if (pd().power) pd().power();
}
WEAK void setHostEventHandler(std::function<void(const void *)> fn) { pd().host = std::move(fn); }
WEAK void dispatchHostEvent(const void *ev)
{
    if (pd().host) pd().host(ev);
}
WEAK void setEventPump(std::function<void()> fn) { pd().pump = std::move(fn); }
WEAK bool takeShot(const std::string &path) { return pd().shot ? pd().shot(path) : false; }
WEAK void changeDisc(const std::string &iso)
{
    if (pd().disc) pd().disc(iso);
}
WEAK void pumpEvents()
{
    if (pd().pump) pd().pump();
}
WEAK void registerBuiltinModule(const std::string &name, ModuleStart start) { pd().builtins[name] = std::move(start); }
WEAK const std::vector<LoadedModule> &loadedModules() { return pd().loaded; }
WEAK bool moduleLoaded(const std::string &name)
{
    for (auto &m : pd().loaded)
        if (m.name == name) return true;
    return false;
}
WEAK int startBuiltinModule(const std::string &name, int argLen, const char *args, const std::string &source)
{
    auto it = pd().builtins.find(name);
    if (it == pd().builtins.end()) return -1;
    // Recorded before the start function runs, so moduleLoaded already answers true inside it, and
    // a failing result does not remove the record. argLen sets the copied length, so zero bytes
    // within args are kept.
    pd().loaded.push_back({name, std::string(args ? args : "", args ? (size_t)argLen : 0), source});
    return it->second(argLen, args);
}
WEAK void registerCarriedState(const std::string &name, std::function<std::string()> save,
                               std::function<void(const std::string &)> load)
{
    pd().carried.push_back({name, {std::move(save), std::move(load)}});
}
WEAK std::vector<std::pair<std::string, std::string>> saveCarriedStates()
{
    std::vector<std::pair<std::string, std::string>> out;
    for (auto &[name, fns] : pd().carried) out.emplace_back(name, fns.first());
    return out;
}
WEAK void loadCarriedStates(const std::vector<std::pair<std::string, std::string>> &states)
{
    // The saved list sets the order of the loads. A saved name with no registered entry is passed
    // over, and an entry with no saved value is not called.
    for (auto &[name, value] : states)
        for (auto &[n, fns] : pd().carried)
            if (n == name) fns.second(value);
}
WEAK void onReset(std::function<void()> fn) { pd().resets.push_back(std::move(fn)); }
WEAK void resetConsole()
{
    // Runs in order of registration and keeps the list for the next reset. A callback must not
    // call onReset, since growing the vector would invalidate this loop.
    for (auto &f : pd().resets) f();
}

}  // namespace sim
