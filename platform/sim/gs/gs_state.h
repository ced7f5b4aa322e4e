// Internals shared by the files of the simulated GS.
#pragma once
#include <cstdint>
#include <vector>

#include "ee/gsKit.h"
#include "gs/gs_sim.h"

namespace sim::gs {

enum PrimType : uint8_t { PRIM_CLEAR, PRIM_SPRITE, PRIM_TEX_SPRITE, PRIM_LINE, PRIM_TRIANGLE };

// A textured sprite's texture as it was when the sprite was queued.
struct TexRef {
    uint32_t vram;
    int width;
    int height;
    uint8_t psm;
    uint8_t filter;
    float u1, v1, u2, v2;
};

struct Prim {
    uint8_t type;
    uint8_t blend;  // PrimAlphaEnable at the time of queuing
    uint8_t test;   // alpha test at the time of queuing
    uint8_t pad = 0;
    float x1, y1, x2, y2;
    uint32_t colour;  // 0xAABBGGRR
    uint32_t extra;   // index into texRefs (textured sprite) or into points (triangle)
    uint64_t alpha;   // blend equation at the time of queuing
};

// The one-shot queue behind GSGLOBAL::Os_Queue.
struct Queue {
    std::vector<Prim> prims;
    std::vector<TexRef> texRefs;
    std::vector<float> points;  // third corners of triangles: x3, y3
    void clear()
    {
        prims.clear();
        texRefs.clear();
        points.clear();
    }
};

// A target the queue is executed into: 32-bit pixels, width x height.
struct Target {
    uint32_t *px;
    int width;
    int height;
};

uint8_t *vramBytes();
void execute(const Queue &q, const Target &t);

// The display: the window, when one is open.
bool windowOpen();
void windowOpenFor(GSGLOBAL *g);
void windowPresent(const GSGLOBAL *g);
void windowClose();

}  // namespace sim::gs
