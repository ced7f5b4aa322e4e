// The console's shared state: folder, inputs, hooks, module registry and the
// state carried across a hand-over.
#include <deque>
#include <map>
#include <mutex>

#include "core/carried_state.h"
#include "core/console.h"
#include "core/console_reset.h"
#include "core/run_state.h"

namespace sim {

namespace {

// Holds the console-wide state that services share and lets them reach each other without direct
// links. Each store is a function-local static built on first use, so static initialisers
// elsewhere can register modules, carried states and resets before this unit's own have run.
// Services fill in hooks that the script, window and clock then call. Started modules are logged,
// and that log is replayed first at a hand-over so that later areas find their devices.
std::string &dirStore()
{
    static std::string dir;
    return dir;
}

// keyLock covers only the key queue; the pad ports are reached without it. Port 0 starts with a
// DualShock and port 1 with nothing.
struct Inputs {
    PadPortState ports[2];
    std::deque<KeyEvent> keys;
    std::mutex keyLock;  // the window may push from its own thread
    Inputs() { ports[0].kind = PAD_DUALSHOCK; }
};

Inputs &inputs()
{
    static Inputs in;
    return in;
}

struct Hooks {
    std::function<bool(const std::string &)> shot;
    std::function<void(const std::string &)> disc;
    std::function<void()> power;
    std::function<void(const void *)> hostEvent;
    std::function<void()> eventPump;
};

Hooks &hooks()
{
    static Hooks h;
    return h;
}

struct Modules {
    std::map<std::string, ModuleStart> builtins;
    std::vector<LoadedModule> loaded;
    std::recursive_mutex lock;  // a start function may start another module
};

Modules &modules()
{
    static Modules m;
    return m;
}

std::vector<CarriedState> &carried()
{
    static std::vector<CarriedState> list;
    return list;
}

std::vector<std::function<void()>> &resets()
{
    static std::vector<std::function<void()>> list;
    return list;
}

// The module list as "name\0args-length:args source\0" records, each field
// length-prefixed so that argument blocks with NULs survive.
void putField(std::string &out, const std::string &s)
{
    out += std::to_string(s.size());
    out += ':';
    out += s;
}

// Reads one field at pos: "3:abc" at 0 gives "abc" and moves pos to 5, and "0:" gives an empty
// string. On a missing colon, a non-digit or a length past the end it returns false and leaves pos
// and s as they were.
bool getField(const std::string &in, size_t &pos, std::string &s)
{
    size_t colon = in.find(':', pos);
    if (colon == std::string::npos) return false;
    size_t len = 0;
    for (size_t i = pos; i < colon; i++) {
        if (in[i] < '0' || in[i] > '9') return false;
        len = len * 10 + size_t(in[i] - '0');
    }
    if (colon + 1 + len > in.size()) return false;
    s = in.substr(colon + 1, len);
    pos = colon + 1 + len;
    return true;
}

// A module "cdrom" with no arguments from "image" is written as "5:cdrom0:5:image". There is no
// separator between records, because the lengths alone mark where each ends.
std::string saveModules()
{
    std::lock_guard<std::recursive_mutex> g(modules().lock);
    std::string out;
    for (const LoadedModule &m : modules().loaded) {
        putField(out, m.name);
        putField(out, m.args);
        putField(out, m.source);
    }
    return out;
}

// Starts each module again instead of only refilling the log, so its start function rebuilds
// whatever it sets up. Replay ends at the first malformed record; a name with no registered
// service is passed over, as the start result isn't looked at.
void loadModules(const std::string &in)
{
    size_t pos = 0;
    LoadedModule m;
    while (pos < in.size() && getField(in, pos, m.name) && getField(in, pos, m.args) &&
           getField(in, pos, m.source))
        startBuiltinModule(m.name, int(m.args.size()), m.args.data(), m.source);
}

// The module list is carried first of all (see carried_state.h).
const bool modulesCarried = [] {
    // Inserted at the front, not appended, because other areas' static initialisers may already
    // have added their pairs.
    carried().insert(carried().begin(), CarriedState{"iop.modules", saveModules, loadModules});
    return true;
}();

}  // namespace

// ---- the console folder ---------------------------------------------------

const std::string &consoleDir() { return dirStore(); }

void setConsoleDir(const std::string &dir)
{
    // Strips every trailing '/' but keeps a lone one: "/tmp/c//" becomes "/tmp/c", while "/" stays
    // the root.
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    dirStore() = d;
}

std::string consolePath(const std::string &rel)
{
    // With no folder set the path stays relative to the process's working directory.
    if (dirStore().empty()) return rel;
    return dirStore() + "/" + rel;
}

// ---- inputs -----------------------------------------------------------------

PadPortState &padPort(int port) { return inputs().ports[port == 1 ? 1 : 0]; }

void pushKey(const KeyEvent &ev)
{
    std::lock_guard<std::mutex> g(inputs().keyLock);
    inputs().keys.push_back(ev);
}

size_t keysQueued()
{
    std::lock_guard<std::mutex> g(inputs().keyLock);
    return inputs().keys.size();
}

bool popKey(KeyEvent &ev)
{
    std::lock_guard<std::mutex> g(inputs().keyLock);
    // An empty queue leaves ev untouched.
    if (inputs().keys.empty()) return false;
    ev = inputs().keys.front();
    inputs().keys.pop_front();
    return true;
}

// ---- hooks ------------------------------------------------------------------

void setShotHandler(std::function<bool(const std::string &)> fn) { hooks().shot = std::move(fn); }
// Setting a hook replaces the earlier one, and an empty function switches it off.
void setDiscHandler(std::function<void(const std::string &)> fn) { hooks().disc = std::move(fn); }
void setPowerHandler(std::function<void()> fn) { hooks().power = std::move(fn); }
void setHostEventHandler(std::function<void(const void *)> fn) { hooks().hostEvent = std::move(fn); }
void setEventPump(std::function<void()> fn) { hooks().eventPump = std::move(fn); }

void pressPowerButton()
{
    if (hooks().power) hooks().power();
}

void dispatchHostEvent(const void *sdlEvent)
{
    if (hooks().hostEvent) hooks().hostEvent(sdlEvent);
}

bool takeShot(const std::string &pngPath) { return hooks().shot ? hooks().shot(pngPath) : false; }

void changeDisc(const std::string &isoPath)
{
    if (hooks().disc) hooks().disc(isoPath);
}

void pumpEvents()
{
    if (hooks().eventPump) hooks().eventPump();
}

// ---- modules ----------------------------------------------------------------

void registerBuiltinModule(const std::string &name, ModuleStart start)
{
    std::lock_guard<std::recursive_mutex> g(modules().lock);
    // Registering a name again replaces its start function.
    modules().builtins[name] = std::move(start);
}

// Refers to the live list, which grows as modules start and empties on a reset.
const std::vector<LoadedModule> &loadedModules() { return modules().loaded; }

bool moduleLoaded(const std::string &name)
{
    std::lock_guard<std::recursive_mutex> g(modules().lock);
    for (const LoadedModule &m : modules().loaded)
        if (m.name == name) return true;
    return false;
}

// The start runs without the lock: it may start threads that ask the registry.
int startBuiltinModule(const std::string &name, int argLen, const char *args, const std::string &source)
{
    ModuleStart start;
    LoadedModule m;
    {
        std::lock_guard<std::recursive_mutex> g(modules().lock);
        auto it = modules().builtins.find(name);
        // An unknown name returns before anything is logged.
        if (it == modules().builtins.end()) return -1;
        m.name = name;
        // A null pointer or a length of zero or less gives an empty block. The explicit length
        // keeps NULs inside the arguments.
        if (args && argLen > 0) m.args.assign(args, size_t(argLen));
        m.source = source;
        // Logged before the start runs, so moduleLoaded is already true during it, a module
        // started from within it comes later in the list, and a failed start stays listed.
        modules().loaded.push_back(m);
        start = it->second;
    }
    // Passes the local copy's arguments, which stay valid if a nested start makes the log
    // reallocate. A service registered with an empty function counts as started, with result 0.
    return start ? start(int(m.args.size()), m.args.data()) : 0;
}

// ---- carried state and resets -------------------------------------------------

void registerCarriedState(const std::string &name, std::function<std::string()> save,
                          std::function<void(const std::string &)> load)
{
    // Registration order becomes the save and load order. Names should be unique, since loading
    // finds values by name.
    carried().push_back(CarriedState{name, std::move(save), std::move(load)});
}

const std::vector<CarriedState> &carriedStates()
{
    (void)modulesCarried;
    return carried();
}

std::vector<std::pair<std::string, std::string>> saveCarriedStates()
{
    std::vector<std::pair<std::string, std::string>> out;
    // A pair without a save function still gets an entry, with an empty value.
    for (const CarriedState &c : carriedStates()) out.emplace_back(c.name, c.save ? c.save() : std::string());
    return out;
}

// In registration order (modules first), whatever order the saved list has.
void loadCarriedStates(const std::vector<std::pair<std::string, std::string>> &states)
{
    // An area with no saved entry keeps its current state, and a saved name that nobody registered
    // is ignored. If a name was saved twice, the first value is used.
    for (const CarriedState &c : carriedStates()) {
        if (!c.load) continue;
        for (const auto &[name, value] : states) {
            if (name == c.name) {
                c.load(value);
                break;
            }
        }
    }
}

// Clears only the log; the registered services remain and can be started again.
void resetLoadedModules()
{
    std::lock_guard<std::recursive_mutex> g(modules().lock);
    modules().loaded.clear();
}

void onReset(std::function<void()> fn) { resets().push_back(std::move(fn)); }

// Modules, keys and pads go first, then the core units, then the registered resets. Hooks,
// built-in services, carried-state pairs and the console folder are kept, as they are set up
// outside the reset.
void resetConsole()
{
    {
        std::lock_guard<std::recursive_mutex> g(modules().lock);
        modules().loaded.clear();
    }
    {
        std::lock_guard<std::mutex> g(inputs().keyLock);
        inputs().keys.clear();
    }
    inputs().ports[0] = PadPortState{};
    // A default PadPortState has no pad, so port 0 gets its DualShock back explicitly.
    inputs().ports[0].kind = PAD_DUALSHOCK;
    inputs().ports[1] = PadPortState{};
    resetMcClient();
    resetMemoryCards();
    resetDeviceTable();
    // These run in registration order, after the device table has been reset, so what they
    // register there isn't wiped.
    for (auto &fn : resets()) fn();
}

}  // namespace sim
