// The drawing kit over the software renderer: global state, queues, VRAM
// allocation, texture upload and the paced flip.
#include <cstring>
#include <memory>

#include "core/console.h"
#include "ee/dmaKit.h"
#include "gs/gs_state.h"

struct GSQueue {
    sim::gs::Queue q;
};

namespace sim::gs {
namespace {

// Sized once and not resized here, so pointers into it stay good for the whole run.
std::vector<uint8_t> &vramStore()
{
    static std::vector<uint8_t> v(GS_VRAM_SIZE, 0);
    return v;
}

// Every global ever made; the system keeps its pointer for the whole run.
std::vector<std::unique_ptr<GSGLOBAL>> &globals()
{
    static std::vector<std::unique_ptr<GSGLOBAL>> g;
    return g;
}
std::vector<std::unique_ptr<GSQueue>> &queues()
{
    // Owns the queues. Each is allocated on its own, so the raw pointers in a GSGLOBAL survive the
    // growth of this vector.
    static std::vector<std::unique_ptr<GSQueue>> q;
    return q;
}

// The global made or given to gsKit_init_screen last; null before the first one and after a reset.
// Shots, frame and pixel read the picture through it.
GSGLOBAL *current = nullptr;
bool windowAllowed = true;
bool hooksInstalled = false;

struct ModeInfo {
    int displayWidth, displayHeight, startX, startY;
};

ModeInfo modeInfo(int mode)
{
    switch (mode) {
    case GS_MODE_PAL: return {704, 576, 32, 32};
    case GS_MODE_VGA_640_60: return {672, 480, 16, 16};
    case GS_MODE_DTV_480P: return {720, 480, 40, 16};
    // Modes not listed, NTSC among them, use this row.
    default: return {704, 480, 32, 16};
    }
}

uint32_t colour32(u64 c) { return uint32_t(c & 0xFFFFFFFFu); }

// Any value other than GS_PERSISTENT selects the one-shot queue.
Queue &activeQueue(GSGLOBAL *g)
{
    return g->ActiveQueue == GS_PERSISTENT ? g->Per_Queue->q : g->Os_Queue->q;
}

// Builds the primitive in its queue slot: a copy through a temporary stalls
// on every one of the thousands of glyph dots a frame queues.
Prim &queuePrim(GSGLOBAL *g, Queue &q, uint8_t type, u64 colour, float x1 = 0, float y1 = 0,
                float x2 = 0, float y2 = 0)
{
    // The reference holds only until the next primitive is added to the queue, so callers fill in
    // extra straight away.
    Prim &p = q.prims.emplace_back();
    p.type = type;
    p.x1 = x1;
    p.y1 = y1;
    p.x2 = x2;
    p.y2 = y2;
    // Blending and test settings are copied now, so changing them later affects only primitives
    // queued afterwards.
    p.blend = g->PrimAlphaEnable;
    p.test = g->Test;
    p.colour = colour32(colour);
    p.alpha = g->PrimAlpha;
    return p;
}

// Describes the frame at ScreenBuffer[0], cropped to stay inside VRAM. Drawing and reading back
// both go through here, so they agree on the size.
Target frameTarget(const GSGLOBAL *g)
{
    int w = g->Width > 0 ? g->Width : 0;
    int h = g->Height > 0 ? g->Height : 0;
    size_t base = g->ScreenBuffer[0] % GS_VRAM_SIZE;
    size_t room = (GS_VRAM_SIZE - base) / 4;
    if (w > 2048)
        w = 2048;
    // Whole rows are dropped when the frame does not fit: room for 100000 pixels at a width of 640
    // leaves 156 rows.
    if (w > 0 && size_t(w) * size_t(h) > room)
        h = int(room / size_t(w));
    return Target{reinterpret_cast<uint32_t *>(vramStore().data() + base), w, h};
}

void installHooks()
{
    // Keeps a second gsKit_init_global_custom from registering the handlers again.
    if (hooksInstalled)
        return;
    hooksInstalled = true;
    sim::setShotHandler([](const std::string &path) {
        if (!current)
            return false;
        return writePng(frame(), path);
    });
    sim::onReset([] { reset(); });
}

}  // namespace

uint8_t *vramBytes() { return vramStore().data(); }

GSGLOBAL *global() { return current; }

const uint8_t *vram() { return vramStore().data(); }

// Returns a copy of the pixels, so later drawing does not change it. With no current global the
// image is left as constructed.
Image frame()
{
    Image img;
    if (!current)
        return img;
    Target t = frameTarget(current);
    img.width = t.width;
    img.height = t.height;
    img.px.assign(t.px, t.px + size_t(t.width) * size_t(t.height));
    return img;
}

uint32_t pixel(int x, int y)
{
    if (!current)
        return 0;
    Target t = frameTarget(current);
    if (x < 0 || y < 0 || x >= t.width || y >= t.height)
        return 0;
    // The top byte is masked off, leaving the three colour bytes. A black pixel therefore reads
    // the same as one outside the frame.
    return t.px[size_t(y) * size_t(t.width) + size_t(x)] & 0x00FFFFFFu;
}

// Counts the one-shot queue alone; persistent primitives are left out.
size_t queuedPrimitives() { return current ? current->Os_Queue->q.prims.size() : 0; }

// Draws into a picture of its own, leaving the frame and the primitives already queued as they
// were. draw must not switch to the persistent queue or run the queues itself, or its primitives
// would miss the picture.
Image renderApart(int width, int height, uint32_t background, const std::function<void()> &draw)
{
    Image img;
    img.width = width;
    img.height = height;
    img.px.assign(size_t(width) * size_t(height), background);
    // With no global there is no queue to collect from: draw is still called, but the picture
    // stays plain background.
    if (!current) {
        draw();
        return img;
    }
    Queue saved = std::move(current->Os_Queue->q);
    // A moved-from queue has no promised contents, so it is cleared before draw fills it.
    current->Os_Queue->q.clear();
    u8 savedQueue = current->ActiveQueue;
    // Primitives left in the persistent queue would be drawn again with each later frame.
    current->ActiveQueue = GS_ONESHOT;
    draw();
    execute(current->Os_Queue->q, Target{img.px.data(), width, height});
    current->Os_Queue->q = std::move(saved);
    current->ActiveQueue = savedQueue;
    return img;
}

void setWindowAllowed(bool on) { windowAllowed = on; }

void reset()
{
    windowClose();
    std::memset(vramStore().data(), 0, GS_VRAM_SIZE);
    // The globals themselves are kept and only their queues are emptied, so pointers the program
    // still holds do not dangle.
    if (current) {
        current->Os_Queue->q.clear();
        current->Per_Queue->q.clear();
    }
    current = nullptr;
}

}  // namespace sim::gs

using namespace sim::gs;

GSGLOBAL *gsKit_init_global_custom(int oneShotSize, int persistentSize)
{
    installHooks();
    auto g = std::make_unique<GSGLOBAL>();
    // Fields not set below start as zero, among them the display offset and the screen buffer
    // addresses.
    std::memset(g.get(), 0, sizeof(GSGLOBAL));
    g->Mode = GS_MODE_NTSC;
    g->Interlace = GS_INTERLACED;
    g->Field = GS_FIELD;
    g->Width = 640;
    g->Height = 448;
    ModeInfo m = modeInfo(g->Mode);
    g->StartX = m.startX;
    g->StartY = m.startY;
    g->PSM = GS_PSM_CT32;
    g->DoubleBuffering = GS_SETTING_ON;
    g->ZBuffering = GS_SETTING_ON;
    g->PrimAAEnable = GS_SETTING_OFF;
    g->PrimAlphaEnable = GS_SETTING_OFF;
    g->PrimAlpha = GS_BLEND_BACK2FRONT;
    g->Test = GS_ATEST_OFF;
    // Until gsKit_mode_switch is called, primitives go to the persistent queue and are repeated at
    // each gsKit_queue_exec.
    g->ActiveQueue = GS_PERSISTENT;
    // The sizes are only recorded; the queues grow as primitives arrive.
    g->OsQueueSize = oneShotSize;
    g->PerQueueSize = persistentSize;
    queues().push_back(std::make_unique<GSQueue>());
    g->Os_Queue = queues().back().get();
    queues().push_back(std::make_unique<GSQueue>());
    g->Per_Queue = queues().back().get();
    // Room set aside up front spares the queue from moving its primitives as it grows during a
    // frame.
    g->Os_Queue->q.prims.reserve(32768);
    // Must be read before the move below, which leaves g empty.
    current = g.get();
    globals().push_back(std::move(g));
    return current;
}

// Lays out VRAM from the mode, size, format and buffering fields, so the program has to set those
// first.
void gsKit_init_screen(GSGLOBAL *g)
{
    if (!g)
        return;
    ModeInfo m = modeInfo(g->Mode);
    g->StartX = m.startX;
    g->StartY = m.startY;
    g->ScreenBuffer[0] = 0;
    u32 frameBytes = gsKit_texture_size(g->Width, g->Height, g->PSM);
    g->ScreenBuffer[1] = g->DoubleBuffering == GS_SETTING_ON ? frameBytes : 0;
    // With both settings on, a 640 by 448 frame of 4-byte pixels takes 1146880 bytes, and two
    // frames plus the Z buffer take 3440640.
    u32 used = frameBytes * (g->DoubleBuffering == GS_SETTING_ON ? 2u : 1u);
    if (g->ZBuffering == GS_SETTING_ON)
        used += frameBytes;
    // Textures are allocated from here. A second call moves the pointer back, so addresses given
    // out earlier can be handed out again.
    g->CurrentPointer = used;
    sim::setPalTiming(g->Mode == GS_MODE_PAL);
    current = g;
    if (windowAllowed && !sim::headless())
        windowOpenFor(g);
}

void gsKit_set_display_offset(GSGLOBAL *g, int x, int y)
{
    if (!g)
        return;
    g->OffsetX = x;
    g->OffsetY = y;
}

void gsKit_mode_switch(GSGLOBAL *g, u8 mode)
{
    // Anything other than GS_ONESHOT counts as persistent.
    if (g)
        g->ActiveQueue = mode == GS_ONESHOT ? GS_ONESHOT : GS_PERSISTENT;
}

void gsKit_clear(GSGLOBAL *g, u64 colour)
{
    if (!g)
        return;
    // Blending is switched off for this primitive, whatever the global's setting, so the clear
    // replaces the old picture instead of mixing with it.
    queuePrim(g, activeQueue(g), PRIM_CLEAR, colour).blend = 0;
}

void gsKit_prim_sprite(GSGLOBAL *g, float x1, float y1, float x2, float y2, int z, u64 colour)
{
    (void)z;
    if (!g)
        return;
    queuePrim(g, activeQueue(g), PRIM_SPRITE, colour, x1, y1, x2, y2);
}

void gsKit_prim_sprite_texture_3d(GSGLOBAL *g, const GSTEXTURE *tex, float x1, float y1, int z1,
                                  float u1, float v1, float x2, float y2, int z2, float u2,
                                  float v2, u64 colour)
{
    (void)z1;
    (void)z2;
    if (!g || !tex)
        return;
    Queue &q = activeQueue(g);
    // extra is the index of the entry pushed next, so the size has to be read before the push.
    queuePrim(g, q, PRIM_TEX_SPRITE, colour, x1, y1, x2, y2).extra = uint32_t(q.texRefs.size());
    // Address, size and filter are copied, so the caller may change its GSTEXTURE afterwards.
    q.texRefs.push_back(TexRef{tex->Vram, tex->Width, tex->Height, tex->PSM, tex->Filter, u1, v1,
                               u2, v2});
}

void gsKit_prim_line_3d(GSGLOBAL *g, float x1, float y1, int z1, float x2, float y2, int z2,
                        u64 colour)
{
    (void)z1;
    (void)z2;
    if (!g)
        return;
    queuePrim(g, activeQueue(g), PRIM_LINE, colour, x1, y1, x2, y2);
}

void gsKit_prim_quad(GSGLOBAL *g, float x1, float y1, float x2, float y2, float x3, float y3,
                     float x4, float y4, int z, u64 colour)
{
    (void)z;
    if (!g)
        return;
    Queue &q = activeQueue(g);
    // The triangles are 1-2-3 and 2-3-4, so corners come in zigzag order, such as (0,0), (10,0),
    // (0,10), (10,10).
    const float tris[2][6] = {{x1, y1, x2, y2, x3, y3}, {x2, y2, x3, y3, x4, y4}};
    for (const auto &t : tris) {
        Prim &p = queuePrim(g, q, PRIM_TRIANGLE, colour, t[0], t[1], t[2], t[3]);
        // A Prim holds two corners, so the third goes to points as an x and y pair. In an empty
        // queue the two triangles get extra 0 and 2.
        p.extra = uint32_t(q.points.size());
        q.points.push_back(t[4]);
        q.points.push_back(t[5]);
    }
}

void gsKit_set_primalpha(GSGLOBAL *g, u64 alpha, u8 perPrim)
{
    if (!g)
        return;
    g->PrimAlpha = alpha;
    g->PrimAlphaEnable = perPrim ? GS_SETTING_ON : GS_SETTING_OFF;
}

void gsKit_set_test(GSGLOBAL *g, u8 preset)
{
    if (g)
        g->Test = preset;
}

// Queued primitives are not drawn here; gsKit_queue_exec does that.
void gsKit_sync_flip(GSGLOBAL *g)
{
    if (!g)
        return;
    // The console's vsync paces the flip: in real time unless a script drives
    // the clock.
    sim::vsync();
}

void gsKit_queue_exec(GSGLOBAL *g)
{
    if (!g)
        return;
    Target t = frameTarget(g);
    // Persistent primitives go first, so one-shot ones land on top. Only the one-shot queue is
    // emptied, which is why the persistent ones come back on the next call.
    execute(g->Per_Queue->q, t);
    execute(g->Os_Queue->q, t);
    g->Os_Queue->q.clear();
    // The picture reaches the window as soon as it is drawn, as the single
    // frame buffer shows it on a TV.
    windowPresent(g);
}

u32 gsKit_texture_size(int w, int h, int psm)
{
    if (w <= 0 || h <= 0)
        return 0;
    // A 24-bit texture counts as 4 bytes a texel, because the upload widens it to that.
    u64 bpp = psm == GS_PSM_CT16 ? 2 : 4;
    u64 size = u64(w) * u64(h) * bpp;
    // Rounds up to a multiple of 256: a 10 by 10 texture of 2-byte texels needs 200 bytes and is
    // given 256.
    size = (size + 255) & ~u64(255);
    // A size that cannot fit is reported as just over VRAM, so gsKit_vram_alloc refuses it and the
    // cast does not cut it short.
    return size > GS_VRAM_SIZE ? GS_VRAM_SIZE + 256 : u32(size);
}

u32 gsKit_vram_alloc(GSGLOBAL *g, u32 size, u8 type)
{
    (void)type;
    if (!g)
        return GSKIT_ALLOC_ERROR;
    u32 at = g->CurrentPointer;
    // Compares with the space left instead of adding, since at + size could wrap around in 32
    // bits.
    if (at > GS_VRAM_SIZE || size > GS_VRAM_SIZE - at)
        return GSKIT_ALLOC_ERROR;
    // Space is handed out in one direction and not given back singly; gsKit_init_screen sets the
    // pointer anew.
    g->CurrentPointer = at + size;
    return at;
}

void gsKit_texture_upload(GSGLOBAL *g, GSTEXTURE *tex)
{
    if (!g || !tex || !tex->Mem || tex->Width <= 0 || tex->Height <= 0)
        return;
    if (tex->Vram >= GS_VRAM_SIZE)
        return;
    uint8_t *dst = vramBytes() + tex->Vram;
    size_t room = GS_VRAM_SIZE - tex->Vram;
    size_t texels = size_t(tex->Width) * size_t(tex->Height);
    const uint8_t *src = static_cast<const uint8_t *>(tex->Mem);
    if (tex->PSM == GS_PSM_CT16) {
        // A texture running past the end of VRAM is cut there instead of being refused.
        size_t n = std::min(texels * 2, room);
        std::memcpy(dst, src, n);
        return;
    }
    // Counts whole texels of 4 bytes in VRAM, so the last one is not written in part.
    size_t n = std::min(texels, room / 4);
    if (tex->PSM == GS_PSM_CT24) {
        for (size_t i = 0; i < n; i++) {
            dst[4 * i] = src[3 * i];
            dst[4 * i + 1] = src[3 * i + 1];
            dst[4 * i + 2] = src[3 * i + 2];
            // The source has no alpha byte, so each texel gets 0x80, which the GS treats as
            // opaque.
            dst[4 * i + 3] = 0x80;
        }
    } else {
        // Formats other than the two above are copied as 4 bytes a texel, and the source must hold
        // that much.
        std::memcpy(dst, src, n * 4);
    }
}

int dmaKit_init(u32 rele, u32 mfd, u32 sts, u32 std, u32 rcyc, u16 fastWaitChannels)
{
    (void)rele;
    (void)mfd;
    (void)sts;
    (void)std;
    (void)rcyc;
    (void)fastWaitChannels;
    return 0;
}

// The EE's DMA controller has ten channels, 0 to 9.
int dmaKit_chan_init(u32 channel) { return channel <= 9 ? 0 : -1; }
