// 24-bit bitmaps: the area-weighted resampler and the quarter-turn rotation.
// Pixels are red, green, blue bytes, rows from the top; the resampler's rows
// are padded to a multiple of 4 bytes, the rotation's are not.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes of one resampler row of width pixels.
inline size_t rgbStride(int width) { return (size_t(width) * 3 + 3) & ~size_t(3); }

// Bitmap memory of the picture loads, counted so that a load can be checked
// against what it needs and for leaks. 64-byte aligned; null when refused.
void *bitmapAlloc(size_t bytes);
void bitmapFree(void *p);
// Bytes held now, and the most held at once since the last reset.
size_t bitmapBytesLive();
size_t bitmapBytesPeak();
void resetBitmapPeak();

// A weight table of count entries (w0, w1), weights in 1/4096; null when out
// of memory. The caller frees it with bitmapFree.
int32_t *makeResampleWeights(int count, int other, int shrink);

// Both axes shrink or stay. 1, or 0 when out of memory.
int shrinkRgb(const uint8_t *source, int sourceWidth, int sourceHeight, uint8_t *target, int width,
              int height);
// An axis grows, the other grows or stays. 1, or 0 when out of memory.
int enlargeRgb(const uint8_t *source, int sourceWidth, int sourceHeight, uint8_t *target, int width,
               int height);
// A new width x height bitmap in *out, filled from source. 1, or 0 when one
// axis would shrink while the other grows, or when out of memory.
int scaleRgb(const uint8_t *source, int sourceWidth, int sourceHeight, uint8_t **out, int width,
             int height);
// Turn 1 (clockwise) or 3 (counter-clockwise): target gets the height x width
// bitmap. 1, or 0 when out of memory or for another turn.
int rotateRgb(const uint8_t *source, int width, int height, uint8_t *target, int turn);

// One row of enlargeRgb with the height kept (each vertical weight 4096):
// xw from makeResampleWeights(width, sourceWidth, 0), width pixels out.
void enlargeRgbRow(const int32_t *xw, const uint8_t *source, uint8_t *target, int width);

// 1 when a sourceWidth x sourceHeight to width x height resample shrinks or
// keeps both axes, 0 when it enlarges, -1 when it is refused.
int resampleDirection(int sourceWidth, int sourceHeight, int width, int height);

// A sink of ShrinkStream rows into a bitmap: each row's bytes copied to at,
// which then moves on by stride.
struct RowsInto {
    uint8_t *at;
    size_t stride;
    size_t bytes;
};
void copyRowInto(void *context, const uint8_t *row);

// The shrinking walk fed one source row at a time, so a picture can be
// shrunk while it is decoded. Destination rows go to the sink as they
// complete (width x 3 bytes each, in order).
class ShrinkStream {
public:
    using Sink = void (*)(void *context, const uint8_t *row);
    ShrinkStream() = default;
    ~ShrinkStream();
    ShrinkStream(const ShrinkStream &) = delete;
    ShrinkStream &operator=(const ShrinkStream &) = delete;
    // false when out of memory or the sizes do not shrink.
    bool begin(int sourceWidth, int sourceHeight, int width, int height, Sink sink, void *context);
    void feed(const uint8_t *row);
    // Destination rows written so far.
    int rowsOut() const { return rowsOut_; }

private:
    void release();
    int sw_ = 0, sh_ = 0, dw_ = 0, dh_ = 0;
    int32_t *xw_ = nullptr, *yw_ = nullptr;
    uint32_t *cur_ = nullptr, *next_ = nullptr;
    uint8_t *row_ = nullptr;
    // The horizontal table as runs: per destination cell, how many source
    // pixels lie inside it (each weighing fullX_) and the weights (w0, w1)
    // of the pixel that ends it.
    int32_t *cells_ = nullptr;
    uint32_t fullX_ = 0;
    int rowsIn_ = 0, rowsOut_ = 0;
    Sink sink_ = nullptr;
    void *context_ = nullptr;
};
