// Area-weighted resampling in integers: 12-bit weights per axis, 32-bit sums,
// the result taken from the top byte of each sum.
#include "launcher/bitmap_scale.h"

#include <cstdlib>
#include <cstring>

namespace {

// Resamples 24-bit bitmaps by area and turns them by quarters, on memory that is counted as it is
// taken and freed. makeResampleWeights describes one axis as a table; shrinking accumulates source
// rows in ShrinkStream and hands finished rows to a sink, while enlarging reads the source pixels
// around each target pixel. scaleRgb picks between the two and owns the new bitmap until it
// succeeds. The counters are plain globals, so allocations and frees must not run at the same
// time.
size_t liveBytes = 0;
size_t peakBytes = 0;

// Each block keeps its size in front of the pixels.
constexpr size_t kHeader = 64;

}  // namespace

void *bitmapAlloc(size_t bytes)
{
    if (bytes > (size_t(1) << 40))
        return nullptr;
    // aligned_alloc wants a multiple of the alignment: 100 bytes plus the header become 192.
    size_t rounded = (bytes + kHeader + 63) & ~size_t(63);
    auto *block = static_cast<unsigned char *>(std::aligned_alloc(64, rounded));
    if (!block)
        return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    liveBytes += bytes;
    if (liveBytes > peakBytes)
        peakBytes = liveBytes;
    return block + kHeader;
}

void bitmapFree(void *p)
{
    if (!p)
        return;
    auto *block = static_cast<unsigned char *>(p) - kHeader;
    size_t bytes;
    std::memcpy(&bytes, block, sizeof bytes);
    liveBytes -= bytes;
    std::free(block);
}

size_t bitmapBytesLive() { return liveBytes; }
size_t bitmapBytesPeak() { return peakBytes; }
void resetBitmapPeak() { peakBytes = liveBytes; }

// Walks the larger size, count, in steps of other, which must not exceed it. A second weight of 0
// means the step stays inside the current cell, -1 that it ends exactly on the edge, and a
// positive one is the share of the next cell. Shrinking 3 to 2 gives (2730, 0), (1365, 1365),
// (2730, -1); enlarging 2 to 3 gives (4096, 0), (2048, 2048), (4096, -1). Divisions round down, so
// a cell's weights never sum above 4096.
int32_t *makeResampleWeights(int count, int other, int shrink)
{
    if (count <= 0 || other <= 0)
        return nullptr;
    auto *w = static_cast<int32_t *>(bitmapAlloc(size_t(count) * 2 * sizeof(int32_t)));
    if (!w)
        return nullptr;
    const int64_t full = shrink ? (int64_t(other) * 4096) / count : 4096;
    const int64_t div = shrink ? count : other;
    int64_t pos = 0;
    for (int i = 0; i < count; i++) {
        int64_t a = pos + other;
        if (a > count) {
            w[2 * i] = int32_t(((count - pos) * 4096) / div);
            w[2 * i + 1] = int32_t(((a - count) * 4096) / div);
            pos = a - count;
        } else if (a == count) {
            w[2 * i] = int32_t(full);
            w[2 * i + 1] = -1;
            pos = 0;
        } else {
            w[2 * i] = int32_t(full);
            w[2 * i + 1] = 0;
            pos = a;
        }
    }
    return w;
}

int resampleDirection(int sw, int sh, int dw, int dh)
{
    if ((dw < sw && sh < dh) || (dh < sh && sw < dw))
        return -1;
    return (sw < dw || sh < dh) ? 0 : 1;
}

// ---- shrinking, one source row at a time -----------------------------------

ShrinkStream::~ShrinkStream() { release(); }

// Clearing the pointers lets begin and the destructor call this repeatedly, and a null xw_ makes
// feed ignore rows after a failed begin.
void ShrinkStream::release()
{
    bitmapFree(xw_);
    bitmapFree(yw_);
    bitmapFree(cur_);
    bitmapFree(next_);
    bitmapFree(row_);
    bitmapFree(cells_);
    cells_ = nullptr;
    xw_ = yw_ = nullptr;
    cur_ = next_ = nullptr;
    row_ = nullptr;
}

bool ShrinkStream::begin(int sw, int sh, int dw, int dh, Sink sink, void *context)
{
    release();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || dw > sw || dh > sh)
        return false;
    sw_ = sw, sh_ = sh, dw_ = dw, dh_ = dh;
    rowsIn_ = rowsOut_ = 0;
    sink_ = sink;
    context_ = context;
    xw_ = makeResampleWeights(sw, dw, 1);
    yw_ = makeResampleWeights(sh, dh, 1);
    // One spare cell: a straddling step adds to the cell after the current.
    size_t cells = (size_t(dw) + 1) * 3;
    cur_ = static_cast<uint32_t *>(bitmapAlloc(cells * sizeof(uint32_t)));
    next_ = static_cast<uint32_t *>(bitmapAlloc(cells * sizeof(uint32_t)));
    row_ = static_cast<uint8_t *>(bitmapAlloc(size_t(dw) * 3));
    cells_ = static_cast<int32_t *>(bitmapAlloc(size_t(dw) * 3 * sizeof(int32_t)));
    if (!xw_ || !yw_ || !cur_ || !next_ || !row_ || !cells_) {
        release();
        return false;
    }
    // A shrinking table gives every step inside a cell the same weight, so
    // the pixels inside a cell can be summed first and weighed once: the
    // same integers as weighing each, without a branch per pixel.
    fullX_ = uint32_t((int64_t(dw) * 4096) / sw);
    int cell = 0, inside = 0;
    for (int i = 0; i < sw && cell < dw; i++) {
        // A zero second weight keeps the pixel inside the cell; any other value closes it. For 3
        // to 2 the runs are (1, 1365, 1365) and (0, 2730, 0), the -1 having become 0.
        if (xw_[2 * i + 1] == 0) {
            inside++;
            continue;
        }
        cells_[3 * cell] = inside;
        cells_[3 * cell + 1] = xw_[2 * i];
        cells_[3 * cell + 2] = xw_[2 * i + 1] > 0 ? xw_[2 * i + 1] : 0;
        cell++;
        inside = 0;
    }
    std::memset(cur_, 0, cells * sizeof(uint32_t));
    std::memset(next_, 0, cells * sizeof(uint32_t));
    return true;
}

// Adds one source row to cur_, and its share below a cell edge to next_. Both axes' weights sum to
// at most 4096, so a sum stays within 2^24 * 255 and fits 32 bits.
void ShrinkStream::feed(const uint8_t *s)
{
    if (!xw_ || rowsIn_ >= sh_ || rowsOut_ >= dh_)
        return;
    const uint32_t ya = uint32_t(yw_[2 * rowsIn_]);
    const int32_t yb = yw_[2 * rowsIn_ + 1];
    const uint32_t ybu = yb > 0 ? uint32_t(yb) : 0;
    const uint32_t insideA = fullX_ * ya, insideB = fullX_ * ybu;
    uint32_t *c = cur_;
    uint32_t *n = next_;
    for (int k = 0; k < dw_; k++, c += 3, n += 3) {
        const int32_t *cell = cells_ + 3 * k;
        uint32_t s0 = 0, s1 = 0, s2 = 0;
        for (int i = cell[0]; i > 0; i--, s += 3)
            s0 += s[0], s1 += s[1], s2 += s[2];
        // The pixel that ends the cell, and what of it falls into the next.
        const uint32_t xa = uint32_t(cell[1]), xb = uint32_t(cell[2]);
        const uint32_t ea = xa * ya;
        c[0] += insideA * s0 + ea * s[0];
        c[1] += insideA * s1 + ea * s[1];
        c[2] += insideA * s2 + ea * s[2];
        // The straddling pixel is consumed here once, so its share of the next cell has to be
        // added now.
        if (xb) {
            const uint32_t ba = xb * ya;
            c[3] += ba * s[0], c[4] += ba * s[1], c[5] += ba * s[2];
        }
        if (ybu) {
            const uint32_t eb = xa * ybu;
            n[0] += insideB * s0 + eb * s[0];
            n[1] += insideB * s1 + eb * s[1];
            n[2] += insideB * s2 + eb * s[2];
            if (xb) {
                const uint32_t bb = xb * ybu;
                n[3] += bb * s[0], n[4] += bb * s[1], n[5] += bb * s[2];
            }
        }
        s += 3;
    }
    rowsIn_++;
    // The destination row still needs more source rows.
    if (yb == 0)
        return;
    const size_t bytes = size_t(dw_) * 3;
    for (size_t k = 0; k < bytes; k++)
        row_[k] = uint8_t(cur_[k] >> 24);
    // row_ is reused for the next destination row, so the sink must copy what it wants to keep.
    sink_(context_, row_);
    rowsOut_++;
    uint32_t *t = cur_;
    // next_ already holds the straddling row's share and becomes the current sums; the old buffer
    // is cleared to collect the following row.
    cur_ = next_;
    next_ = t;
    std::memset(next_, 0, (size_t(dw_) + 1) * 3 * sizeof(uint32_t));
}

// ---- whole bitmaps -----------------------------------------------------------

void copyRowInto(void *context, const uint8_t *row)
{
    auto *r = static_cast<RowsInto *>(context);
    std::memcpy(r->at, row, r->bytes);
    // Only the pixel bytes were copied; a row of 5 pixels fills 15 of its 16 bytes and the padding
    // is left alone.
    r->at += r->stride;
}

int shrinkRgb(const uint8_t *source, int sw, int sh, uint8_t *target, int dw, int dh)
{
    ShrinkStream walk;
    RowsInto into{target, rgbStride(dw), size_t(dw) * 3};
    if (!walk.begin(sw, sh, dw, dh, copyRowInto, &into))
        return 0;
    const size_t stride = rgbStride(sw);
    for (int j = 0; j < sh; j++)
        walk.feed(source + size_t(j) * stride);
    return 1;
}

// Each target pixel blends at most two source columns and two rows. The neighbours are read only
// for positive weights, which keeps the last column and row from reading past the source.
int enlargeRgb(const uint8_t *source, int sw, int sh, uint8_t *target, int dw, int dh)
{
    if (sw <= 0 || sh <= 0 || dw < sw || dh < sh)
        return 0;
    int32_t *xw = makeResampleWeights(dw, sw, 0);
    int32_t *yw = makeResampleWeights(dh, sh, 0);
    if (!xw || !yw) {
        bitmapFree(xw);
        bitmapFree(yw);
        return 0;
    }
    const size_t sStride = rgbStride(sw), dStride = rgbStride(dw);
    const uint8_t *r0 = source;
    for (int r = 0; r < dh; r++) {
        const uint32_t ya = uint32_t(yw[2 * r]);
        const int32_t yb = yw[2 * r + 1];
        const uint8_t *p = r0;
        const uint8_t *q = r0 + sStride;  // the row below, read only when yb > 0
        uint8_t *o = target + size_t(r) * dStride;
        for (int k = 0; k < dw; k++, o += 3) {
            const uint32_t xa = uint32_t(xw[2 * k]);
            const int32_t xb = xw[2 * k + 1];
            for (int c = 0; c < 3; c++) {
                uint32_t sum = xa * ya * p[c];
                if (xb > 0)
                    sum += uint32_t(xb) * ya * p[3 + c];
                if (yb > 0) {
                    sum += xa * uint32_t(yb) * q[c];
                    if (xb > 0)
                        sum += uint32_t(xb) * uint32_t(yb) * q[3 + c];
                }
                o[c] = uint8_t(sum >> 24);
            }
            // Both -1 and a positive weight mean that the source pixel is used up; rows below
            // follow the same rule.
            if (xb != 0)
                p += 3, q += 3;
        }
        if (yb != 0)
            r0 += sStride;
    }
    bitmapFree(xw);
    bitmapFree(yw);
    return 1;
}

// The shift by 12 stands for the vertical weight of 4096, so the result matches enlargeRgb when
// the height stays.
void enlargeRgbRow(const int32_t *xw, const uint8_t *p, uint8_t *o, int dw)
{
    for (int k = 0; k < dw; k++, o += 3) {
        const uint32_t xa = uint32_t(xw[2 * k]) << 12;
        const int32_t xb = xw[2 * k + 1];
        for (int c = 0; c < 3; c++) {
            uint32_t sum = xa * p[c];
            if (xb > 0)
                sum += (uint32_t(xb) << 12) * p[3 + c];
            o[c] = uint8_t(sum >> 24);
        }
        if (xb != 0)
            p += 3;
    }
}

int scaleRgb(const uint8_t *source, int sw, int sh, uint8_t **out, int dw, int dh)
{
    *out = nullptr;
    // Only the low 16 bits count, so a size of 65536 becomes 0 and is refused.
    sw &= 0xFFFF, sh &= 0xFFFF, dw &= 0xFFFF, dh &= 0xFFFF;
    int direction = resampleDirection(sw, sh, dw, dh);
    if (direction < 0 || sw == 0 || sh == 0 || dw == 0 || dh == 0)
        return 0;
    // Rows are padded, and the padding bytes are never written. The caller releases the bitmap
    // with bitmapFree.
    auto *bitmap = static_cast<uint8_t *>(bitmapAlloc(rgbStride(dw) * size_t(dh)));
    if (!bitmap)
        return 0;
    int ok = direction == 0 ? enlargeRgb(source, sw, sh, bitmap, dw, dh)
                            : shrinkRgb(source, sw, sh, bitmap, dw, dh);
    if (!ok) {
        bitmapFree(bitmap);
        return 0;
    }
    *out = bitmap;
    return 1;
}

// Rows are tightly packed on both sides, so scaleRgb output fits directly only when its width is a
// multiple of 4. The buffers must not overlap, since source pixels are read after target pixels
// are written.
int rotateRgb(const uint8_t *source, int w, int h, uint8_t *target, int turn)
{
    if (w <= 0 || h <= 0 || (turn != 1 && turn != 3))
        return 0;
    // Target rows are h pixels wide, and there are w of them.
    for (int i = 0; i < w; i++) {
        uint8_t *t = target + size_t(i) * size_t(h) * 3;
        for (int j = 0; j < h; j++, t += 3) {
            // A clockwise turn starts from the bottom-left source pixel, the other from the
            // top-right. For 3 x 2 pixels those are byte offsets 9 and 6.
            const uint8_t *s = turn == 1 ? source + (size_t(h - 1 - j) * size_t(w) + size_t(i)) * 3
                                         : source + (size_t(j) * size_t(w) + size_t(w - 1 - i)) * 3;
            t[0] = s[0], t[1] = s[1], t[2] = s[2];
        }
    }
    return 1;
}
