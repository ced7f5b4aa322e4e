// The small JPEG layer over libjpeg: open from a stream, decode the rows as
// 24-bit RGB (greyscale pictures are expanded), close. Decoder errors end the
// call with a failure result; nothing leaves the program.
#pragma once
#include <cstdint>
#include <cstdio>

// What the caller sees of a picture being decoded.
struct jpgData {
    int width;   // in mode 1 rounded down to a multiple of 4
    int height;
    int bpp;     // bits per pixel of the decoded rows: always 24
};

// Memory libjpeg may take for one picture (a progressive picture keeps all
// its coefficients); a picture that needs more fails in jpgOpenFILE.
constexpr long JPG_DECODER_MEMORY = 16L << 20;

// Reads the header of an open stream and starts decoding. The handle, or
// nullptr when the stream holds no picture the decoder takes.
jpgData *jpgOpenFILE(FILE *in, int mode);
// Decodes every row top-down into buffer, width x 3 bytes a row. 0, or -1
// on failure.
int jpgReadImage(jpgData *jpg, uint8_t *buffer);
// Decodes every row and hands each (width x 3 bytes) to sink in order.
// 0, or -1 on failure (the sink may have had some rows).
int jpgReadRows(jpgData *jpg, void (*sink)(void *context, const uint8_t *row), void *context);
// Releases the decoder (null is allowed).
void jpgClose(jpgData *jpg);
