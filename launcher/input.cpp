/*
 * Turns pad frames and keyboard bytes into one word of new presses, padPressed, which the screens
 * act on. initPads opens the ports and finds out which pads have sticks; it must run before
 * polling, since the stick reading depends on the kind it stores. Each poll compares a port's
 * button word with the previous one, reports newly set bits and repeats a held word on a timer.
 * The keyboard is asked only when the pads gave no press, and its keys are mapped to the same
 * button bits.
 */
#include "launcher/input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ee/fcntl_ee.h"
#include "ee/fileXio_rpc.h"
#include "ee/libkbd.h"
#include "ee/libpad.h"
#include "launcher/iop_drivers.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/timer.h"

PadPort padPorts[2];
int padPressed = 0;
int stickMagnitude = 0;
unsigned stickCounter = 0;

// Only the value 1 makes cross the confirm button; anything else gives circle. cancelButton tests
// the same value, so the two can never be the same button.
int confirmButton() { return swapKeys == 1 ? PAD_CROSS : PAD_CIRCLE; }
int cancelButton() { return swapKeys == 1 ? PAD_CIRCLE : PAD_CROSS; }

void resetInput()
{
    for (auto &p : padPorts) {
        p.padKind = PAD_KIND_UNKNOWN;
        p.current = p.previous = p.newPresses = p.repeatCount = 0;
        p.nextRepeat = 0;
        std::memset(p.workArea, 0, sizeof p.workArea);
    }
    padPressed = 0;
    stickMagnitude = 0;
    stickCounter = 0;
}

// A disconnected port counts as ready, because the waiting loops have no time limit and would
// otherwise hang on an empty port.
static bool readyState(int s) { return s == PAD_STATE_DISCONN || s == PAD_STATE_FINDCTP1 || s == PAD_STATE_STABLE; }

int awaitPadStable(int port, int slot)
{
    for (;;) {
        int s = padGetState(port, slot);
        if (readyState(s))
            return s != PAD_STATE_DISCONN;
    }
}

void awaitAnyPad()
{
    for (;;) {
        if (readyState(padGetState(0, 0)) || readyState(padGetState(1, 0)))
            return;
    }
}

int initPads()
{
    padInit(0);
    for (int port = 0; port < 2; ++port) {
        PadPort &p = padPorts[port];
        p.padKind = PAD_KIND_UNKNOWN;
        // The first port that fails ends the set-up, so on a 0 return a later port has not been
        // opened.
        if (padPortOpen(port, 0, p.workArea) == 0)
            return 0;
        awaitPadStable(port, 0);
        bool connected = padGetState(port, 0) != PAD_STATE_DISCONN;
        if (connected) {
            // Index -1 asks for the number of modes in the pad's table. A pad without a table is a
            // plain digital one; a pad with a table but no DualShock entry stays PAD_KIND_UNKNOWN
            // and gets digital mode below.
            int n = padInfoMode(port, 0, PAD_MODETABLE, -1);
            if (n == 0) {
                p.padKind = PAD_KIND_DIGITAL;
            } else {
                for (int i = 0; i < n; ++i)
                    if (padInfoMode(port, 0, PAD_MODETABLE, i) == PAD_TYPE_DUALSHOCK) {
                        p.padKind = PAD_KIND_DUALSHOCK;
                        break;
                    }
            }
        }
        if (!connected || p.padKind == PAD_KIND_DUALSHOCK)
            padSetMainMode(port, 0, PAD_MMODE_DUALSHOCK, PAD_MMODE_LOCK);
        else
            padSetMainMode(port, 0, PAD_MMODE_DIGITAL, PAD_MMODE_UNLOCK);
        // Changing the mode takes the pad out of its stable state for a while, so the port is
        // waited for again before the next one is opened.
        awaitPadStable(port, 0);
    }
    return 1;
}

// The first stick axis outside the dead zone, as its direction bit; 0 when
// both sticks rest. Sets stickMagnitude.
static int examineSticks(const padButtonStatus &f)
{
    struct Axis {
        u8 value;
        bool high;  // past 191 rather than below 64
        int bit;
    };
    // The order sets the priority when several axes are pushed, since the first match wins: the
    // right stick before the left, and horizontal before vertical within a stick.
    const Axis axes[] = {
        {f.rjoy_h, true, PAD_RSTICK_RIGHT}, {f.rjoy_h, false, PAD_RSTICK_LEFT},
        {f.rjoy_v, false, PAD_RSTICK_UP},   {f.rjoy_v, true, PAD_RSTICK_DOWN},
        {f.ljoy_h, true, PAD_LSTICK_RIGHT}, {f.ljoy_h, false, PAD_LSTICK_LEFT},
        {f.ljoy_v, false, PAD_LSTICK_UP},   {f.ljoy_v, true, PAD_LSTICK_DOWN},
    };
    stickMagnitude = 0;
    for (const Axis &a : axes) {
        // Both limits belong to the pushed range. A value of 191 reports the direction with
        // magnitude 0, and 255 gives 64.
        if (a.high && a.value >= 191) {
            stickMagnitude = a.value - 191;
            return a.bit;
        }
        if (!a.high && a.value <= 64) {
            stickMagnitude = 64 - a.value;
            return a.bit;
        }
    }
    return 0;
}

int pollPads()
{
    int result = 0;
    uint64_t now = timerMs();
    for (int port = 0; port < 2; ++port) {
        PadPort &p = padPorts[port];
        int state = padGetState(port, 0);
        if (state != PAD_STATE_STABLE && state != PAD_STATE_FINDCTP1) {
            // padPressed is built from both ports after the loop, so a port that is skipped must
            // clear its bits or its last press would be reported again.
            p.newPresses = 0;
            continue;
        }
        padButtonStatus frame;
        int r = padRead(port, 0, &frame);
        if (r == 0) {
            // Reporting the last presses again would act on one press twice.
            p.newPresses = 0;
            continue;
        }
        result |= r;
        // The pad sends 0 for a pressed button. Low byte 0xFF and high byte 0xBF make 0xBFFF,
        // which inverts to 0x4000, PAD_CROSS.
        int current = (~(frame.btnsLo | (frame.btnsHi << 8))) & 0xFFFF;
        if (p.padKind == PAD_KIND_DUALSHOCK) {
            unsigned before = stickCounter++;
            // On an odd count a pushed stick replaces the button word. With one DualShock pad and
            // no button held, the word then switches between the direction and 0, so a stick kept
            // over counts as a fresh press at each stick read and does not wait for the repeat
            // timer.
            if (before & 1) {
                int stick = examineSticks(frame);
                if (stick != 0)
                    current = stick;
            }
        }
        p.current = current;
        // Only bits that were clear before: going from 0x4000 to 0x4010 reports 0x0010.
        p.newPresses = current & ~p.previous;
        if (p.previous != current) {
            p.repeatCount = 0;
            p.nextRepeat = now + PAD_REPEAT_DELAY;
            p.previous = current;
        } else if (now > p.nextRepeat) {
            // A held word is reported whole. If it changed at 1000 ms, the first repeat comes at
            // the first poll after 1400, the next 20 gaps are 83 ms and later ones 40 ms. Any
            // change of the word starts this over.
            p.newPresses = current;
            p.nextRepeat = now + (p.repeatCount < PAD_REPEAT_FAST_COUNT ? PAD_REPEAT_FAST : PAD_REPEAT_FASTER);
            p.repeatCount++;
        }
    }
    padPressed = padPorts[0].newPresses | padPorts[1].newPresses;
    return result;
}

int keyCodeToButton(int code)
{
    switch (code) {
    // Enter and space follow swapKeys, while the letters k and m stay bound to circle and cross.
    case 0x0A: return confirmButton();
    case 0x20: return cancelButton();
    case 'k': return PAD_CIRCLE;
    case 'm': return PAD_CROSS;
    case 'j': return PAD_SQUARE;
    case 'i': return PAD_TRIANGLE;
    case '1': return PAD_L1;
    case '0': return PAD_R1;
    case '2': return PAD_L2;
    case '9': return PAD_R2;
    case '3': return PAD_L3;
    case '8': return PAD_R3;
    case 'w': return PAD_UP;
    case 'z': return PAD_DOWN;
    case 'a': return PAD_LEFT;
    case 's': return PAD_RIGHT;
    case 256 + 0x01: return PAD_L1;
    case 256 + 0x0C: return PAD_R1;
    case 256 + 0x02: return PAD_L2;
    case 256 + 0x0B: return PAD_R2;
    case 256 + 0x03: return PAD_L3;
    case 256 + 0x0A: return PAD_R3;
    case 256 + 0x1B: return PAD_TRIANGLE;
    case 256 + '$': return PAD_TRIANGLE;
    case 256 + '#': return PAD_SELECT;
    case 256 + '&': return PAD_START;
    case 256 + '%': return PAD_CIRCLE;
    case 256 + '(': return PAD_CROSS;
    case 256 + 0x27: return PAD_SQUARE;
    case 256 + ',': return PAD_UP;
    case 256 + '+': return PAD_DOWN;
    case 256 + '*': return PAD_LEFT;
    case 256 + ')': return PAD_RIGHT;
    default: return 0;
    }
}

int pollKeyboardAsPad()
{
    if (settings == nullptr || settings->USBKBD_USED == 0)
        return 0;
    char c;
    if (PS2KbdRead(&c) == 0)
        return 0;
    // The sign extension turns bytes from 0x80 up into negative codes, which match no case. After
    // an ESC they land between 128 and 255, which is unused as well.
    int code = (signed char)c;
    if (code == 0x1B) {
        char next;
        // ESC starts a two-byte code: ESC and ',' give 256 + 44 = 300, up. An ESC with nothing
        // behind it is paired with itself and gives triangle.
        code = 256 + (PS2KbdRead(&next) != 0 ? (signed char)next : 0x1B);
    }
    int button = keyCodeToButton(code);
    if (button == 0)
        return 0;
    padPressed = button;
    return 1;
}

int pollInput()
{
    int r = pollPads();
    if (r != 0 && padPressed != 0)
        return r;
    return pollKeyboardAsPad();
}

void startKbd()
{
    std::printf("Entering startKbd()\r");
    if (settings == nullptr || settings->USBKBD_USED == 0)
        return;
    // The driver has to be on the IOP before PS2KbdInit can open its device.
    ensureUsbKbdDriver();
    PS2KbdInit();
    LoadFlags[LF_KBD_STARTED] = 1;
    if (settings->KBDMAP_FILE[0] == '\0')
        return;
    int fd = fileXioOpen(USBKBD_DEVICE, O_RDONLY);
    if (fd < 0)
        return;
    std::printf("kbd_fd=%d; Loading Kbd map file \"%s\"\r\n", fd, settings->KBDMAP_FILE);
    int size = 0;
    u8 *map = (u8 *)readFileToBuffer(settings->KBDMAP_FILE, &size);
    if (map != nullptr && size > 0) {
        // A map file is 768 bytes of key map followed by three tables of 256 bytes at 768, 1024
        // and 1280, 1536 in total. A file of another size is dropped and the driver keeps its own
        // maps.
        if (size == 1536) {
            fileXioIoctl(fd, KBD_IOCTL_SET_KEYMAP, map);
            fileXioIoctl(fd, KBD_IOCTL_SET_SPECIALMAP, map + 768);
            fileXioIoctl(fd, KBD_IOCTL_SET_CTRLMAP, map + 1024);
            fileXioIoctl(fd, KBD_IOCTL_SET_ALTMAP, map + 1280);
        }
        std::printf("Freeing buffer after setting Kbd maps\r");
        // The buffer from readFileToBuffer belongs to this function, used or not.
        std::free(map);
    }
    fileXioClose(fd);
}
