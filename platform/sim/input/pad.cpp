// The pad client over the console's pad ports: what the script and the window
// plug in and hold (sim::padPort) comes out as the pad manager's states and
// 32-byte frames.
#include "ee/libpad.h"

#include <cstring>

#include "core/console.h"
#include "input/input_sim.h"

namespace {

struct PortClient {
    bool open = false;
    int mainMode = PAD_MMODE_DIGITAL;  // what padSetMainMode last asked for
};

bool padClientUp = false;
PortClient clients[2];

bool validPort(int port, int slot) { return port >= 0 && port < 2 && slot == 0; }

// Frames carry the sticks only in DualShock mode.
bool sticksOn(int port)
{
    return sim::padPort(port).kind == sim::PAD_DUALSHOCK && clients[port].mainMode == PAD_MMODE_DUALSHOCK;
}

const bool registered = [] {
    sim::onReset([] { sim::resetPadClient(); });
    return true;
}();

}  // namespace

namespace sim {
void resetPadClient()
{
    padClientUp = false;
    for (auto &c : clients)
        c = PortClient{};
}
}  // namespace sim

int padInit(int mode)
{
    (void)mode;
    padClientUp = true;
    return 1;
}

int padPortOpen(int port, int slot, void *padArea)
{
    if (!padClientUp || !validPort(port, slot) || padArea == nullptr || clients[port].open)
        return 0;
    clients[port] = PortClient{};
    clients[port].open = true;
    return 1;
}

int padPortClose(int port, int slot)
{
    if (!validPort(port, slot) || !clients[port].open)
        return 0;
    clients[port].open = false;
    return 1;
}

int padGetState(int port, int slot)
{
    if (!validPort(port, slot) || !clients[port].open)
        return PAD_STATE_DISCONN;
    return sim::padPort(port).kind == sim::PAD_NONE ? PAD_STATE_DISCONN : PAD_STATE_STABLE;
}

int padInfoMode(int port, int slot, int infoMode, int index)
{
    if (padGetState(port, slot) != PAD_STATE_STABLE)
        return 0;
    bool dualshock = sim::padPort(port).kind == sim::PAD_DUALSHOCK;
    switch (infoMode) {
    case PAD_MODECURID:
        return sticksOn(port) ? PAD_TYPE_DUALSHOCK : PAD_TYPE_DIGITAL;
    case PAD_MODECUREXID:
        return 0;
    case PAD_MODECUROFFS:
        return sticksOn(port) ? 1 : 0;
    case PAD_MODETABLE:
        // A digital pad has no mode table; a DualShock offers digital and DualShock.
        if (!dualshock)
            return 0;
        if (index == -1)
            return 2;
        if (index == 0)
            return PAD_TYPE_DIGITAL;
        if (index == 1)
            return PAD_TYPE_DUALSHOCK;
        return 0;
    default:
        return 0;
    }
}

int padSetMainMode(int port, int slot, int mode, int lock)
{
    (void)lock;  // the lock only matters to the pad's own mode button, which no pad here has
    if (!validPort(port, slot) || !clients[port].open)
        return 0;
    if (mode != PAD_MMODE_DIGITAL && mode != PAD_MMODE_DUALSHOCK)
        return 0;
    // Asked while unplugged, the mode applies once a pad is plugged in.
    clients[port].mainMode = mode;
    return 1;
}

unsigned char padRead(int port, int slot, padButtonStatus *data)
{
    if (data == nullptr)
        return 0;
    std::memset(data, 0, sizeof *data);
    if (padGetState(port, slot) != PAD_STATE_STABLE)
        return 0;
    const sim::PadPortState &p = sim::padPort(port);
    u16 held = (u16)(p.buttons & 0xFFFF);
    u16 wire = (u16)~held;
    data->ok = 0;
    data->mode = sticksOn(port) ? 0x73 : 0x41;
    data->btnsLo = (u8)(wire & 0xFF);
    data->btnsHi = (u8)(wire >> 8);
    if (sticksOn(port)) {
        data->rjoy_h = p.rx;
        data->rjoy_v = p.ry;
        data->ljoy_h = p.lx;
        data->ljoy_v = p.ly;
    } else {
        data->rjoy_h = data->rjoy_v = data->ljoy_h = data->ljoy_v = 0x80;
    }
    return 1;
}
