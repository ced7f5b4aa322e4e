// The Graphics Synthesizer drawing kit: a global state, a one-shot queue of
// primitives executed at gsKit_queue_exec, one frame buffer in the 4 MB of
// VRAM, textures placed from the allocation pointer.
#pragma once
#include "ee/types.h"

// ---- switches, modes and formats ------------------------------------------
enum : u8 { GS_SETTING_OFF = 0, GS_SETTING_ON = 1 };
enum : u8 { GS_NONINTERLACED = 0, GS_INTERLACED = 1 };
enum : u8 { GS_FIELD = 0, GS_FRAME = 1 };

// Video modes (GS mode numbers).
enum : s16 {
    GS_MODE_NTSC = 0x02,
    GS_MODE_PAL = 0x03,
    GS_MODE_VGA_640_60 = 0x1A,
    GS_MODE_DTV_480P = 0x50,
};

// Queues for gsKit_mode_switch.
enum : u8 { GS_PERSISTENT = 0, GS_ONESHOT = 1 };

// Pixel storage formats.
enum : u8 { GS_PSM_CT32 = 0x00, GS_PSM_CT24 = 0x01, GS_PSM_CT16 = 0x02 };

// Texture filters.
enum : u8 { GS_FILTER_NEAREST = 0, GS_FILTER_LINEAR = 1 };

// VRAM allocation kinds for gsKit_vram_alloc.
enum : u8 { GSKIT_ALLOC_SYSBUFFER = 0, GSKIT_ALLOC_USERBUFFER = 1 };
// gsKit_vram_alloc's result when the VRAM is exhausted.
#define GSKIT_ALLOC_ERROR 0xFFFFFFFFu

// Alpha test presets for gsKit_set_test.
enum : u8 { GS_ATEST_OFF = 0, GS_ATEST_ON = 1 };

// 4 MB of VRAM.
#define GS_VRAM_SIZE 0x400000u

// ---- colours ------------------------------------------------------------------
// A colour: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31 (0x80 is
// full), q above them (unused here).
#define GS_SETREG_RGBAQ(r, g, b, a, q)                                         \
    ((u64)((r) & 0xFF) | ((u64)((g) & 0xFF) << 8) | ((u64)((b) & 0xFF) << 16) | \
     ((u64)((a) & 0xFF) << 24) | ((u64)((q) & 0xFFFFFFFF) << 32))
#define GS_SETREG_RGBA(r, g, b, a) GS_SETREG_RGBAQ(r, g, b, a, 0)

// Blend equation ((A - B) x C >> 7) + D. A, B, D: 0 source colour,
// 1 destination colour, 2 zero. C: 0 source alpha, 1 destination alpha,
// 2 the fixed value FIX.
#define GS_SETREG_ALPHA(A, B, C, D, FIX)                                           \
    ((u64)((A) & 3) | ((u64)((B) & 3) << 2) | ((u64)((C) & 3) << 4) |               \
     ((u64)((D) & 3) << 6) | ((u64)((FIX) & 0xFF) << 32))
// Source over destination by the source alpha.
#define GS_BLEND_BACK2FRONT GS_SETREG_ALPHA(0, 1, 0, 1, 0)

// ---- state -----------------------------------------------------------------
struct GSQueue;

struct GSGLOBAL {
    s16 Mode;              // video mode (GS_MODE_*)
    u8 Interlace;          // GS_INTERLACED or GS_NONINTERLACED
    u8 Field;              // GS_FIELD or GS_FRAME
    int Width;             // frame buffer width in pixels
    int Height;            // frame buffer height in pixels
    int Aspect;            // unused here
    int StartX;            // display start of the mode; bounds the offsets
    int StartY;
    int OffsetX;           // display offset set by gsKit_set_display_offset
    int OffsetY;
    u8 PSM;                // frame buffer format
    u8 PSMZ;               // unused: there is no Z buffer here
    u8 DoubleBuffering;    // GS_SETTING_OFF: one frame buffer
    u8 ZBuffering;         // GS_SETTING_OFF: the order of drawing decides
    u8 PrimAAEnable;       // per-primitive antialiasing
    u8 PrimAlphaEnable;    // blend primitives with PrimAlpha
    u64 PrimAlpha;         // blend equation (GS_SETREG_ALPHA)
    u8 Test;               // alpha test preset (GS_ATEST_*)
    u32 ScreenBuffer[2];   // VRAM address of the frame buffer
    u32 CurrentPointer;    // where the next VRAM allocation starts
    u8 ActiveQueue;        // GS_ONESHOT or GS_PERSISTENT
    GSQueue *Os_Queue;     // the one-shot queue
    GSQueue *Per_Queue;    // the persistent queue
    int OsQueueSize;       // bytes given at creation
    int PerQueueSize;
};

struct GSTEXTURE {
    int Width;
    int Height;
    u8 PSM;           // GS_PSM_CT24 (3 bytes a pixel) or GS_PSM_CT32 (4 bytes: R, G, B, A)
    u8 ClutPSM;       // unused: no palettes
    u8 Filter;        // GS_FILTER_NEAREST or GS_FILTER_LINEAR
    u8 Delayed;       // unused
    u32 TBW;          // unused
    void *Mem;        // the pixels, rows from the top
    void *Clut;       // unused
    u32 Vram;         // VRAM address of the uploaded pixels
    u32 VramClut;     // unused
};

// ---- calls ------------------------------------------------------------------
// Creates the global state with queues of the given byte sizes; NTSC defaults.
GSGLOBAL *gsKit_init_global_custom(int oneShotSize, int persistentSize);
// Sets the screen up for Mode/Width/Height/Interlace/Field: places the frame
// buffer at VRAM 0, sets StartX/StartY and CurrentPointer past the frame.
void gsKit_init_screen(GSGLOBAL *gsGlobal);
// Moves the displayed picture by (x, y) from the mode's display start.
void gsKit_set_display_offset(GSGLOBAL *gsGlobal, int x, int y);
// Chooses the queue that drawing goes into (GS_ONESHOT or GS_PERSISTENT).
void gsKit_mode_switch(GSGLOBAL *gsGlobal, u8 mode);
// Queues a fill of the whole frame with colour.
void gsKit_clear(GSGLOBAL *gsGlobal, u64 colour);
// Queues a filled sprite from corner (x1, y1) to (x2, y2).
void gsKit_prim_sprite(GSGLOBAL *gsGlobal, float x1, float y1, float x2, float y2, int z,
                       u64 colour);
// Queues a textured sprite: texel (u1, v1) at corner (x1, y1), (u2, v2) at
// (x2, y2), the texels modulated by colour (0x80 in a channel keeps it).
void gsKit_prim_sprite_texture_3d(GSGLOBAL *gsGlobal, const GSTEXTURE *tex, float x1, float y1,
                                  int z1, float u1, float v1, float x2, float y2, int z2,
                                  float u2, float v2, u64 colour);
// Queues a one-pixel line from (x1, y1) to (x2, y2).
void gsKit_prim_line_3d(GSGLOBAL *gsGlobal, float x1, float y1, int z1, float x2, float y2,
                        int z2, u64 colour);
// Queues a filled quadrilateral with corners in the order 1, 2, 3, 4 (two
// triangles 1-2-3 and 2-3-4).
void gsKit_prim_quad(GSGLOBAL *gsGlobal, float x1, float y1, float x2, float y2, float x3,
                     float y3, float x4, float y4, int z, u64 colour);
// Sets the blend equation and whether primitives use it (PrimAlphaEnable).
void gsKit_set_primalpha(GSGLOBAL *gsGlobal, u64 alpha, u8 perPrim);
// Sets the alpha test preset.
void gsKit_set_test(GSGLOBAL *gsGlobal, u8 preset);
// Waits for the vertical blank and shows the frame.
void gsKit_sync_flip(GSGLOBAL *gsGlobal);
// Executes the one-shot queue into the frame buffer and empties it.
void gsKit_queue_exec(GSGLOBAL *gsGlobal);
// VRAM bytes a texture of w x h pixels in format psm takes.
u32 gsKit_texture_size(int w, int h, int psm);
// Hands out size bytes of VRAM at CurrentPointer and moves it on; the address,
// or GSKIT_ALLOC_ERROR when it would pass the end of VRAM.
u32 gsKit_vram_alloc(GSGLOBAL *gsGlobal, u32 size, u8 type);
// Copies tex->Mem into VRAM at tex->Vram.
void gsKit_texture_upload(GSGLOBAL *gsGlobal, GSTEXTURE *tex);
