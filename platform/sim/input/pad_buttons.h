// The pad's button bits as a frame carries them (active high here; the
// frame inverts them), and the names scripts give them.
#pragma once
#include <cstdint>

namespace sim {

enum PadBit : uint32_t {
    B_SELECT = 0x0001, B_L3 = 0x0002, B_R3 = 0x0004, B_START = 0x0008,
    B_UP = 0x0010, B_RIGHT = 0x0020, B_DOWN = 0x0040, B_LEFT = 0x0080,
    B_L2 = 0x0100, B_R2 = 0x0200, B_L1 = 0x0400, B_R1 = 0x0800,
    B_TRIANGLE = 0x1000, B_CIRCLE = 0x2000, B_CROSS = 0x4000, B_SQUARE = 0x8000,
};

struct NamedPadBit {
    const char *name;
    uint32_t bit;
};
inline constexpr NamedPadBit kPadButtonNames[] = {
    {"SELECT", B_SELECT}, {"L3", B_L3},         {"R3", B_R3},       {"START", B_START},
    {"UP", B_UP},         {"RIGHT", B_RIGHT},   {"DOWN", B_DOWN},   {"LEFT", B_LEFT},
    {"L2", B_L2},         {"R2", B_R2},         {"L1", B_L1},       {"R1", B_R1},
    {"TRIANGLE", B_TRIANGLE}, {"CIRCLE", B_CIRCLE}, {"CROSS", B_CROSS}, {"SQUARE", B_SQUARE},
};

}  // namespace sim
