// Declarations of services the browser uses whose own headers are not in
// the tree yet; each goes once its header lands.
#pragma once
#include "ee/types.h"


extern int menuStartX, menuStartY, menuEndY, frameTopY, frameBottomY, messageY, legendY, screenWidth;
void clearScreen(u64 colour);
int drawScreenFrame(const char *message, const char *legend);
void drawBackgroundRect(u64 colour, int x1, int y1, int x2, int y2);
void drawOpaqueRect(u64 colour, int x1, int y1, int x2, int y2);
void drawFrameRect(int x1, int y1, int x2, int y2, u64 colour);
void flipScreen(void);
int printText(const char *text, int x, int y, u64 colour, int draw, int space);
int printSjisText(const char *text, int x, int y, u64 colour, int draw);
void drawGlyph(int glyph, int x, int y, u64 colour);
extern unsigned char *elisaFont;
