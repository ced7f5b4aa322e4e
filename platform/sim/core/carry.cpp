// The run's state as one blob, for a program started by ExecPS2: the console
// folder, the window choice, the clock, the script's position, the pads and
// keys, and every service's carried state.
#include <cstring>
#include "core/run_state.h"

namespace sim {
namespace {

// Packs a run into one flat byte string and rebuilds it in the program that takes over. saveRun
// gathers the settings, clock, script position, pads, pending keys and carried states through a
// Writer, and loadRun takes them back through a Reader. The fields carry no tags, so both
// functions must name them in the same order. loadRun parses the whole blob before it applies
// anything, and answers -1 when the blob is malformed or the script won't start.
const char kMagic[] = "VELRUN2";

// Numbers take eight bytes, lowest first, so 0x0102 becomes 02 01 and six zeros. Strings are
// length-prefixed and may hold NULs.
struct Writer {
    std::string out;
    void num(uint64_t v)
    {
        for (int i = 0; i < 8; i++) out += (char)((v >> (8 * i)) & 0xFF);
    }
    void str(const std::string &s)
    {
        num(s.size());
        out += s;
    }
};

struct Reader {
    const std::string &in;
    size_t at = 0;
    bool ok = true;
    uint64_t num()
    {
        // The subtraction can't wrap, since at moves only past bytes already checked to exist.
        if (in.size() - at < 8) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < 8; i++) v |= (uint64_t)(uint8_t)in[at + i] << (8 * i);
        at += 8;
        return v;
    }
    std::string str()
    {
        uint64_t n = num();
        // Comparing with what is left, not at + n, keeps a huge length from overflowing.
        if (!ok || n > in.size() - at) {
            ok = false;
            return {};
        }
        std::string s = in.substr(at, n);
        at += n;
        return s;
    }
};

}  // namespace

std::string saveRun()
{
    Writer w;
    // sizeof counts the closing NUL, so the fields start at byte 8.
    w.out.append(kMagic, sizeof kMagic);
    w.str(consoleDir());
    w.num(headless());
    w.num(scripted());
    w.num(clockTicks());
    // Tells PAL (20 ms) from NTSC (about 16.7 ms).
    w.num(vsyncMs() > 17.0);
    w.str(scriptPath());
    w.str(shotsDir());
    w.num(scriptPosition());
    for (int p = 0; p < 2; p++) {
        const PadPortState &s = padPort(p);
        w.num((uint64_t)s.kind);
        w.num(s.buttons);
        w.num((uint64_t)s.lx | (uint64_t)s.ly << 8 | (uint64_t)s.rx << 16 | (uint64_t)s.ry << 24);
    }
    std::string keys;
    KeyEvent k;
    // Popping is the only way to read the queue, so saving empties it here.
    while (popKey(k)) {
        keys += (char)k.ascii;
        keys += (char)k.special;
    }
    w.str(keys);
    auto states = saveCarriedStates();
    w.num(states.size());
    for (auto &[name, value] : states) {
        w.str(name);
        w.str(value);
    }
    return w.out;
}

int loadRun(const std::string &blob)
{
    if (blob.size() < sizeof kMagic || std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0) return -1;
    Reader r{blob};
    r.at = sizeof kMagic;
    std::string dir = r.str();
    bool head = r.num();
    bool virt = r.num();
    uint64_t ticks = r.num();
    bool pal = r.num();
    std::string script = r.str();
    std::string shots = r.str();
    uint64_t pos = r.num();
    PadPortState pads[2];
    for (auto &p : pads) {
        p.kind = (int)r.num();
        p.buttons = (uint32_t)r.num();
        uint64_t st = r.num();
        p.lx = st & 0xFF;
        p.ly = (st >> 8) & 0xFF;
        p.rx = (st >> 16) & 0xFF;
        p.ry = (st >> 24) & 0xFF;
    }
    std::string keys = r.str();
    uint64_t n = r.num();
    std::vector<std::pair<std::string, std::string>> states;
    for (uint64_t i = 0; r.ok && i < n; i++) {
        std::string name = r.str();
        std::string value = r.str();
        states.emplace_back(std::move(name), std::move(value));
    }
    // A truncated blob stops here, before any setting has changed.
    if (!r.ok) return -1;

    setConsoleDir(dir);
    setHeadless(head);
    setPalTiming(pal);
    if (!script.empty()) {
        std::string err;
        if (startScript(script, shots, err) != 0) return -1;
        setScriptPosition(pos);
    }
    // Turning the virtual clock on overwrites the ticks with host time, so the saved ticks must be
    // set afterwards.
    setVirtualClock(virt);
    setClockTicks(ticks);
    for (int p = 0; p < 2; p++) padPort(p) = pads[p];
    for (size_t i = 0; i + 1 < keys.size(); i += 2) {
        KeyEvent k;
        k.ascii = (uint8_t)keys[i];
        k.special = (uint8_t)keys[i + 1];
        pushKey(k);
    }
    loadCarriedStates(states);
    return 0;
}

}  // namespace sim
