// The input script: parsed and checked whole before the run, then played
// line by line as console time reaches each line.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include "core/run_state.h"
#include "input/pad_buttons.h"

namespace sim {
namespace {

// Keys typed as characters, then the driver's special keys.
struct NamedKey {
    const char *name;
    uint8_t ascii;
    uint8_t special;
};
// Each row has one nonzero code, and the field it sits in gives the meaning: 0x09 is TAB as ascii
// but F9 as special. Names are compared with an upper-cased argument, so a new row must be spelled
// in capitals.
const NamedKey kKeys[] = {
    {"ENTER", 0x0A, 0},     {"BACKSPACE", 0x07, 0}, {"TAB", 0x09, 0},
    {"ESC", 0, 0x1B},       {"INSERT", 0, 0x23},    {"HOME", 0, 0x24},
    {"PAGEUP", 0, 0x25},    {"DELETE", 0, 0x26},    {"END", 0, 0x27},
    {"PAGEDOWN", 0, 0x28},  {"RIGHT", 0, 0x29},     {"LEFT", 0, 0x2A},
    {"DOWN", 0, 0x2B},      {"UP", 0, 0x2C},        {"F1", 0, 0x01},
    {"F2", 0, 0x02},        {"F3", 0, 0x03},        {"F4", 0, 0x04},
    {"F5", 0, 0x05},        {"F6", 0, 0x06},        {"F7", 0, 0x07},
    {"F8", 0, 0x08},        {"F9", 0, 0x09},        {"F10", 0, 0x0A},
    {"F11", 0, 0x0B},       {"F12", 0, 0x0C},
};

std::string upper(std::string s)
{
    // toupper is undefined for negative values, which a plain char can hold, hence the cast.
    for (auto &c : s) c = (char)std::toupper((unsigned char)c);
    return s;
}

std::string trim(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace((unsigned char)s[a])) a++;
    while (b > a && std::isspace((unsigned char)s[b - 1])) b--;
    // For a blank string a runs up to the size and b stops there too, so the result is empty.
    return s.substr(a, b - a);
}

// A whole non-negative decimal number no larger than max.
bool number(const std::string &s, uint64_t max, uint64_t &v)
{
    // Twelve digits at most keep v below 10^12, so the multiplication below cannot overflow.
    // Signs, points and blanks fail the digit test, and v may already have been changed when false
    // is returned.
    if (s.empty() || s.size() > 12) return false;
    v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (uint64_t)(c - '0');
    }
    return v <= max;
}

struct Player {
    // Events stand in time order, and runScript relies on that: it stops at the first one that is
    // not yet due.
    Script script;
    bool active = false;
    // Index of the first event not yet taken; the entry before it is the last one played.
    size_t next = 0;
    std::string path;
    std::string folder;  // the script's folder, for relative paths
    std::string shots;
    // Buttons a line released in the frame it stands in, by port: a press of
    // one of them waits for the next frame, so the pad sees it released.
    uint32_t released[2] = {0, 0};
    // Value of vsyncCount() at the port's last release. The released bits count only while that
    // frame lasts and kPressGapMs has not passed.
    uint64_t releasedInFrame[2] = {0, 0};
    uint64_t releasedAtMs[2] = {0, 0};  // a program that never flips waits no longer than kPressGapMs
    // Console time the lines were held back by keys the program had not yet
    // read: every later line moves on by as much, keeping its spacing.
    uint64_t slipMs = 0;
    // Set when a due line finds keys still queued, and cleared once the delay has been added to
    // slipMs, so one wait is charged once.
    bool waitingForKeys = false;
};
constexpr uint64_t kPressGapMs = 50;
// A press shorter than a PAL frame could start and end between two reads
// of the pad.
constexpr uint64_t kShortestPressMs = 20;
// Keys are typed one at a time, each after the one before was read; one
// not read this long after the next line was due is dropped with the rest.
constexpr uint64_t kKeyMs = 50;
// Counted from the time the waiting line was due, not from when the key was queued.
constexpr uint64_t kKeyReadLimitMs = 1000;

Player &player()
{
    static Player p;
    return p;
}

// Carries out one event at once. Timing, the wait for keys and the gap between release and press
// were settled by runScript before this call.
void execute(const ScriptEvent &e)
{
    switch (e.op) {
    // Bits are added and removed one by one, so holds overlap: after holding CROSS and then UP
    // both are down, and releasing CROSS leaves UP held.
    case ScriptOp::Hold: padPort(e.port).buttons |= e.buttons; break;
    case ScriptOp::Release: padPort(e.port).buttons &= ~e.buttons; break;
    case ScriptOp::ReleaseAll: padPort(e.port).buttons = 0; break;
    case ScriptOp::Pad:
        padPort(e.port).kind = (int)e.buttons;
        // Unplugging lets go of the buttons, so that a pad plugged in later does not start with
        // some held. parseScript clears its own record in the same way.
        if (e.buttons == PAD_NONE) padPort(e.port).buttons = 0;
        break;
    case ScriptOp::Stick: {
        auto &p = padPort(e.port);
        p.lx = e.stick[0];
        p.ly = e.stick[1];
        p.rx = e.stick[2];
        p.ry = e.stick[3];
        break;
    }
    case ScriptOp::Keys:
        for (auto &k : e.keys) pushKey(k);
        break;
    case ScriptOp::Shot: {
        const auto &dir = player().shots;
        // Relative shots go to the shots folder, while relative discs are looked up in the
        // script's folder.
        std::string target = (!e.path.empty() && e.path[0] == '/') ? e.path : dir + "/" + e.path;
        if (!takeShot(target)) {
            std::fprintf(stderr, "velmorant: %s:%d: cannot write the shot %s\n", player().path.c_str(), e.line,
                         target.c_str());
            // A shot that cannot be written ends the run with code 2, so the caller can tell it
            // from a script played to its end, which gives 0.
            endRun(2);
        }
        break;
    }
    // The empty path means no disc and must stay empty; scriptRelative would turn it into the
    // folder's own path.
    case ScriptOp::Disc: changeDisc(e.path.empty() ? "" : scriptRelative(e.path)); break;
    case ScriptOp::Power: pressPowerButton(); break;
    }
}

// Drops the keys no program read, with the rest of their line, so that
// none reaches a later screen.
void dropUnreadKeys(Player &p)
{
    // Counted before the queue is drained; the loop below adds the keys not yet sent. With "type
    // HELLO", H read and E left unread, one key is queued and L, L, O are skipped, so four are
    // reported.
    size_t left = keysQueued();
    KeyEvent k;
    while (popKey(k)) {
    }
    const auto &events = p.script.events;
    // The line last played, whose keys are the ones waiting. Before any event it is 0, which
    // matches no event because lines count from 1.
    const int line = p.next ? events[p.next - 1].line : 0;
    while (p.next < events.size() && events[p.next].op == ScriptOp::Keys && events[p.next].line == line) {
        p.next++;
        left++;
    }
    std::fprintf(stderr, "velmorant: %s:%d: %zu typed key(s) never read, dropped\n", p.path.c_str(), line, left);
}

const bool g_scriptReset = [] {
    // A fresh Player is inactive, so after a console reset nothing plays until startScript is
    // called again.
    onReset([] { player() = Player{}; });
    // A program started by a hand-over plays on with the same lag.
    registerCarriedState(
        "script_slip", [] { return std::to_string(player().slipMs); },
        [](const std::string &v) { player().slipMs = std::strtoull(v.c_str(), nullptr, 10); });
    return true;
}();

}  // namespace

// Zero doubles as the error value, and one bad name spoils the whole list: "CROSS+FOO" gives 0,
// not the bit of CROSS. Case does not matter. The loop ends at the last name, where no further '+'
// is found.
uint32_t parseButtons(const std::string &names)
{
    uint32_t bits = 0;
    size_t at = 0;
    while (true) {
        size_t plus = names.find('+', at);
        std::string one = upper(names.substr(at, plus == std::string::npos ? std::string::npos : plus - at));
        uint32_t bit = 0;
        for (auto &b : kPadButtonNames)
            if (one == b.name) bit = b.bit;
        if (!bit) return 0;
        bits |= bit;
        if (plus == std::string::npos) return bits;
        at = plus + 1;
    }
}

// Turns text into timed events. t is the script's own clock: wait, press, type and key move it on,
// and the other commands take no time, so lines after one another can share a moment. On a bad
// line, out keeps what was parsed up to there.
int parseScript(const std::string &text, Script &out, std::string &err)
{
    out = Script{};
    uint64_t t = 0;
    int port = 0;
    // When each button of each port was last taken by a hold line.
    uint64_t heldSince[2][32] = {};
    // Buttons down through hold lines. A press line checks its own length and is not recorded
    // here.
    uint32_t held[2] = {0, 0};
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        lineNo++;
        // Files with CRLF line ends leave the '\r' behind. It has to go from raw itself, since a
        // type line takes its text from there and would type it.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        size_t sp = line.find_first_of(" \t");
        std::string cmd = line.substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : trim(line.substr(sp));
        // The text of a type line is taken whole; elsewhere '#' starts a comment.
        if (cmd != "type") {
            // The cut is made at the first '#' wherever it stands, so "shot a#1.png" names the
            // file "a".
            size_t hash = rest.find('#');
            if (hash != std::string::npos) rest = trim(rest.substr(0, hash));
        }
        std::vector<std::string> args;
        {
            std::istringstream ws(rest);
            std::string w;
            while (ws >> w) args.push_back(w);
        }
        // Used as "return fail(...)": it stores the reason and yields the line number, which is at
        // least 1 and so cannot be mistaken for success.
        auto fail = [&](const std::string &why) {
            err = why;
            return lineNo;
        };
        ScriptEvent e;
        e.atMs = t;
        e.port = port;
        e.line = lineNo;
        uint64_t v = 0;
        if (cmd == "wait") {
            // The limit is one day in milliseconds. A wait makes no event of its own, but it still
            // counts towards endMs.
            if (args.size() != 1 || !number(args[0], 86400000, v)) return fail("wait takes a number of milliseconds");
            t += v;
            continue;
        } else if (cmd == "press") {
            if (args.empty() || args.size() > 2) return fail("press takes buttons and an optional time");
            e.buttons = parseButtons(args[0]);
            if (!e.buttons) return fail("unknown button in \"" + args[0] + "\"");
            // One line becomes two events. "press CROSS" at 500 ms holds at 500 and releases at
            // 600, and the next line also starts at 600.
            uint64_t ms = 100;
            if (args.size() == 2 && !number(args[1], 86400000, ms)) return fail("press time is not a number");
            if (ms < kShortestPressMs) return fail("a press is held at least one frame (20 ms)");
            e.op = ScriptOp::Hold;
            out.events.push_back(e);
            t += ms;
            e.atMs = t;
            e.op = ScriptOp::Release;
            out.events.push_back(e);
            continue;
        } else if (cmd == "hold") {
            if (args.size() != 1) return fail("hold takes buttons");
            e.buttons = parseButtons(args[0]);
            if (!e.buttons) return fail("unknown button in \"" + args[0] + "\"");
            e.op = ScriptOp::Hold;
            // Only newly taken buttons get a start time; holding one that is already down keeps
            // its earlier time.
            for (int b = 0; b < 32; b++)
                if ((e.buttons & ~held[port]) & (1u << b)) heldSince[port][b] = t;
            held[port] |= e.buttons;
        } else if (cmd == "release") {
            if (args.size() > 1) return fail("release takes buttons or nothing");
            if (args.empty()) {
                e.op = ScriptOp::ReleaseAll;
            } else {
                e.buttons = parseButtons(args[0]);
                if (!e.buttons) return fail("unknown button in \"" + args[0] + "\"");
                e.op = ScriptOp::Release;
            }
            // Just the buttons that a hold line took are checked. Held at 100 and released at 110
            // fails, since 10 is below 20; released at 120 passes.
            const uint32_t let = held[port] & (args.empty() ? ~0u : e.buttons);
            for (int b = 0; b < 32; b++)
                if ((let & (1u << b)) && t - heldSince[port][b] < kShortestPressMs)
                    return fail("a button is held at least one frame (20 ms) before its release");
            held[port] &= ~let;
        } else if (cmd == "port") {
            if (args.size() != 1 || (args[0] != "1" && args[0] != "2")) return fail("port is 1 or 2");
            // "1" and "2" become index 0 and 1. The choice stays in force for the lines that
            // follow, until the next port line.
            port = args[0][0] - '1';
            continue;
        } else if (cmd == "pad") {
            if (args.size() != 1) return fail("pad is none, digital or dualshock");
            e.op = ScriptOp::Pad;
            if (args[0] == "none") e.buttons = PAD_NONE;
            else if (args[0] == "digital") e.buttons = PAD_DIGITAL;
            else if (args[0] == "dualshock") e.buttons = PAD_DUALSHOCK;
            else return fail("pad is none, digital or dualshock");
            if (e.buttons == PAD_NONE) held[port] = 0;
        } else if (cmd == "stick") {
            if (args.size() != 4) return fail("stick takes LX LY RX RY");
            for (int i = 0; i < 4; i++) {
                if (!number(args[i], 255, v)) return fail("stick values are 0 to 255");
                e.stick[i] = (uint8_t)v;
            }
            e.op = ScriptOp::Stick;
        } else if (cmd == "type") {
            // The rest of the line after one separator, as written.
            std::string typed = sp == std::string::npos ? "" : raw.substr(raw.find(cmd) + cmd.size() + 1);
            // The text comes from raw, so blanks at its end are typed too. A line with nothing but
            // blanks after the command counts as having no text, because trimming removed the
            // separator.
            if (typed.empty()) return fail("type takes text");
            e.op = ScriptOp::Keys;
            // Each character is an event of its own: "type AB" at 200 ms gives keys at 200 and
            // 250, and the next line starts at 300. They share the line number, by which
            // dropUnreadKeys finds the rest.
            for (unsigned char c : typed) {
                KeyEvent k;
                k.ascii = c;
                // e is reused from one character to the next, so the key is replaced, not
                // appended.
                e.keys.assign(1, k);
                e.atMs = t;
                out.events.push_back(e);
                t += kKeyMs;
            }
            continue;
        } else if (cmd == "key") {
            if (args.size() != 1) return fail("key takes one key name");
            const NamedKey *found = nullptr;
            for (auto &k : kKeys)
                if (upper(args[0]) == k.name) found = &k;
            if (!found) return fail("unknown key \"" + args[0] + "\"");
            KeyEvent k;
            k.ascii = found->ascii;
            k.special = found->special;
            e.keys.push_back(k);
            e.op = ScriptOp::Keys;
            out.events.push_back(e);
            t += kKeyMs;
            continue;
        } else if (cmd == "shot") {
            if (rest.empty()) return fail("shot takes a file name");
            e.op = ScriptOp::Shot;
            // The rest is taken whole, not split into words, so file names may contain blanks.
            e.path = rest;
        } else if (cmd == "disc") {
            if (rest.empty()) return fail("disc takes a file name or none");
            e.op = ScriptOp::Disc;
            e.path = rest == "none" ? "" : rest;
        } else if (cmd == "power") {
            if (!args.empty()) return fail("power takes nothing");
            e.op = ScriptOp::Power;
        } else {
            return fail("unknown command \"" + cmd + "\"");
        }
        out.events.push_back(e);
    }
    // Includes a last wait and the time of a last press, which keeps the run going until they are
    // over.
    out.endMs = t;
    return 0;
}

// Returns -1 for an unreadable file, the line number for a bad script or disc, and 0 once the
// player is active.
int startScript(const std::string &path, const std::string &shots, std::string &err)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        err = "cannot read the script";
        return -1;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    auto &p = player();
    int bad = parseScript(ss.str(), p.script, err);
    if (bad) return bad;
    // Path and folder must be set before the disc check, because scriptRelative reads the folder
    // from the player.
    p.path = path;
    size_t slash = path.rfind('/');
    // "runs/a.txt" gives "runs", "a.txt" gives ".", and "/a.txt" gives "/", where a cut at
    // position 0 would leave nothing.
    p.folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    p.shots = shots.empty() ? p.folder : shots;
    // A disc that is not there would leave the drive claiming a disc.
    for (const ScriptEvent &e : p.script.events) {
        if (e.op != ScriptOp::Disc || e.path.empty()) continue;
        std::ifstream disc(scriptRelative(e.path), std::ios::binary);
        // An empty file opens well but has no first byte, so it is refused like a missing one.
        if (!disc || disc.peek() == std::ifstream::traits_type::eof()) {
            err = "no disc image " + scriptRelative(e.path);
            // e lives inside p.script, which the next assignment destroys, so its line number is
            // copied first.
            int line = e.line;
            p = Player{};
            return line;
        }
    }
    p.next = 0;
    p.slipMs = 0;
    p.waitingForKeys = false;
    p.active = true;
    return 0;
}

// Position, lag and folders stay as they are; only playing stops.
void stopScript() { player().active = false; }

// Plays every line that is due at ms. It may return early with a line still pending, and the next
// call tries the same line again, so it must be called repeatedly as time passes.
void runScript(uint64_t ms)
{
    auto &p = player();
    if (!p.active) return;
    uint64_t frame = vsyncCount();
    while (p.next < p.script.events.size() && p.script.events[p.next].atMs + p.slipMs <= ms) {
        const uint64_t due = p.script.events[p.next].atMs + p.slipMs;
        // A line starts once the keys before it were read.
        bool dropped = false;
        // Lines due at 1000 and 1500 show the lag: if keys stay queued until 1300, slipMs grows by
        // 300, the first line plays at 1300 and the second is due at 1800.
        if (keysQueued() > 0) {
            p.waitingForKeys = true;
            if (ms < due + kKeyReadLimitMs) return;
            dropUnreadKeys(p);
            dropped = true;
        }
        if (p.waitingForKeys) {
            p.slipMs += ms - due;
            p.waitingForKeys = false;
        }
        // Dropping may have moved next past the end or to a line not yet due, so the loop
        // condition has to be tested again before the event is read.
        if (dropped) continue;
        const ScriptEvent &e = p.script.events[p.next];
        int port = e.port & 1;
        if (p.releasedInFrame[port] != frame || ms >= p.releasedAtMs[port] + kPressGapMs)
            p.released[port] = 0;
        // Returning without moving next holds back this press and the lines after it. A release
        // and a new press of CROSS in one frame would otherwise look to the pad like one unbroken
        // hold.
        if (e.op == ScriptOp::Hold && (e.buttons & p.released[port])) return;
        // Moved on before the line is carried out, so scriptPosition() read meanwhile already
        // points past it.
        p.next++;
        if (e.op == ScriptOp::Release || e.op == ScriptOp::ReleaseAll) {
            // For a release of everything the buttons are read from the pad here, since execute
            // below clears them.
            p.released[port] |= e.op == ScriptOp::Release ? e.buttons : padPort(e.port).buttons;
            p.releasedInFrame[port] = frame;
            p.releasedAtMs[port] = ms;
        }
        execute(e);
    }
    // Both tests are needed: the last event may be played while a closing wait still runs. A
    // script without events or waits ends at the first call.
    if (p.next >= p.script.events.size() && ms >= p.script.endMs + p.slipMs) endRun(0);
}

size_t scriptPosition() { return player().next; }
// The position counts events, not lines (a press line makes two), so it fits only the same script
// text.
void setScriptPosition(size_t next) { player().next = next; }
const std::string &scriptPath() { return player().path; }
const std::string &shotsDir() { return player().shots; }

std::string scriptRelative(const std::string &p)
{
    if (!p.empty() && p[0] == '/') return p;
    return player().folder + "/" + p;
}

}  // namespace sim
