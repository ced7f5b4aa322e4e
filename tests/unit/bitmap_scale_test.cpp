// The resampler against a floating-point area average, its weight tables,
// its refusals and the quarter turns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "launcher/bitmap_scale.h"

namespace {

// A bitmap with the resampler's padded rows.
struct Bitmap {
    int w, h;
    std::vector<uint8_t> px;
    // Rows are rgbStride(w) bytes apart, not w * 3, and any padding stays zero.
    Bitmap(int w_, int h_) : w(w_), h(h_), px(rgbStride(w_) * size_t(h_), 0) {}
    uint8_t *at(int x, int y) { return px.data() + size_t(y) * rgbStride(w) + size_t(x) * 3; }
};

// Draws the generator once per channel in row order, so a fixed seed gives the same picture on
// each run. Padding bytes are not randomised.
Bitmap randomBitmap(int w, int h, std::mt19937 &rng)
{
    Bitmap b(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++)
                b.at(x, y)[c] = uint8_t(rng());
    return b;
}

// The source area under destination pixel (dx, dy), averaged.
double areaAverage(Bitmap &s, int dw, int dh, int dx, int dy, int c)
{
    // The destination pixel's edges in source coordinates. For 3 to 2 pixels, dx = 0 covers 0 to
    // 1.5: source pixel 0 counts fully, pixel 1 by half.
    const double x0 = double(dx) * s.w / dw, x1 = double(dx + 1) * s.w / dw;
    const double y0 = double(dy) * s.h / dh, y1 = double(dy + 1) * s.h / dh;
    double sum = 0, area = 0;
    for (int y = int(std::floor(y0)); y < int(std::ceil(y1)); y++) {
        double fy = std::min(y1, y + 1.0) - std::max(y0, double(y));
        for (int x = int(std::floor(x0)); x < int(std::ceil(x1)); x++) {
            double fx = std::min(x1, x + 1.0) - std::max(x0, double(x));
            sum += fx * fy * s.at(x, y)[c];
            area += fx * fy;
        }
    }
    return sum / area;
}

// Compares the live bitmap bytes at the end of the scope with those at its start. Each buffer from
// the resampler must therefore be given to bitmapFree before the holder goes out of scope.
struct Released {
    size_t before = bitmapBytesLive();
    ~Released() { EXPECT_EQ(bitmapBytesLive(), before) << "bitmap memory left behind"; }
};

// Each step has two numbers: the weight for the current cell, then 0 to stay in that cell, -1 when
// the step ends exactly on its boundary, or a positive weight that spills into the next cell.
// Shrinking 3 to 2, a source pixel is worth 4096 * 2 / 3 = 2730 after truncation; the middle one
// straddles the boundary and gives 1365 to each side.
TEST(ResampleWeights, WalksCellsAsTheExamplesShow)
{
    struct Case {
        int count, other, shrink;
        std::vector<int32_t> table;
    } cases[] = {
        {3, 2, 1, {2730, 0, 1365, 1365, 2730, -1}},
        {3, 2, 0, {4096, 0, 2048, 2048, 4096, -1}},
        {4, 4, 1, {4096, -1, 4096, -1, 4096, -1, 4096, -1}},
        {2, 1, 1, {2048, 0, 2048, -1}},
        {5, 2, 0, {4096, 0, 4096, 0, 2048, 2048, 4096, 0, 4096, -1}},
    };
    Released r;
    for (const Case &c : cases) {
        int32_t *w = makeResampleWeights(c.count, c.other, c.shrink);
        ASSERT_NE(w, nullptr);
        // The table holds 2 * count values, with no terminator beyond the last pair.
        EXPECT_EQ(std::vector<int32_t>(w, w + 2 * c.count), c.table)
            << c.count << " over " << c.other << (c.shrink ? " shrink" : " enlarge");
        bitmapFree(w);
    }
}

// Every table ends on a boundary, and its weights add up to what one step
// covers (short only by the truncation of each weight).
TEST(ResampleWeights, EndOnABoundaryAndCoverTheWalk)
{
    std::mt19937 rng(7);
    Released r;
    for (int round = 0; round < 200; round++) {
        // The other size never exceeds count, as the walk runs over the longer side in both
        // directions.
        int count = 1 + int(rng() % 1500), other = 1 + int(rng() % count);
        for (int shrink = 0; shrink < 2; shrink++) {
            int32_t *w = makeResampleWeights(count, other, shrink);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w[2 * count - 1], -1) << count << "/" << other;
            int64_t sum = 0, boundaries = 0;
            for (int i = 0; i < count; i++) {
                // A second value of -1 is a marker, not a weight, so it is kept out of the sum.
                sum += w[2 * i] + (w[2 * i + 1] > 0 ? w[2 * i + 1] : 0);
                boundaries += w[2 * i + 1] != 0;
            }
            // A shrink walk crosses `other` cells, each worth 4096 in total;
            // an enlarge walk gives every step 4096.
            const int64_t whole = shrink ? int64_t(other) * 4096 : int64_t(count) * 4096;
            EXPECT_LE(sum, whole);
            // A step has at most two weights and each loses less than one unit to truncation,
            // hence the slack of 2 * count.
            EXPECT_GE(sum, whole - 2 * count) << count << "/" << other << " shrink " << shrink;
            EXPECT_EQ(boundaries, shrink ? other : other) << "one cell change per cell";
            bitmapFree(w);
        }
    }
}

// Sizes chosen so that a source pixel weighs at least 1/16 of a cell: the
// truncated weights then lose at most a few levels.
TEST(ScaleRgb, FollowsTheAreaAverageBothWays)
{
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {
        {30, 20, 20, 10},  {7, 5, 3, 2},   {33, 17, 33, 5}, {10, 10, 10, 10},
        {5, 3, 12, 7},     {4, 4, 64, 32}, {9, 2, 20, 2},   {3, 1, 4, 16},
        {128, 96, 64, 32}, {1, 1, 3, 3},
    };
    std::mt19937 rng(11);
    Released r;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) +
                     "x" + std::to_string(c.dh));
        Bitmap s = randomBitmap(c.sw, c.sh, rng);
        uint8_t *out = nullptr;
        ASSERT_EQ(scaleRgb(s.px.data(), c.sw, c.sh, &out, c.dw, c.dh), 1);
        ASSERT_NE(out, nullptr);
        int worst = 0;
        for (int y = 0; y < c.dh; y++)
            for (int x = 0; x < c.dw; x++)
                for (int ch = 0; ch < 3; ch++) {
                    double want = areaAverage(s, c.dw, c.dh, x, y, ch);
                    int got = out[size_t(y) * rgbStride(c.dw) + size_t(x) * 3 + ch];
                    // Adding 0.999 before the cast rounds the error up: 2.1 counts as 3, while an
                    // exact 2 stays 2.
                    worst = std::max(worst, int(std::fabs(want - got) + 0.999));
                    // The 0.001 only absorbs floating-point error in the average; the resampler's
                    // result may fall below it but not above.
                    EXPECT_LE(got, want + 0.001) << "truncation never rounds up, at " << x << "," << y;
                }
        EXPECT_LE(worst, 3);
        bitmapFree(out);
    }
}

// The shrinking walk as a plain per-pixel loop over the two tables: the
// resampler sums runs of pixels first, and must give the very same bytes.
std::vector<uint8_t> perPixelShrink(Bitmap &s, int dw, int dh)
{
    int32_t *xw = makeResampleWeights(s.w, dw, 1), *yw = makeResampleWeights(s.h, dh, 1);
    // Running sums for the output row being filled and the one after it. One cell more than dw
    // leaves room for the x + 1 spill.
    std::vector<uint32_t> cur((size_t(dw) + 1) * 3), next((size_t(dw) + 1) * 3);
    std::vector<uint8_t> out(rgbStride(dw) * size_t(dh));
    int row = 0;
    for (int j = 0; j < s.h && row < dh; j++) {
        // A full cell weighs 4096 * 4096 = 2^24 over both axes, so the largest sum, 255 * 2^24,
        // still fits 32 bits.
        uint32_t ya = uint32_t(yw[2 * j]);
        int32_t yb = yw[2 * j + 1];
        int x = 0;
        for (int i = 0; i < s.w; i++) {
            uint32_t xa = uint32_t(xw[2 * i]);
            int32_t xb = xw[2 * i + 1];
            for (int c = 0; c < 3; c++) {
                uint32_t v = s.at(i, j)[c];
                cur[3 * x + c] += xa * ya * v;
                if (xb > 0)
                    cur[3 * (x + 1) + c] += uint32_t(xb) * ya * v;
                // A source row that straddles an output boundary also feeds the next row, with its
                // second vertical weight.
                if (yb > 0) {
                    next[3 * x + c] += xa * uint32_t(yb) * v;
                    if (xb > 0)
                        next[3 * (x + 1) + c] += uint32_t(xb) * uint32_t(yb) * v;
                }
            }
            // Both -1 and a positive spill mean the cell is complete; only 0 keeps x where it is.
            if (xb != 0)
                x++;
        }
        if (yb != 0) {
            // Dividing by 2^24 with a shift truncates, which the byte-for-byte comparison relies
            // on.
            for (int k = 0; k < dw * 3; k++)
                out[size_t(row) * rgbStride(dw) + size_t(k)] = uint8_t(cur[size_t(k)] >> 24);
            row++;
            // The next row already holds the share of a straddling source row, so it becomes the
            // current one. The finished sums must be cleared before they collect the following
            // row.
            cur.swap(next);
            std::fill(next.begin(), next.end(), 0);
        }
    }
    bitmapFree(xw);
    bitmapFree(yw);
    return out;
}

TEST(ScaleRgb, ShrinkingGivesThePerPixelWalksBytes)
{
    std::mt19937 rng(17);
    Released r;
    for (int round = 0; round < 60; round++) {
        int sw = 1 + int(rng() % 700), sh = 1 + int(rng() % 60);
        // Neither target side exceeds its source side, so each round takes the shrinking path or
        // keeps the size.
        int dw = 1 + int(rng() % sw), dh = 1 + int(rng() % sh);
        Bitmap s = randomBitmap(sw, sh, rng);
        uint8_t *out = nullptr;
        ASSERT_EQ(scaleRgb(s.px.data(), sw, sh, &out, dw, dh), 1);
        std::vector<uint8_t> want = perPixelShrink(s, dw, dh);
        // Differences are counted and reported once per picture. Only the dw * 3 pixel bytes of a
        // row are compared, not its padding.
        int differing = 0;
        for (int y = 0; y < dh; y++)
            for (size_t k = 0; k < size_t(dw) * 3; k++)
                differing += want[size_t(y) * rgbStride(dw) + k] != out[size_t(y) * rgbStride(dw) + k];
        EXPECT_EQ(differing, 0) << sw << "x" << sh << " to " << dw << "x" << dh;
        bitmapFree(out);
    }
}

TEST(ScaleRgb, TruncatedWeightsDarkenAUniformShrinkByOneLevel)
{
    // Three white pixels take 9 bytes; the remaining 3 pad the row to 12.
    uint8_t three[12] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    uint8_t *out = nullptr;
    Released r;
    ASSERT_EQ(scaleRgb(three, 3, 1, &out, 2, 1), 1);
    // Each output cell gets 2730 + 1365 = 4095 of 4096, and 255 * 4095 / 4096 = 254.94 truncates
    // to 254.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(out[i], 254) << i;
    bitmapFree(out);
    // Whole steps lose nothing: 4 to 2 keeps the value.
    uint8_t four[12] = {200, 10, 0, 200, 10, 0, 200, 10, 0, 200, 10, 0};
    // Here each source pixel weighs 2048, and two of them make exactly 4096.
    ASSERT_EQ(scaleRgb(four, 4, 1, &out, 2, 1), 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{200, 10, 0, 200, 10, 0}));
    bitmapFree(out);
}

// An axis that keeps its size goes with either direction, so 641x448 and 639x448 to 640x448 both
// pass. One pixel in opposite directions is enough for a refusal, as in 640x449 to 641x448.
TEST(ScaleRgb, RefusesToGrowOneAxisWhileShrinkingTheOther)
{
    struct Case {
        int sw, sh, dw, dh, accepted;
    } cases[] = {
        {1000, 200, 640, 448, 0}, {200, 1000, 448, 640, 0}, {640, 448, 640, 448, 1},
        {641, 448, 640, 448, 1},  {639, 448, 640, 448, 1},  {640, 449, 641, 448, 0},
    };
    Released r;
    for (const Case &c : cases) {
        std::vector<uint8_t> src(rgbStride(c.sw) * size_t(c.sh), 90);
        // Starts as a non-null value, so the check for null below proves that a refused call
        // cleared it.
        uint8_t *out = reinterpret_cast<uint8_t *>(1);
        size_t live = bitmapBytesLive();
        EXPECT_EQ(scaleRgb(src.data(), c.sw, c.sh, &out, c.dw, c.dh), c.accepted) << c.sw << "x" << c.sh;
        if (!c.accepted) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(bitmapBytesLive(), live) << "nothing allocated when refused";
        }
        bitmapFree(c.accepted ? out : nullptr);
    }
}

TEST(RotateRgb, QuarterTurnsBothWays)
{
    // 4 x 2, pixel value 10 * row + column in every channel.
    uint8_t src[4 * 2 * 3];
    // Value 12 is row 1, column 2, so each number in the expected lists names the source pixel it
    // came from.
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            std::memset(src + (y * 4 + x) * 3, 10 * y + x, 3);
    // Source and result rows are packed without padding: 12 bytes for 4 pixels, 6 for 2.
    auto turned = [&](int turn) {
        uint8_t dst[4 * 2 * 3] = {};
        EXPECT_EQ(rotateRgb(src, 4, 2, dst, turn), 1);
        std::vector<int> v;
        for (int i = 0; i < 8; i++)
            v.push_back(dst[i * 3]);
        return v;  // 2 wide, 4 high, row by row
    };
    // Clockwise: the bottom-left pixel comes to the top left.
    EXPECT_EQ(turned(1), (std::vector<int>{10, 0, 11, 1, 12, 2, 13, 3}));
    // Counter-clockwise: the top-right pixel, 3, comes to the top left.
    EXPECT_EQ(turned(3), (std::vector<int>{3, 13, 2, 12, 1, 11, 0, 10}));
    uint8_t dst[24];
    EXPECT_EQ(rotateRgb(src, 4, 2, dst, 2), 0) << "half turns are drawn, not turned";
}

}  // namespace
