// The simulated console's shared state: the console folder, the clock, the
// script's inputs and the hooks by which one service reaches another. Only
// code inside platform/sim includes this.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

// ---- the console folder and the run -----------------------------------
// The console folder ("DIR" of --console), without a trailing '/'.
const std::string &consoleDir();
void setConsoleDir(const std::string &dir);
// Host path of a file in the console folder ("hdd0.img" -> DIR/hdd0.img).
std::string consolePath(const std::string &rel);
// True when no window is shown.
bool headless();
// True when a script drives the run (the clock is then virtual).
bool scripted();
// Appends one hand-over record (a JSON object, no line end) to
// DIR/handover.log and standard output.
void recordHandover(const std::string &json);

// ---- the clock ------------------------------------------------------------
// Console time in milliseconds since power-on. With a script it is virtual:
// it moves only by vsyncs (and, so that busy waits end, by one vsync after a
// long run of reads with none).
uint64_t nowMs();
// Length of a vsync in ms for the current video mode (1000/60 or 1000/50).
double vsyncMs();
void setPalTiming(bool pal);
// One vertical blank: advances the virtual clock, runs the script lines that
// are due, pumps the window's events. Called by the GS flip.
void vsync();

// ---- inputs the script and the window set ------------------------------
enum PadKind { PAD_NONE = 0, PAD_DIGITAL = 1, PAD_DUALSHOCK = 2 };
struct PadPortState {
    int kind = PAD_NONE;
    uint32_t buttons = 0;  // pressed buttons, PadButton bits (active high)
    uint8_t lx = 128, ly = 128, rx = 128, ry = 128;
};
// Port 0 or 1 (script "port 1" is index 0).
PadPortState &padPort(int port);

// USB keyboard events from the script's type/key lines or the window.
// ascii != 0: a typed character; else special: the driver's special-key code.
struct KeyEvent {
    uint8_t ascii = 0;
    uint8_t special = 0;
};
void pushKey(const KeyEvent &ev);
bool popKey(KeyEvent &ev);
// Keys pushed and not yet taken by the keyboard driver.
size_t keysQueued();

// ---- hooks between services ---------------------------------------------
// The GS writes the current frame as a PNG file (script "shot").
void setShotHandler(std::function<bool(const std::string &pngPath)> fn);
// The disc drive takes an ISO path, or "" for an open tray (script "disc").
void setDiscHandler(std::function<void(const std::string &isoPath)> fn);
// The power-off library presses the power button (script "power", window close).
void setPowerHandler(std::function<void()> fn);
void pressPowerButton();
// The window passes host input events (SDL_Event*) to the pad and keyboard.
void setHostEventHandler(std::function<void(const void *sdlEvent)> fn);
void dispatchHostEvent(const void *sdlEvent);
// The window pumps host events; called from vsync().
void setEventPump(std::function<void()> fn);
// Callers of the hooks; each does nothing while its hook is not set.
// takeShot is false when no frame was written.
bool takeShot(const std::string &pngPath);
void changeDisc(const std::string &isoPath);
void pumpEvents();

// ---- IOP modules ----------------------------------------------------------
// The platform's modules are carried as stand-in images: the bytes "SIMMOD:",
// the name of a built-in service, and a NUL. Starting one runs the service's
// start function, registered under that name by the area of the console that
// implements it (from a static initialiser; the registry is built on first
// use). The function gets the module's argument block and returns the
// module's own start result (0 for success).
using ModuleStart = std::function<int(int argLen, const char *args)>;
void registerBuiltinModule(const std::string &name, ModuleStart start);
// Every module started this run, in order, for tests and the hand-over.
struct LoadedModule {
    std::string name;    // service name, or the module file's path
    std::string args;    // the argument block, byte for byte
    std::string source;  // "image", or the device path it was loaded from
};
const std::vector<LoadedModule> &loadedModules();
bool moduleLoaded(const std::string &name);
// Runs the start function registered under name and logs the module.
// Returns the module's start result, or -1 when no service has that name.
int startBuiltinModule(const std::string &name, int argLen, const char *args,
                       const std::string &source);

// ---- IOP reset ------------------------------------------------------------
// Runs at every accepted SifIopReset: each area puts its part of the IOP
// (modules started, devices other than the boot ROM's) back to boot state.
void onIopReset(std::function<void()> fn);

// ---- state carried across a hand-over ------------------------------------
// When ExecPS2 starts another host program, each area's state (modules
// loaded, mounts, devices present, clock, script position) goes with it:
// save returns an opaque string, load takes it back in the new program.
void registerCarriedState(const std::string &name, std::function<std::string()> save,
                          std::function<void(const std::string &)> load);

// A unit's reset, run by resetConsole().
void onReset(std::function<void()> fn);

// Resets the whole console to power-on state (tests).
void resetConsole();

}  // namespace sim
