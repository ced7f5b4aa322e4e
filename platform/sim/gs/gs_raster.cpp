// The renderer: executes queued primitives into a 32-bit target. No Z buffer:
// primitives land in queue order.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gs/gs_state.h"

namespace sim::gs {
namespace {

inline int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Channel 0 is the lowest byte and 3 the highest, which holds alpha.
inline uint32_t chan(uint32_t c, int i) { return (c >> (8 * i)) & 0xFF; }

// ((A - B) x C >> 7) + D per colour channel; the result keeps the source alpha.
uint32_t blendPixel(uint32_t src, uint32_t dst, uint64_t eq)
{
    // Four two-bit selectors lie in the low byte. For A, B and D, 0 is the source, 1 the target
    // and the rest zero; for C, 0 and 1 pick the source or target alpha and the rest the fixed
    // value from bits 32 to 39.
    int a = int(eq & 3), b = int((eq >> 2) & 3), c = int((eq >> 4) & 3), d = int((eq >> 6) & 3);
    int fix = int((eq >> 32) & 0xFF);
    int as = int(chan(src, 3)), ad = int(chan(dst, 3));
    int cval = c == 0 ? as : (c == 1 ? ad : fix);
    uint32_t out = src & 0xFF000000u;
    for (int i = 0; i < 3; i++) {
        int cs = int(chan(src, i)), cd = int(chan(dst, i));
        int va = a == 0 ? cs : (a == 1 ? cd : 0);
        int vb = b == 0 ? cs : (b == 1 ? cd : 0);
        int vd = d == 0 ? cs : (d == 1 ? cd : 0);
        // With A and C from the source, B and D from the target, source 200, target 100 and alpha
        // 64: (100 * 64 >> 7) + 100 = 150. Alpha 128 gives the full 200. Sums can leave 0 to 255
        // either way, hence the clamp.
        out |= uint32_t(clampByte(((va - vb) * cval >> 7) + vd)) << (8 * i);
    }
    return out;
}

// There is no bounds check here: callers must pass x and y inside the target.
inline void putPixel(const Target &t, int x, int y, uint32_t c, const Prim &p)
{
    uint32_t &d = t.px[size_t(y) * size_t(t.width) + size_t(x)];
    // The test looks at the source alpha, which for textures is the alpha after modulation.
    if (p.test == GS_ATEST_ON && chan(c, 3) == 0)
        return;
    d = p.blend ? blendPixel(c, d, p.alpha) : c;
}

// ceil for a coordinate, by the integer conversion: without SSE4.1 the
// library's ceil costs several times more, four times a sprite. Coordinates
// far off the target are clamped first (it is at most 2048 wide).
inline int ceilCoord(float v)
{
    // Written as a negated comparison so that NaN is caught too; converting NaN or a huge float to
    // int is undefined.
    if (!(v > -1e8f))
        v = -1e8f;
    if (!(v < 1e8f))
        v = 1e8f;
    int i = int(v);
    // The conversion cuts towards zero, so one is added only if that fell short: 2.3 becomes 2,
    // then 3, while -2.3 becomes -2 and stays.
    return i + (float(i) < v);
}

// The pixel span [lo, hi) that a primitive edge pair covers, clipped to n.
inline void span(float a, float b, int n, int &lo, int &hi)
{
    // Corners may come in either order. Edges 0 to 2.5 cover pixels 0, 1, 2 and edges 2.5 to 5
    // cover 3, 4, so neighbours neither overlap nor leave a gap. Off the target lo can reach or
    // pass hi, and callers must check for that.
    if (b < a)
        std::swap(a, b);
    lo = ceilCoord(a);
    hi = ceilCoord(b);
    lo = std::max(lo, 0);
    hi = std::min(hi, n);
}

// Wide rows are copied from the first one: a block copy is several times
// faster than the element loop for the clears and panels of every frame.
void fillRect(const Target &t, int x0, int y0, int x1, int y1, uint32_t colour)
{
    // The rectangle must be non-empty and inside the target; a negative width would become a huge
    // count. Blending and the alpha test are not applied.
    const size_t n = size_t(x1 - x0);
    uint32_t *first = t.px + size_t(y0) * size_t(t.width) + x0;
    if (n == 1) {
        // A glyph column: most sprites of a frame of text.
        for (int y = y0; y < y1; y++, first += t.width)
            *first = colour;
        return;
    }
    std::fill(first, first + n, colour);
    for (int y = y0 + 1; y < y1; y++) {
        uint32_t *row = t.px + size_t(y) * size_t(t.width) + x0;
        if (n >= 16)
            std::memcpy(row, first, n * sizeof *row);
        else
            std::fill(row, row + n, colour);
    }
}

void fillSprite(const Prim &p, const Target &t)
{
    int x0, x1, y0, y1;
    span(p.x1, p.x2, t.width, x0, x1);
    span(p.y1, p.y2, t.height, y0, y1);
    if (x0 >= x1 || y0 >= y1)
        return;
    // Without blending or the alpha test no pixel depends on what is already there or on its
    // alpha, so whole rows can be written.
    if (!p.blend && p.test != GS_ATEST_ON) {
        fillRect(t, x0, y0, x1, y1, p.colour);
        return;
    }
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            putPixel(t, x, y, p.colour, p);
}

inline uint32_t texel(const uint8_t *vram, const TexRef &r, int u, int v)
{
    // Coordinates outside the texture repeat its edge texels; sampleLinear counts on this for its
    // neighbours at the border.
    u = std::clamp(u, 0, r.width - 1);
    v = std::clamp(v, 0, r.height - 1);
    size_t bpp = r.psm == GS_PSM_CT16 ? 2 : 4;
    size_t off = size_t(r.vram) + (size_t(v) * size_t(r.width) + size_t(u)) * bpp;
    // Texels that would reach past the end of video memory read as 0, which has zero alpha.
    if (off + bpp > GS_VRAM_SIZE)
        return 0;
    const uint8_t *s = vram + off;
    if (bpp == 2) {
        unsigned w = unsigned(s[0]) | unsigned(s[1]) << 8;
        unsigned r5 = w & 31, g5 = (w >> 5) & 31, b5 = (w >> 10) & 31;
        // Five bits move to the top of each byte, so 31 becomes 248, and the top bit becomes alpha
        // 0x80: 0x801F gives 0x800000F8.
        return (r5 << 3) | (g5 << 11) | (b5 << 19) | ((w & 0x8000) ? 0x80000000u : 0);
    }
    uint32_t c = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24;
    // The fourth byte is still stored per texel but ignored; alpha is fixed at 0x80.
    if (r.psm == GS_PSM_CT24)
        c = (c & 0x00FFFFFFu) | 0x80000000u;
    return c;
}

uint32_t sampleLinear(const uint8_t *vram, const TexRef &r, float u, float v)
{
    // Texel centres lie at halves. u = 3.5 becomes 3.0 and gives texel 3 alone, while u = 4.0
    // becomes 3.5 and mixes texels 3 and 4 equally.
    u -= 0.5f;
    v -= 0.5f;
    // floor, not a plain conversion: u can be negative here, and cutting towards zero would make
    // the weight negative.
    int iu = int(std::floor(u)), iv = int(std::floor(v));
    float fu = u - float(iu), fv = v - float(iv);
    uint32_t c00 = texel(vram, r, iu, iv), c10 = texel(vram, r, iu + 1, iv);
    uint32_t c01 = texel(vram, r, iu, iv + 1), c11 = texel(vram, r, iu + 1, iv + 1);
    uint32_t out = 0;
    for (int i = 0; i < 4; i++) {
        float top = float(chan(c00, i)) * (1 - fu) + float(chan(c10, i)) * fu;
        float bot = float(chan(c01, i)) * (1 - fu) + float(chan(c11, i)) * fu;
        out |= uint32_t(clampByte(int(top * (1 - fv) + bot * fv + 0.5f))) << (8 * i);
    }
    return out;
}

// The texel modulated by the vertex colour: 0x80 in a channel keeps it.
inline uint32_t modulate(uint32_t t, uint32_t c)
{
    // 100 times 0x80 stays 100 and 100 times 0xFF gives 199; larger products stop at 255. Alpha is
    // scaled in the same way.
    uint32_t out = 0;
    for (int i = 0; i < 4; i++)
        out |= uint32_t(clampByte(int(chan(t, i) * chan(c, i)) >> 7)) << (8 * i);
    return out;
}

void texSprite(const Prim &p, const TexRef &r, const Target &t)
{
    // A size of zero would give texel a clamp range whose upper end lies below its lower one.
    if (r.width <= 0 || r.height <= 0)
        return;
    int x0, x1, y0, y1;
    span(p.x1, p.x2, t.width, x0, x1);
    span(p.y1, p.y2, t.height, y0, y1);
    if (x0 >= x1 || y0 >= y1 || p.x1 == p.x2 || p.y1 == p.y2)
        return;
    const uint8_t *vram = vramBytes();
    // The steps use the corners as given, unsorted, so swapping them on one axis mirrors the
    // image.
    float du = (r.u2 - r.u1) / (p.x2 - p.x1), dv = (r.v2 - r.v1) / (p.y2 - p.y1);
    for (int y = y0; y < y1; y++) {
        float v = r.v1 + (float(y) + 0.5f - p.y1) * dv;
        for (int x = x0; x < x1; x++) {
            // Measured from the sprite's own corner and not from x0, so clipping at the target's
            // edge does not shift the texture.
            float u = r.u1 + (float(x) + 0.5f - p.x1) * du;
            uint32_t c = r.filter == GS_FILTER_LINEAR
                             ? sampleLinear(vram, r, u, v)
                             : texel(vram, r, int(std::floor(u)), int(std::floor(v)));
            putPixel(t, x, y, modulate(c, p.colour), p);
        }
    }
}

// Integer Bresenham with both end points drawn; coordinates lose their fraction first. From (0,0)
// to (4,2) it visits (1,1), (2,1) and (3,2) in between.
void line(const Prim &p, const Target &t)
{
    int x0 = int(p.x1), y0 = int(p.y1), x1 = int(p.x2), y1 = int(p.y2);
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // The step limit bounds the work for far-off end points. Points outside the target are walked
    // over but not drawn.
    for (int guard = 0; guard < 1 << 16; guard++) {
        if (x0 >= 0 && y0 >= 0 && x0 < t.width && y0 < t.height)
            putPixel(t, x0, y0, p.colour, p);
        if (x0 == x1 && y0 == y1)
            break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void triangle(const Prim &p, float x3, float y3, const Target &t)
{
    float xs[3] = {p.x1, p.x2, x3}, ys[3] = {p.y1, p.y2, y3};
    // Twice the signed area: its sign tells the winding, and zero means the corners lie on one
    // line.
    float area = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (ys[1] - ys[0]) * (xs[2] - xs[0]);
    if (area == 0)
        return;
    int x0, x1, y0, y1;
    span(std::min({xs[0], xs[1], xs[2]}), std::max({xs[0], xs[1], xs[2]}), t.width, x0, x1);
    span(std::min({ys[0], ys[1], ys[2]}), std::max({ys[0], ys[1], ys[2]}), t.height, y0, y1);
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            float px = float(x) + 0.5f, py = float(y) + 0.5f;
            bool inside = true;
            for (int i = 0; i < 3 && inside; i++) {
                int j = (i + 1) % 3;
                float e = (xs[j] - xs[i]) * (py - ys[i]) - (ys[j] - ys[i]) * (px - xs[i]);
                // The sign compared follows the winding, so both directions fill. A centre exactly
                // on an edge counts as inside.
                inside = area > 0 ? e >= 0 : e <= 0;
            }
            if (inside)
                putPixel(t, x, y, p.colour, p);
        }
}

}  // namespace

// Later primitives draw over earlier ones, so the queue order is the depth order. A target without
// pixels is skipped whole.
void execute(const Queue &q, const Target &t)
{
    if (!t.px || t.width <= 0 || t.height <= 0)
        return;
    for (const Prim &p : q.prims) {
        switch (p.type) {
        case PRIM_CLEAR:
            fillRect(t, 0, 0, t.width, t.height, p.colour);
            break;
        case PRIM_SPRITE: fillSprite(p, t); break;
        // The meaning of extra depends on the type: here an index into texRefs, for a triangle the
        // place in points where the third corner's x and then y stand.
        case PRIM_TEX_SPRITE: texSprite(p, q.texRefs[p.extra], t); break;
        case PRIM_LINE: line(p, t); break;
        case PRIM_TRIANGLE: triangle(p, q.points[p.extra], q.points[p.extra + 1], t); break;
        }
    }
}

}  // namespace sim::gs
