// libjpeg behind the layer. Its default error handler ends the process, so
// errors jump back into the call that started the work, and every warning
// but the one about stray bytes before a marker fails the picture.
#include "launcher/jpeg_layer.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "launcher/bitmap_scale.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    int warned;  // a warning that fails the picture was given
};

struct JpgHandle {
    jpgData data;  // first, so a jpgData pointer is the handle
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    uint8_t *row;  // one decoded row at the decoder's full width
};

void onError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;  // trace messages
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    if (err->pub.msg_code != JWRN_EXTRANEOUS_DATA)
        err->warned = 1;
}

void silent(j_common_ptr) {}

JpgHandle *handleOf(jpgData *jpg) { return reinterpret_cast<JpgHandle *>(jpg); }

// One row into h->row; false on an error or a failing warning. The caller
// has set the jump.
bool nextRow(JpgHandle *h)
{
    JSAMPROW rows[1] = {h->row};
    if (jpeg_read_scanlines(&h->cinfo, rows, 1) != 1)
        return false;
    return !h->err.warned;
}

}  // namespace

jpgData *jpgOpenFILE(FILE *in, int mode)
{
    if (!in)
        return nullptr;
    auto *h = static_cast<JpgHandle *>(std::calloc(1, sizeof(JpgHandle)));
    if (!h)
        return nullptr;
    h->cinfo.err = jpeg_std_error(&h->err.pub);
    h->err.pub.error_exit = onError;
    h->err.pub.emit_message = onMessage;
    h->err.pub.output_message = silent;
    if (setjmp(h->err.jump)) {
        jpeg_destroy_decompress(&h->cinfo);
        bitmapFree(h->row);
        std::free(h);
        return nullptr;
    }
    jpeg_create_decompress(&h->cinfo);
    h->cinfo.mem->max_memory_to_use = JPG_DECODER_MEMORY;
    jpeg_stdio_src(&h->cinfo, in);
    if (jpeg_read_header(&h->cinfo, TRUE) != JPEG_HEADER_OK || h->err.warned)
        onError(reinterpret_cast<j_common_ptr>(&h->cinfo));
    h->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&h->cinfo);
    int width = int(h->cinfo.output_width);
    if (mode == 1)
        width &= ~3;
    if (h->err.warned || width <= 0 || h->cinfo.output_height == 0 || h->cinfo.output_components != 3)
        onError(reinterpret_cast<j_common_ptr>(&h->cinfo));
    h->row = static_cast<uint8_t *>(bitmapAlloc(size_t(h->cinfo.output_width) * 3));
    if (!h->row)
        onError(reinterpret_cast<j_common_ptr>(&h->cinfo));
    h->data.width = width;
    h->data.height = int(h->cinfo.output_height);
    h->data.bpp = 24;
    return &h->data;
}

int jpgReadRows(jpgData *jpg, void (*sink)(void *, const uint8_t *), void *context)
{
    if (!jpg)
        return -1;
    JpgHandle *h = handleOf(jpg);
    if (setjmp(h->err.jump))
        return -1;
    while (h->cinfo.output_scanline < h->cinfo.output_height) {
        if (!nextRow(h))
            return -1;
        sink(context, h->row);
    }
    return 0;
}

namespace {

struct Into {
    uint8_t *at;
    size_t bytes;
};

void copyRow(void *context, const uint8_t *row)
{
    auto *into = static_cast<Into *>(context);
    std::memcpy(into->at, row, into->bytes);
    into->at += into->bytes;
}

}  // namespace

int jpgReadImage(jpgData *jpg, uint8_t *buffer)
{
    if (!jpg || !buffer)
        return -1;
    Into into{buffer, size_t(jpg->width) * 3};
    return jpgReadRows(jpg, copyRow, &into);
}

void jpgClose(jpgData *jpg)
{
    if (!jpg)
        return;
    JpgHandle *h = handleOf(jpg);
    if (!setjmp(h->err.jump))
        jpeg_destroy_decompress(&h->cinfo);
    bitmapFree(h->row);
    std::free(h);
}
