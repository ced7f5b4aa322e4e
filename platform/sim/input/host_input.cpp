// The window's keyboard and game controllers as pads and USB keyboard.
#include <SDL.h>

#include <cstdio>

#include "input/input_sim.h"
#include "input/pad_buttons.h"

namespace {

using namespace sim;

// The key that switches the host keyboard between pad 1 and the USB keyboard.
constexpr SDL_Scancode kToggleKey = SDL_SCANCODE_RCTRL;

// Turns SDL events into console input: keys and controller buttons become bits in a pad port, and
// sticks become 0 to 255 positions. Events enter through onEvent, which is registered at load; key
// events go on to hostKeyEvent, and controller events are matched to a port by instance id. The
// flag here chooses where the host keyboard goes, to pad 1 or out as USB key codes, while
// controllers drive the pads in both modes. The toggle key flips it and a reset clears it.
bool typing = false;  // host keyboard is the console's USB keyboard

// Returns 0 for a key without a pad button, which the caller takes as nothing to do.
uint32_t padBitForKey(SDL_Scancode sc)
{
    switch (sc) {
    case SDL_SCANCODE_UP: return B_UP;
    case SDL_SCANCODE_DOWN: return B_DOWN;
    case SDL_SCANCODE_LEFT: return B_LEFT;
    case SDL_SCANCODE_RIGHT: return B_RIGHT;
    case SDL_SCANCODE_RETURN: return B_START;
    case SDL_SCANCODE_BACKSPACE:
    case SDL_SCANCODE_RSHIFT: return B_SELECT;
    case SDL_SCANCODE_Z: return B_SQUARE;
    case SDL_SCANCODE_X: return B_CROSS;
    case SDL_SCANCODE_C: return B_CIRCLE;
    case SDL_SCANCODE_V: return B_TRIANGLE;
    case SDL_SCANCODE_Q: return B_L1;
    case SDL_SCANCODE_W: return B_R1;
    case SDL_SCANCODE_A: return B_L2;
    case SDL_SCANCODE_S: return B_R2;
    case SDL_SCANCODE_E: return B_L3;
    case SDL_SCANCODE_R: return B_R3;
    default: return 0;
    }
}

uint32_t padBitForButton(int b)
{
    switch (b) {
    // Face buttons map by place, not by letter: the bottom one is A on the host and cross on the
    // console.
    case SDL_CONTROLLER_BUTTON_A: return B_CROSS;
    case SDL_CONTROLLER_BUTTON_B: return B_CIRCLE;
    case SDL_CONTROLLER_BUTTON_X: return B_SQUARE;
    case SDL_CONTROLLER_BUTTON_Y: return B_TRIANGLE;
    case SDL_CONTROLLER_BUTTON_BACK: return B_SELECT;
    case SDL_CONTROLLER_BUTTON_START: return B_START;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return B_L3;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return B_R3;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return B_L1;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return B_R1;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return B_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return B_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return B_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return B_RIGHT;
    // L2 and R2 are missing here because SDL reports the triggers as axes; onEvent handles them.
    default: return 0;
    }
}

// Controllers by port: the first one opened drives pad 1, the next pad 2.
SDL_GameController *controllers[2] = {nullptr, nullptr};
// SDL's instance id stays with a controller while it is connected, whereas device indexes shift as
// others come and go.
SDL_JoystickID controllerIds[2] = {-1, -1};
bool controllersUp = false;

int portOfController(SDL_JoystickID id)
{
    for (int p = 0; p < 2; ++p)
        if (controllers[p] && controllerIds[p] == id)
            return p;
    return -1;
}

// Changes just the given bit, so other held buttons stay. The keyboard and the first controller
// share port 0's buttons.
void setBit(int port, uint32_t bit, bool down)
{
    uint32_t &b = sim::padPort(port).buttons;
    b = down ? (b | bit) : (b & ~bit);
}

uint8_t axisToStick(int v)
{
    // Shifts SDL's signed range to 0..255: -32768 gives 0, 0 gives 128 and 32767 gives 255.
    int s = (v + 32768) >> 8;
    return (uint8_t)(s < 0 ? 0 : s > 255 ? 255 : s);
}

void openController(int index)
{
    if (!SDL_IsGameController(index))
        return;
    for (int p = 0; p < 2; ++p) {
        // Takes the first free port; with both in use the new controller is ignored.
        if (controllers[p])
            continue;
        SDL_GameController *gc = SDL_GameControllerOpen(index);
        if (!gc)
            return;
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
        // The startup scan and an added event can both report one controller. Opening it again
        // only raises SDL's reference count, so this close drops the extra reference and the first
        // port keeps working.
        if (portOfController(id) >= 0) {
            SDL_GameControllerClose(gc);
            return;
        }
        controllers[p] = gc;
        controllerIds[p] = id;
        // Only an empty port is changed, so a pad kind already set is kept.
        if (sim::padPort(p).kind == sim::PAD_NONE)
            sim::padPort(p).kind = sim::PAD_DUALSHOCK;
        return;
    }
}

void closeController(SDL_JoystickID id)
{
    int p = portOfController(id);
    if (p < 0)
        return;
    SDL_GameControllerClose(controllers[p]);
    controllers[p] = nullptr;
    controllerIds[p] = -1;
    sim::PadPortState &s = sim::padPort(p);
    // No release events will follow from the removed controller, so held buttons and tilted sticks
    // would otherwise stay stuck.
    s.buttons = 0;
    s.lx = s.ly = s.rx = s.ry = 128;
    // Pad 1 stays plugged in: the host keyboard still drives it.
    if (p == 1)
        s.kind = sim::PAD_NONE;
}

int modsOf(Uint16 m)
{
    int mods = 0;
    if (m & KMOD_SHIFT)
        mods |= sim::KBD_MOD_SHIFT;
    // Right Ctrl is not counted, as it is the toggle key.
    if (m & KMOD_LCTRL)
        mods |= sim::KBD_MOD_CTRL;
    if (m & KMOD_ALT)
        mods |= sim::KBD_MOD_ALT;
    return mods;
}

void onEvent(const void *p)
{
    const SDL_Event &e = *static_cast<const SDL_Event *>(p);
    // Controllers are started on the first event after video is up, because this handler is
    // registered before SDL runs. The scan picks up those already plugged in.
    if (!controllersUp && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        controllersUp = true;
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0)
            SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            openController(i);
    }
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Held keys repeat only while typing on the USB keyboard.
        if (e.key.repeat && (!typing || e.key.keysym.scancode == kToggleKey))
            return;
        sim::hostKeyEvent(e.key.keysym.scancode, e.type == SDL_KEYDOWN, modsOf(e.key.keysym.mod));
        return;
    case SDL_CONTROLLERDEVICEADDED:
        // In an added event "which" is a device index; in the removed event below it is an
        // instance id.
        openController(e.cdevice.which);
        return;
    case SDL_CONTROLLERDEVICEREMOVED:
        closeController(e.cdevice.which);
        return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        int port = portOfController(e.cbutton.which);
        if (port >= 0)
            if (uint32_t bit = padBitForButton(e.cbutton.button))
                setBit(port, bit, e.type == SDL_CONTROLLERBUTTONDOWN);
        return;
    }
    case SDL_CONTROLLERAXISMOTION: {
        int port = portOfController(e.caxis.which);
        if (port < 0)
            return;
        sim::PadPortState &s = sim::padPort(port);
        int v = e.caxis.value;
        switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: s.lx = axisToStick(v); break;
        case SDL_CONTROLLER_AXIS_LEFTY: s.ly = axisToStick(v); break;
        case SDL_CONTROLLER_AXIS_RIGHTX: s.rx = axisToStick(v); break;
        case SDL_CONTROLLER_AXIS_RIGHTY: s.ry = axisToStick(v); break;
        // Triggers run from 0 to 32767, so one counts as pressed just past half way.
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: setBit(port, B_L2, v > 16384); break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: setBit(port, B_R2, v > 16384); break;
        default: break;
        }
        return;
    }
    default:
        return;
    }
}

// Runs at program load; the variable only serves to trigger the registration.
const bool registered = [] {
    sim::setHostEventHandler(onEvent);
    sim::onReset([] { sim::resetHostInput(); });
    return true;
}();

}  // namespace

namespace sim {

bool hostKeyboardIsUsbKeyboard() { return typing; }

void hostKeyEvent(int scancode, bool down, int mods)
{
    SDL_Scancode sc = (SDL_Scancode)scancode;
    if (sc == kToggleKey) {
        // Only the press switches; the release is swallowed too, so neither the pad nor the USB
        // keyboard sees this key.
        if (down) {
            typing = !typing;
            // Releases of keys held during the switch will go to the other route, so pad 1 would
            // keep their buttons pressed.
            padPort(0).buttons = 0;
            std::fprintf(stderr, "host keyboard: %s\n", typing ? "USB keyboard" : "pad 1");
        }
        return;
    }
    if (typing) {
        // SDL scancodes follow the USB HID usage numbers, so the value passes unchanged once it
        // fits a byte. Releases are not sent.
        if (down && sc > 0 && sc < 256)
            pushUsbKeyUsage((uint8_t)sc, mods);
        return;
    }
    if (uint32_t bit = padBitForKey(sc))
        setBit(0, bit, down);
}

void resetHostInput() { typing = false; }

}  // namespace sim
