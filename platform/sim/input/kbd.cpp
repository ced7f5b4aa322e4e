// The USB keyboard driver and its client. Keys come in as physical keys (USB
// usage ids) and leave as the bytes the driver's four maps give them, so a
// loaded map file changes what a key types, as on the console.
#include "ee/libkbd.h"

#include <cstring>
#include <deque>
#include <string>

#include "iop/iomanX.h"
#include "input/input_sim.h"

namespace {

// Usage ids of the keys that the defaults and the script name.
enum : uint8_t {
    U_A = 0x04,
    U_1 = 0x1E,
    U_0 = 0x27,
    U_ENTER = 0x28,
    U_ESC = 0x29,
    U_BACKSPACE = 0x2A,
    U_TAB = 0x2B,
    U_SPACE = 0x2C,
    U_F1 = 0x3A,
    U_PRINTSCREEN = 0x46,
    U_UP = 0x52,
    U_KP_SLASH = 0x54,
};

struct Maps {
    uint8_t key[KBD_KEYMAP_SIZE];  // plain, shifted, caps lock
    uint8_t special[KBD_MAP_SIZE];
    uint8_t ctrl[KBD_MAP_SIZE];
    uint8_t alt[KBD_MAP_SIZE];
};

Maps makeDefaults()
{
    Maps m;
    std::memset(&m, 0, sizeof m);
    uint8_t *plain = m.key, *shift = m.key + 256, *caps = m.key + 512;
    for (int i = 0; i < 26; ++i) {
        plain[U_A + i] = (uint8_t)('a' + i);
        shift[U_A + i] = (uint8_t)('A' + i);
        m.ctrl[U_A + i] = (uint8_t)(1 + i);
    }
    const char *digits = "1234567890", *shifted = "!@#$%^&*()";
    for (int i = 0; i < 10; ++i) {
        plain[U_1 + i] = (uint8_t)digits[i];
        shift[U_1 + i] = (uint8_t)shifted[i];
    }
    const uint8_t same[][2] = {{U_ENTER, '\n'}, {U_BACKSPACE, 0x07}, {U_TAB, '\t'}, {U_SPACE, ' '}};
    for (auto &s : same)
        plain[s[0]] = shift[s[0]] = s[1];
    // '-' '=' '[' ']' '\\' (non-US hash) ';' '\'' '`' ',' '.' '/'
    const char *punct = "-=[]\\\0;'`,./", *punctShift = "_+{}|\0:\"~<>?";
    for (int i = 0; i < 12; ++i) {
        plain[0x2D + i] = (uint8_t)punct[i];
        shift[0x2D + i] = (uint8_t)punctShift[i];
    }
    const char *keypad = "/*-+\n1234567890.";
    for (int i = 0; i < 16; ++i)
        plain[U_KP_SLASH + i] = shift[U_KP_SLASH + i] = (uint8_t)keypad[i];
    for (int i = 0; i < 256; ++i)
        caps[i] = (plain[i] >= 'a' && plain[i] <= 'z') ? shift[i] : plain[i];
    std::memcpy(m.alt, plain, 256);
    m.special[U_ESC] = 0x1B;
    for (int i = 0; i < 12; ++i)
        m.special[U_F1 + i] = (uint8_t)(0x01 + i);
    // Print Screen .. Up: 0x20 .. 0x2C
    for (int i = 0; i <= U_UP - U_PRINTSCREEN; ++i)
        m.special[U_PRINTSCREEN + i] = (uint8_t)(0x20 + i);
    return m;
}

const Maps &defaultMaps()
{
    static const Maps d = makeDefaults();
    return d;
}

struct RawKey {
    uint8_t usage;
    int mods;
};

bool driverRunning = false;
bool clientUp = false;
Maps maps = defaultMaps();
std::deque<uint8_t> pending;   // bytes of a key not yet read
std::deque<RawKey> hostKeys;   // keys from the window

int findUsage(const uint8_t *table, uint8_t value)
{
    for (int u = 1; u < 256; ++u)
        if (table[u] == value)
            return u;
    return -1;
}

// Turns a key event of the script into the physical key the default maps put
// that character or code on. Characters no key gives pass through unmapped.
bool eventToKey(const sim::KeyEvent &ev, RawKey &key, uint8_t raw[2], int &rawLen)
{
    const Maps &d = defaultMaps();
    rawLen = 0;
    if (ev.special != 0) {
        int u = findUsage(d.special, ev.special);
        if (u > 0) {
            key = {(uint8_t)u, 0};
            return true;
        }
        raw[0] = 0x1B;
        raw[1] = ev.special;
        rawLen = 2;
        return false;
    }
    uint8_t c = ev.ascii;
    if (c == '\r')
        c = '\n';
    if (c == 0x08 || c == 0x7F)
        c = 0x07;
    if (c == 0x1B) {
        key = {U_ESC, 0};
        return true;
    }
    int u = findUsage(d.key, c);
    if (u > 0) {
        key = {(uint8_t)u, 0};
        return true;
    }
    u = findUsage(d.key + 256, c);
    if (u > 0) {
        key = {(uint8_t)u, sim::KBD_MOD_SHIFT};
        return true;
    }
    u = findUsage(d.ctrl, c);
    if (u > 0) {
        key = {(uint8_t)u, sim::KBD_MOD_CTRL};
        return true;
    }
    if (c != 0) {
        raw[0] = c;
        rawLen = 1;
    }
    return false;
}

// The driver's translation of one key press through the current maps.
void translate(const RawKey &k)
{
    if (maps.special[k.usage] != 0) {
        pending.push_back(0x1B);
        pending.push_back(maps.special[k.usage]);
        return;
    }
    uint8_t b;
    if (k.mods & sim::KBD_MOD_CTRL)
        b = maps.ctrl[k.usage];
    else if (k.mods & sim::KBD_MOD_ALT)
        b = maps.alt[k.usage];
    else if (k.mods & sim::KBD_MOD_SHIFT)
        b = maps.key[256 + k.usage];
    else
        b = maps.key[k.usage];
    if (b != 0)
        pending.push_back(b);
}

// Fills pending from the next key that gives something.
void fetch()
{
    while (pending.empty()) {
        if (!hostKeys.empty()) {
            translate(hostKeys.front());
            hostKeys.pop_front();
            continue;
        }
        sim::KeyEvent ev;
        if (!sim::popKey(ev))
            return;
        RawKey key{};
        uint8_t raw[2];
        int rawLen = 0;
        if (eventToKey(ev, key, raw, rawLen))
            translate(key);
        else
            for (int i = 0; i < rawLen; ++i)
                pending.push_back(raw[i]);
    }
}

// ---- the device "usbkbd" -------------------------------------------------

int kbdOpen(iop_file_t *f, const char *name, int, int)
{
    (void)f;
    return (name != nullptr && std::strcmp(name, "dev") == 0) ? 0 : -2;
}

int kbdClose(iop_file_t *) { return 0; }

int kbdIoctl(iop_file_t *, int cmd, void *data)
{
    if (data == nullptr)
        return -22;
    switch (cmd) {
    case KBD_IOCTL_SET_KEYMAP:
        std::memcpy(maps.key, data, sizeof maps.key);
        return 0;
    case KBD_IOCTL_SET_CTRLMAP:
        std::memcpy(maps.ctrl, data, sizeof maps.ctrl);
        return 0;
    case KBD_IOCTL_SET_ALTMAP:
        std::memcpy(maps.alt, data, sizeof maps.alt);
        return 0;
    case KBD_IOCTL_SET_SPECIALMAP:
        std::memcpy(maps.special, data, sizeof maps.special);
        return 0;
    default:
        return -22;
    }
}

iop_device_ops_t kbdOps = [] {
    iop_device_ops_t ops{};
    ops.open = kbdOpen;
    ops.close = kbdClose;
    ops.ioctl = kbdIoctl;
    return ops;
}();

iop_device_t kbdDevice = {"usbkbd", IOP_DT_CHAR, 1, "USB keyboard", &kbdOps};

const bool registered = [] {
    sim::registerBuiltinModule(sim::kUsbKbdService, [](int, const char *) {
        if (driverRunning)
            return 0;
        if (AddDrv(&kbdDevice) < 0)
            return -1;
        driverRunning = true;
        return 0;
    });
    sim::onReset([] { sim::resetUsbKeyboard(); });
    // The maps live in the driver on the IOP, so they outlast a hand-over.
    sim::registerCarriedState(
        "usbkbd_maps", [] { return std::string(reinterpret_cast<const char *>(&maps), sizeof maps); },
        [](const std::string &s) {
            if (s.size() == sizeof maps)
                std::memcpy(&maps, s.data(), sizeof maps);
        });
    return true;
}();

}  // namespace

namespace sim {

void pushUsbKeyUsage(uint8_t usage, int mods) { hostKeys.push_back({usage, mods}); }

bool usbKbdDriverRunning() { return driverRunning; }

void resetUsbKeyboard()
{
    if (driverRunning)
        DelDrv(kbdDevice.name);
    driverRunning = false;
    clientUp = false;
    maps = defaultMaps();
    pending.clear();
    hostKeys.clear();
}

}  // namespace sim

int PS2KbdInit(void)
{
    clientUp = driverRunning;
    return clientUp ? 1 : 0;
}

int PS2KbdRead(char *key)
{
    if (!clientUp || !driverRunning || key == nullptr)
        return 0;
    fetch();
    if (pending.empty())
        return 0;
    *key = (char)pending.front();
    pending.pop_front();
    return 1;
}

int PS2KbdClose(void)
{
    clientUp = false;
    return 1;
}
