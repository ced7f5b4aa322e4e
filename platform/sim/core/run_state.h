// The run: front-end options, the clock, the script and the end of the run.
// Internal to the console.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "core/console.h"

namespace sim {

// ---- front end ----------------------------------------------------------
struct FrontEndOptions {
    std::string consoleDir;  // --console, else $VELMORANT_CONSOLE, else ""
    bool headless = false;
    std::string scriptPath;
    std::string shotsDir;    // --shots
    bool argsGiven = false;  // "--" seen
    std::vector<std::string> args;
};
// Parses the host command line (argv[0] is the host program). 0 on success,
// else -1 with a message in err.
int parseFrontEnd(int argc, char **argv, FrontEndOptions &opt, std::string &err);
// Where the console lives without --console and $VELMORANT_CONSOLE.
std::string defaultConsoleDir();
// Makes the starter console in dir, with the EE image launcher as
// mc0:/BOOT/VELMORANT.ELF. 0 on success.
int createStarterConsole(const std::string &dir, const std::vector<uint8_t> &launcher);
// The launcher's EE image: the build's VELMORANT.ELF beside this program,
// else this program wrapped.
std::vector<uint8_t> launcherImage();
// The C runtime start-up around the program's own main.
int frontEndMain(int argc, char **argv, int (*realMain)(int, char **));

void setHeadless(bool on);
// Whether the video driver SDL started (driver) shows its window to anyone:
// a driver that draws nowhere counts only when asked for by name (asked:
// SDL_VIDEODRIVER, a comma list, or null).
bool driverShowsWindow(const char *driver, const char *asked);

// ---- clock --------------------------------------------------------------
// Virtual time counts in 1/300 ms, so that both vsync lengths are whole.
inline constexpr uint64_t kTicksPerMs = 300;
void setVirtualClock(bool on);
uint64_t clockTicks();
void setClockTicks(uint64_t t);
// Clock reads in a row after which the virtual clock moves one millisecond,
// so that busy waits end; a vsync moves it on to the next vertical blank.
inline constexpr unsigned kIdleReadsPerMs = 50;
// Vsyncs of the virtual clock since power-on.
uint64_t vsyncCount();

// ---- script -------------------------------------------------------------
enum class ScriptOp { Hold, Release, ReleaseAll, Pad, Stick, Keys, Shot, Disc, Power };
struct ScriptEvent {
    uint64_t atMs = 0;
    ScriptOp op = ScriptOp::Hold;
    int port = 0;
    uint32_t buttons = 0;  // Hold, Release; pad kind for Pad
    uint8_t stick[4] = {128, 128, 128, 128};
    std::vector<KeyEvent> keys;
    std::string path;      // Shot (as written), Disc ("" for none)
    int line = 0;
};
struct Script {
    std::vector<ScriptEvent> events;
    uint64_t endMs = 0;  // when the last line and wait are over
};
// Parses a whole script. 0 on success; else the 1-based number of the first
// bad line, with the reason in err.
int parseScript(const std::string &text, Script &out, std::string &err);
// Button bits of "CROSS+UP" (PadButton names), 0 when a name is unknown.
uint32_t parseButtons(const std::string &names);

// Starts the run's script: base folder for relative paths, shots folder.
// Loads and checks the file; 0 on success, else the bad line (err set).
int startScript(const std::string &path, const std::string &shotsDir, std::string &err);
// Drops the script without ending the run (tests that drive a loop by one).
void stopScript();
// Runs the lines that are due at console time ms; ends the run after the last.
void runScript(uint64_t ms);
// Where the script stands, for a hand-over.
size_t scriptPosition();
void setScriptPosition(size_t next);
const std::string &scriptPath();
const std::string &shotsDir();
// Host path a script line names (relative to the script's folder).
std::string scriptRelative(const std::string &p);

// ---- the end of the run --------------------------------------------------
// Flushes the output and ends the process with code.
[[noreturn]] void endRun(int code);
// Standard output from here on goes through a stream that knows whether a
// line is open, so every hand-over record starts a line of its own.
void trackStdoutLines();
// s as a JSON string with its quotes. Bytes outside printable ASCII are
// escaped as \u00XX.
std::string jsonString(const std::string &s);

// ---- state carried over a hand-over ------------------------------------
// The whole run as one blob, and back (0 on success).
std::string saveRun();
int loadRun(const std::string &blob);
// Every registerCarriedState entry saved, by name; and loaded back.
std::vector<std::pair<std::string, std::string>> saveCarriedStates();
void loadCarriedStates(const std::vector<std::pair<std::string, std::string>> &states);

}  // namespace sim
