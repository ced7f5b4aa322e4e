// The drawing layer over the kit.
#include "launcher/draw.h"

#include <cstdio>
#include <cstring>

#include "ee/dmaKit.h"
#include "launcher/font.h"
#include "launcher/settings.h"
#include "launcher/skin.h"
#include "launcher/startup.h"
#include "launcher/text.h"
#include "launcher/timer.h"
#include "resources/icons.h"

GSGLOBAL *gsGlobal = nullptr;

int screenWidth = 640;
int screenHeight = 448;
int menuStartX = 27;
int titleY = 16;
int messageY = 32;
int frameTopY = 50;
int menuStartY = 56;
int menuEndY = 56 + 352;
int frameBottomY = 56 + 352 + 3;
int legendY = 56 + 352 + 8;

int drawnThisFrame = 0;
int drawnLastFrame = 0;
uint64_t lastFlipTime = 0;

uint64_t skinTint = 0x80808080;

char lastMessage[81] = "";

GSTEXTURE iconTextures = {};

namespace {

// The literal is split after each \xff because a hex escape takes in every hex digit that follows,
// and the '4' would become part of it.
const char versionFormat[] = " \xff"
                             "4 Velmorant %s \xff"
                             "4";
const char versionText[] = "v1.0";

// TV_mode with AUTO replaced by the console's own TV system.
int wantedTvMode()
{
    int tv = settings->TV_mode;
    // Under AUTO any console that does not report PAL is treated as NTSC.
    if (tv == TV_AUTO)
        tv = readRomVersion() == TV_PAL ? TV_PAL : TV_NTSC;
    return tv;
}

void keepMessage(const char *text)
{
    // Cuts the text to 80 characters; a null text empties the kept message.
    std::snprintf(lastMessage, sizeof lastMessage, "%s", text ? text : "");
}

void skinRect(int x1, int y1, int x2, int y2)
{
    setSkinBrightness(settings->SKIN_Brightness);
    // Texture and screen coordinates are the same, so the repainted patch lines up with the
    // full-screen picture around it.
    gsKit_prim_sprite_texture_3d(gsGlobal, &backgroundSkin, float(x1), float(y1), 0, float(x1),
                                 float(y1), float(x2), float(y2), 0, float(x2), float(y2),
                                 skinTint);
    // Brightness 50 puts skinTint back to the neutral 0x80808080, so the skin setting does not
    // leak into other users of the tint.
    setSkinBrightness(50);
}

void messageBand(const char *text)
{
    // Clears the full-width strip from one pixel above the text down to the frame's top edge, so a
    // shorter message leaves nothing of a longer one.
    drawBackgroundRect(guiColour(COL_BACKGR), 0, messageY - 1, screenWidth, frameTopY);
    printText(text, 16, messageY, guiColour(COL_SELECT), 1);
    flipScreen();
}

}  // namespace

uint64_t guiColour(int slot) { return settings->GUI_Col[slot]; }
uint64_t guiColourNumber(int n) { return settings->GUI_Col[n - 1]; }

int gsModeForTvMode(int tv)
{
    switch (tv) {
    case TV_PAL: return GS_MODE_PAL;
    case TV_VGA: return GS_MODE_VGA_640_60;
    case TV_PROGRESSIVE: return GS_MODE_DTV_480P;
    default: return GS_MODE_NTSC;
    }
}

void initScreen()
{
    gsGlobal = gsKit_init_global_custom(0x100000, 0x40000);
    int tv = wantedTvMode();
    currentTvMode = tv;
    gsGlobal->Mode = s16(gsModeForTvMode(tv));
    // Geometry depends on Mode and fills in the interlace, field and size values, so it belongs
    // between setting Mode and gsKit_init_screen.
    applyScreenGeometry();
    gsGlobal->DoubleBuffering = GS_SETTING_OFF;
    gsGlobal->ZBuffering = GS_SETTING_OFF;
    gsGlobal->PrimAAEnable = GS_SETTING_ON;
    dmaKit_init(D_CTRL_RELE_OFF, D_CTRL_MFD_OFF, D_CTRL_STS_UNSPEC, D_CTRL_STD_OFF, D_CTRL_RCYC_8,
                DMA_FLAG_GIF);
    dmaKit_chan_init(DMA_CHANNEL_GIF);
    gsKit_init_screen(gsGlobal);
    // Clamping follows gsKit_init_screen so that the limits are those of the mode just set up, and
    // precedes the call that applies the offsets.
    clampScreenOffsets();
    gsKit_set_display_offset(gsGlobal, settings->Screen_Offset_X, settings->Screen_Offset_Y);
    // In one-shot mode the queue is used up by each execution, so whatever a frame should show has
    // to be queued for that frame.
    gsKit_mode_switch(gsGlobal, GS_ONESHOT);
}

void updateScreenMode()
{
    // Does nothing until initScreen has made the kit's state.
    if (!gsGlobal)
        return;
    int tv = wantedTvMode();
    bool changed = false;
    if (tv != currentTvMode) {
        currentTvMode = tv;
        gsGlobal->Mode = s16(gsModeForTvMode(tv));
        changed = true;
    }
    applyScreenGeometry();
    // The screen is initialised again only for a new mode; a changed offset alone needs just the
    // last two calls.
    if (changed)
        gsKit_init_screen(gsGlobal);
    clampScreenOffsets();
    gsKit_set_display_offset(gsGlobal, settings->Screen_Offset_X, settings->Screen_Offset_Y);
}

void applyScreenGeometry()
{
    bool pal = gsGlobal->Mode == GS_MODE_PAL;
    bool progressive = gsGlobal->Mode == GS_MODE_VGA_640_60 || gsGlobal->Mode == GS_MODE_DTV_480P;
    screenWidth = 640;
    screenHeight = pal ? 512 : 448;
    gsGlobal->Interlace = progressive ? GS_NONINTERLACED : GS_INTERLACED;
    gsGlobal->Field = progressive ? GS_FRAME : GS_FIELD;
    // The menu area starts at 56 in every mode. PAL gives menuEndY 472, frameBottomY 475 and
    // legendY 480; the other modes give 408, 411 and 416.
    menuEndY = menuStartY + (pal ? 416 : 352);
    frameBottomY = menuEndY + 3;
    legendY = menuEndY + 8;
    gsGlobal->Width = screenWidth;
    gsGlobal->Height = screenHeight;
}

void clampScreenOffsets()
{
    int sx = gsGlobal->StartX, sy = gsGlobal->StartY;
    // These are references into the settings record, so a clamped offset replaces the user's value
    // there. The allowed range is -StartX to StartX, and likewise for Y.
    int &ox = settings->Screen_Offset_X, &oy = settings->Screen_Offset_Y;
    if (ox < -sx)
        ox = -sx;
    else if (ox > sx)
        ox = sx;
    if (oy < -sy)
        oy = -sy;
    else if (oy > sy)
        oy = sy;
}

int drawScreenFrame(const char *message, const char *legend)
{
    printText(settings->Menu_Title, 16, titleY, guiColour(COL_NORMAL), 1);
    char version[64];
    std::snprintf(version, sizeof version, versionFormat, versionText);
    // Right-aligned with a 16-pixel margin at 8 pixels per byte, the \xff bytes included: the
    // 21-byte string starts at 640 - 168 - 16 = 456.
    printText(version, screenWidth - 8 * int(std::strlen(version)) - 16, titleY,
              guiColour(COL_FRAMES), 1);
    // Keeping the message lets a later redrawMessage repaint the text this screen was drawn with.
    keepMessage(message);
    printText(message ? message : "", 16, messageY, guiColour(COL_SELECT), 1);
    if (settings->Menu_Frame)
        drawFrameRect(16, frameTopY, screenWidth - 16, frameBottomY, guiColour(COL_FRAMES));
    return printText(legend ? legend : "", 16, legendY, guiColour(COL_SELECT), 1);
}

void drawBackgroundRect(uint64_t colour, int x1, int y1, int x2, int y2)
{
    // With a skin loaded the colour argument is ignored.
    if (backgroundSkinLoaded == 1)
        skinRect(x1, y1, x2, y2);
    else
        drawOpaqueRect(colour, x1, y1, x2, y2);
}

void drawPopupRect(uint64_t colour, int x1, int y1, int x2, int y2)
{
    if (backgroundSkinLoaded == 1 && settings->Popup_Opaque == 0)
        skinRect(x1, y1, x2, y2);
    else
        drawOpaqueRect(colour, x1, y1, x2, y2);
}

void drawOpaqueRect(uint64_t colour, int x1, int y1, int x2, int y2)
{
    gsKit_prim_sprite(gsGlobal, float(x1), float(y1), float(x2), float(y2), 0, colour);
}

void drawFrameRect(int x1, int y1, int x2, int y2, uint64_t colour)
{
    // Marks the frame for pacing. The mark does not delay the flip that ends this frame but the
    // one after it.
    drawnThisFrame = 1;
    // Four bars, each 2 pixels thick and drawn inward from the edges, so the outline never leaves
    // the given rectangle.
    gsKit_prim_sprite(gsGlobal, float(x1), float(y1), float(x2), float(y1 + 2), 1, colour);
    gsKit_prim_sprite(gsGlobal, float(x1), float(y2 - 2), float(x2), float(y2), 1, colour);
    gsKit_prim_sprite(gsGlobal, float(x1), float(y1), float(x1 + 2), float(y2), 1, colour);
    gsKit_prim_sprite(gsGlobal, float(x2 - 2), float(y1), float(x2), float(y2), 1, colour);
}

void showMessage(const char *text)
{
    keepMessage(text);
    messageBand(text ? text : "");
}

// Goes straight to the band, since lastMessage already holds the text and needs no copying onto
// itself.
void redrawMessage() { messageBand(lastMessage); }

void clearScreen(uint64_t colour)
{
    if (backgroundSkinLoaded == 1) {
        setSkinBrightness(settings->SKIN_Brightness);
        // The screen is cleared to 0 before the skin is laid over it.
        gsKit_clear(gsGlobal, 0);
        gsKit_prim_sprite_texture_3d(gsGlobal, &backgroundSkin, 0, 0, 0, 0, 0, float(screenWidth),
                                     float(screenHeight), 0, float(screenWidth),
                                     float(screenHeight), skinTint);
        setSkinBrightness(50);
    } else {
        drawOpaqueRect(colour, 0, 0, screenWidth, screenHeight);
    }
}

void flipScreen()
{
    // After a frame that drew something, waits until 5 ms have passed since the last flip: one
    // recorded at 1000 holds this one until 1005.
    if (drawnLastFrame)
        while (timerMs() < lastFlipTime + 5) {
        }
    // The flip is synchronised first and the queued primitives are sent afterwards; the time is
    // taken only once both are done.
    gsKit_sync_flip(gsGlobal);
    gsKit_queue_exec(gsGlobal);
    lastFlipTime = timerMs();
    // Hands this frame's mark on to the next flip and starts the new frame unmarked.
    drawnLastFrame = drawnThisFrame;
    drawnThisFrame = 0;
}

void setSkinBrightness(int brightness)
{
    float v;
    if (brightness == 50)
        v = 128.0f;
    else
        v = float(brightness) * 2.56f + (float(50 - brightness) / 50.0f) * 32.0f;
    // Settings from 0 to 100 stay within 32 to 224, so the two limits act only on values outside
    // that range.
    if (v <= 16.0f)
        v = 16.0f;
    if (v >= 240.0f)
        v = 240.0f;
    // The limits keep n within one byte, so the shifted copies cannot spill into each other. 80
    // gives 0x80505050: equal red, green and blue under a fixed top byte of 0x80.
    uint64_t n = uint32_t(v);
    skinTint = 0x80000000u | n | n << 8 | n << 16;
}

void loadIconTextures()
{
    iconTextures.Width = 16;
    iconTextures.Height = 16;
    iconTextures.PSM = GS_PSM_CT32;
    iconTextures.Filter = GS_FILTER_LINEAR;
    iconTextures.Mem = const_cast<unsigned char *>(builtinIcon);
    iconTextures.Clut = nullptr;
    // The allocator hands out memory from CurrentPointer, so setting it first puts the icon at its
    // planned address. The preview skin is planned at the same address, so the two cannot be in
    // VRAM together. gsGlobal must already exist.
    gsGlobal->CurrentPointer = VRAM_ICONS;
    iconTextures.Vram = gsKit_vram_alloc(gsGlobal, gsKit_texture_size(16, 16, GS_PSM_CT32),
                                         GSKIT_ALLOC_USERBUFFER);
    gsKit_texture_upload(gsGlobal, &iconTextures);
}

void resetDraw()
{
    gsGlobal = nullptr;
    screenWidth = 640;
    screenHeight = 448;
    // menuStartY is not reset because nothing in this layer changes it, and the dependent rows are
    // worked out from it for the 448-line screen.
    menuEndY = menuStartY + 352;
    frameBottomY = menuEndY + 3;
    legendY = menuEndY + 8;
    drawnThisFrame = 0;
    drawnLastFrame = 0;
    lastFlipTime = 0;
    skinTint = 0x80808080;
    lastMessage[0] = 0;
    iconTextures = GSTEXTURE{};
}
