// The drawing layer: video mode, screen geometry, the common screen chrome,
// rectangles, the message line, clearing and the paced flip.
#pragma once
#include <cstdint>

#include "ee/gsKit.h"

// The kit's global state, made once by initScreen and never freed.
extern GSGLOBAL *gsGlobal;

// Screen geometry; only this layer writes it.
extern int screenWidth;
extern int screenHeight;
extern int menuStartX;
extern int titleY;
extern int messageY;
extern int frameTopY;
extern int menuStartY;
extern int menuEndY;
extern int frameBottomY;
extern int legendY;

// Frame pacing.
extern int drawnThisFrame;
extern int drawnLastFrame;
extern uint64_t lastFlipTime;

// Colour with which textured skin rectangles are drawn (0x80808080 neutral).
extern uint64_t skinTint;

// The last message shown, for redrawMessage.
extern char lastMessage[81];

// The 16 x 16 icon texture (RGBA, alpha 0x80 opaque) the JPEG viewer draws.
extern GSTEXTURE iconTextures;

// The fixed VRAM plan.
constexpr uint32_t VRAM_FRAME = 0;
constexpr uint32_t VRAM_BACKGROUND_SKIN = 0x140000;
constexpr uint32_t VRAM_PREVIEW_SKIN = 0x280000;
constexpr uint32_t VRAM_ICONS = 0x280000;
constexpr uint32_t VRAM_VIEWER_PICTURE = 0x288000;

// The GUI colour of a ColourSlot (COL_BACKGR ... COL_GRAPH4, from 0).
uint64_t guiColour(int slot);
// The same colour by the number the CNF keys give it (GUI_Col_1_ABGR is 1).
uint64_t guiColourNumber(int n);

// The GS mode number for a TvMode (1 NTSC, 2 PAL, 3 VGA, 4 Progressive;
// anything else NTSC).
int gsModeForTvMode(int tv);

// First set-up, once, after the CNF is loaded.
void initScreen();
// Re-applies TV_mode, geometry and the screen offsets.
void updateScreenMode();
// Geometry from the kit's current video mode.
void applyScreenGeometry();
// Clamps Screen_Offset_X/Y to the mode's display start and stores them back.
void clampScreenOffsets();

// The common chrome: title, version, message, frame and legend lines.
// Returns what the legend's printText returned.
int drawScreenFrame(const char *message, const char *legend);
// Repaints a rectangle with the background (the skin when one is loaded).
void drawBackgroundRect(uint64_t colour, int x1, int y1, int x2, int y2);
// Background of a pop-up: as drawBackgroundRect, the skin only when
// Popup_Opaque is 0.
void drawPopupRect(uint64_t colour, int x1, int y1, int x2, int y2);
// A plain filled rectangle.
void drawOpaqueRect(uint64_t colour, int x1, int y1, int x2, int y2);
// A rectangle outline, 2 pixels thick inside the rectangle.
void drawFrameRect(int x1, int y1, int x2, int y2, uint64_t colour);
// Shows text on the message line and flips.
void showMessage(const char *text);
// Repaints the message line with the last message and flips.
void redrawMessage();
// Paints the whole screen with the background.
void clearScreen(uint64_t colour);
// Ends a frame: paced after frames that drew text or outlines.
void flipScreen();
// Sets skinTint from a brightness 0..100 (50 neutral).
void setSkinBrightness(int brightness);
// Uploads the icon texture at its VRAM address.
void loadIconTextures();

// The layer's state back to its start values (tests).
void resetDraw();
