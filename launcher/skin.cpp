// loadSkin: a JPEG from any device to a texture. Pictures that shrink are
// resampled while they are decoded, row by row, so the full decoded bitmap
// is never held: a large photo fits the console's memory.
#include "launcher/skin.h"

#include <cstring>

#include "ee/libcdvd.h"
#include "ee/stream.h"
#include "launcher/bitmap_scale.h"
#include "launcher/device_io.h"
#include "launcher/draw.h"
#include "launcher/jpeg_layer.h"
#include "launcher/mount_table.h"
#include "launcher/settings.h"
#include "launcher/startup.h"

GSTEXTURE backgroundSkin = {};
GSTEXTURE previewSkin = {};
GSTEXTURE viewerPicture = {};
GSTEXTURE thumbnails[THUMBNAIL_SLOTS] = {};
int backgroundSkinLoaded = 0;
int previewSkinLoaded = 0;
int viewerPictureLoaded = 0;
int thumbnailLoaded = 0;

float picWidth = 0;
float picHeight = 0;
float picAspect = 0;
float picTextureWidth = 0;
float picTextureHeight = 0;
int picRotation = 0;
int picFullScreen = 0;

namespace {

// A decoded bitmap is only held whole when it is no larger than the texture
// it becomes (the enlarging cases); this bounds it all the same.
constexpr size_t kWholeBitmapLimit = 8u << 20;

float aspectOf(float w, float h)
{
    float a = w / h;
    return currentTvMode == 2 ? a - 1.0f / 12.0f : a + 2.0f / 21.0f;
}

// Uploads a width x height 24-bit bitmap at VRAM address at (or at the
// allocation pointer when at is ~0). 1 on success.
int upload(GSTEXTURE &tex, uint8_t *bitmap, int width, int height, uint32_t at)
{
    if (!gsGlobal)
        return 0;
    tex.Width = width;
    tex.Height = height;
    tex.PSM = GS_PSM_CT24;
    tex.Filter = GS_FILTER_NEAREST;
    tex.Clut = nullptr;
    if (at != ~0u)
        gsGlobal->CurrentPointer = at;
    u32 vram = gsKit_vram_alloc(gsGlobal, gsKit_texture_size(width, height, GS_PSM_CT24),
                                GSKIT_ALLOC_USERBUFFER);
    if (vram == GSKIT_ALLOC_ERROR)
        return 0;
    tex.Vram = vram;
    tex.Mem = bitmap;
    gsKit_texture_upload(gsGlobal, &tex);
    tex.Mem = nullptr;  // the EE copy is freed at once
    return 1;
}

// ---- the stages rows pass through --------------------------------------------

void feedShrink(void *context, const uint8_t *row) { static_cast<ShrinkStream *>(context)->feed(row); }

// The decoded picture scaled to width x height in one resampling (kinds 0,
// 1, 3 and 4). The bitmap, or null.
uint8_t *decodeScaled(jpgData *jpg, int width, int height)
{
    const int w = jpg->width, h = jpg->height;
    int direction = resampleDirection(w, h, width, height);
    if (direction < 0)
        return nullptr;
    if (direction == 0) {
        // Enlarging: the picture is no larger than the texture.
        size_t bytes = size_t(w) * size_t(h) * 3;
        if (bytes > kWholeBitmapLimit)
            return nullptr;
        auto *decoded = static_cast<uint8_t *>(bitmapAlloc(bytes));
        if (!decoded)
            return nullptr;
        uint8_t *out = nullptr;
        if (jpgReadImage(jpg, decoded) == 0)
            scaleRgb(decoded, w, h, &out, width, height);
        bitmapFree(decoded);
        return out;
    }
    auto *out = static_cast<uint8_t *>(bitmapAlloc(rgbStride(width) * size_t(height)));
    if (!out)
        return nullptr;
    RowsInto into{out, rgbStride(width), size_t(width) * 3};
    ShrinkStream walk;
    if (!walk.begin(w, h, width, height, copyRowInto, &into) || jpgReadRows(jpg, feedShrink, &walk) != 0 ||
        walk.rowsOut() != height) {
        bitmapFree(out);
        return nullptr;
    }
    return out;
}

// The viewer's two passes, width then height, with the rows of the first
// handed straight to the second.
struct ViewerPasses {
    int width = 0;         // the texture's
    int32_t *xw = nullptr;  // the first pass's weights when it enlarges
    uint8_t *rowOut = nullptr;
    ShrinkStream first;
    ShrinkStream second;
    bool secondShrinks = false;
    RowsInto into{};  // the second pass's output, or the intermediate bitmap
    ~ViewerPasses()
    {
        bitmapFree(xw);
        bitmapFree(rowOut);
    }
};

void toSecondPass(void *context, const uint8_t *row)
{
    auto *v = static_cast<ViewerPasses *>(context);
    if (v->secondShrinks)
        v->second.feed(row);
    else
        copyRowInto(&v->into, row);
}

void viewerRow(void *context, const uint8_t *row)
{
    auto *v = static_cast<ViewerPasses *>(context);
    if (v->xw) {
        enlargeRgbRow(v->xw, row, v->rowOut, v->width);
        toSecondPass(v, v->rowOut);
    } else {
        v->first.feed(row);
    }
}

// The viewer picture scaled to tw x th. The bitmap, or null.
uint8_t *decodeViewerPicture(jpgData *jpg, int tw, int th)
{
    const int w = jpg->width, h = jpg->height;
    ViewerPasses v;
    v.width = tw;
    auto *out = static_cast<uint8_t *>(bitmapAlloc(rgbStride(tw) * size_t(th)));
    if (!out)
        return nullptr;
    uint8_t *middle = nullptr;  // tw x h, only when the height grows
    RowsInto final{out, rgbStride(tw), size_t(tw) * 3};
    bool ok;
    if (h >= th) {
        v.secondShrinks = true;
        ok = v.second.begin(tw, h, tw, th, copyRowInto, &final);
    } else {
        middle = static_cast<uint8_t *>(bitmapAlloc(rgbStride(tw) * size_t(h)));
        v.into = RowsInto{middle, rgbStride(tw), size_t(tw) * 3};
        ok = middle != nullptr;
    }
    if (ok && w >= tw) {
        ok = v.first.begin(w, h, tw, h, toSecondPass, &v);
    } else if (ok) {
        v.xw = makeResampleWeights(tw, w, 0);
        v.rowOut = static_cast<uint8_t *>(bitmapAlloc(size_t(tw) * 3));
        ok = v.xw && v.rowOut;
    }
    ok = ok && jpgReadRows(jpg, viewerRow, &v) == 0;
    if (ok && middle)
        ok = enlargeRgb(middle, tw, h, out, tw, th) == 1;
    else if (ok)
        ok = v.second.rowsOut() == th;
    bitmapFree(middle);
    if (!ok) {
        bitmapFree(out);
        return nullptr;
    }
    return out;
}

void loadViewerPicture(jpgData *jpg)
{
    const int w = jpg->width, h = jpg->height;
    picWidth = float(w);
    picHeight = float(h);
    picAspect = aspectOf(picWidth, picHeight);
    const bool landscape = h < w;
    int tw, th;
    if (picFullScreen)
        tw = landscape ? 928 : 696, th = landscape ? 696 : 928;
    else
        tw = landscape ? 640 : 512, th = landscape ? 512 : 640;
    picTextureWidth = float(tw);
    picTextureHeight = float(th);
    uint8_t *bitmap = decodeViewerPicture(jpg, tw, th);
    if (!bitmap)
        return;
    if (picRotation == 1 || picRotation == 3) {
        auto *turned = static_cast<uint8_t *>(bitmapAlloc(size_t(tw) * size_t(th) * 3 + 1));
        if (!turned) {
            bitmapFree(bitmap);
            return;
        }
        rotateRgb(bitmap, tw, th, turned, picRotation);
        bitmapFree(bitmap);
        bitmap = turned;
        float t = picWidth;
        picWidth = picHeight;
        picHeight = t;
        picAspect = aspectOf(picWidth, picHeight);
        std::swap(tw, th);
        picTextureWidth = float(tw);
        picTextureHeight = float(th);
    }
    viewerPictureLoaded =
        upload(viewerPicture, bitmap, tw, th, picFullScreen ? VRAM_BACKGROUND_SKIN : VRAM_VIEWER_PICTURE);
    bitmapFree(bitmap);
}

void loadKind(int kind, jpgData *jpg, int slot)
{
    if (kind == SKIN_VIEWER_PICTURE) {
        loadViewerPicture(jpg);
        return;
    }
    const bool thumb = kind == SKIN_THUMBNAIL;
    if (thumb && (slot < 0 || slot >= THUMBNAIL_SLOTS))
        return;
    const int width = thumb ? THUMBNAIL_WIDTH : screenWidth;
    const int height = thumb ? THUMBNAIL_HEIGHT : screenHeight;
    uint8_t *bitmap = decodeScaled(jpg, width, height);
    if (!bitmap)
        return;
    if (kind == SKIN_BACKGROUND)
        backgroundSkinLoaded = upload(backgroundSkin, bitmap, width, height, VRAM_BACKGROUND_SKIN);
    else if (thumb)
        thumbnailLoaded = upload(thumbnails[slot], bitmap, width, height, ~0u);
    else
        previewSkinLoaded = upload(previewSkin, bitmap, width, height, VRAM_PREVIEW_SKIN);
    bitmapFree(bitmap);
}

}  // namespace

int loadSkin(int kind, const char *path, int slot)
{
    picWidth = picHeight = picAspect = 0;
    const char *file = nullptr;
    switch (kind) {
    case SKIN_BACKGROUND:
        backgroundSkinLoaded = 0;
        file = guiSkinActive == 1 ? settings->GUI_SKIN_FILE : settings->SKIN_FILE;
        break;
    case SKIN_PREVIEW:
        previewSkinLoaded = 0;
        file = settings->SKIN_FILE;
        break;
    case SKIN_VIEWER_PICTURE:
        viewerPictureLoaded = 0;
        file = path;
        break;
    case SKIN_THUMBNAIL:
        thumbnailLoaded = 0;
        file = path;
        break;
    case SKIN_GUI_PREVIEW:
        previewSkinLoaded = 0;
        file = settings->GUI_SKIN_FILE;
        break;
    default: return 0;
    }
    if (!file)
        file = "";
    char resolved[1025];
    FILE *in = nullptr;
    if (file[0] && resolveDevicePath(file, resolved) >= 0)
        in = ps2Fopen(resolved, "r");
    if (in) {
        jpgData *jpg = jpgOpenFILE(in, 1);
        if (jpg)
            loadKind(kind, jpg, slot);
        jpgClose(jpg);
        std::fclose(in);
    }
    if (std::strncmp(file, "cdfs", 4) == 0) {
        sceCdStop();
        sceCdSync(0);
    }
    if (std::strncmp(file, "hdd0:/", 6) == 0)
        pfsUnmountSlot(0);
    return 0;
}

void resetSkins()
{
    backgroundSkin = previewSkin = viewerPicture = GSTEXTURE{};
    for (GSTEXTURE &t : thumbnails)
        t = GSTEXTURE{};
    backgroundSkinLoaded = previewSkinLoaded = viewerPictureLoaded = thumbnailLoaded = 0;
    picWidth = picHeight = picAspect = picTextureWidth = picTextureHeight = 0;
    picRotation = picFullScreen = 0;
}
