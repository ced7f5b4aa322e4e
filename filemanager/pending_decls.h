// Declarations of services the browser uses whose own headers are not in
// the tree yet; each goes once its header lands.
#pragma once
#include "ee/types.h"
#include "filemanager/dir_entry.h"

extern int discType;
int probeDiscType(void);
int updateDiscState(void);

void ensureHddStack(void);
extern int massUnitCount;

extern int partitionCount;
extern char partitionNames[1400][33];
void loadPartitionNames(void);
int pfsMountPartition(const char *name);
int splitHddPath(const char *path, const DirEntry *entry, char *partition, char *inner);
extern int pfsLatestSlot;
extern int vmcMounted[2];
void unmountAllDevices(void);

int devOpen(char *path, int flags);
int devRead(int fd, void *buf, int count);
int devClose(int fd);
int devLseek(int fd, int offset, int whence);
int hasExtension(const char *name, const char *extension);
int resolveDevicePath(const char *path, char *out);

// The MISC folder's path (the Settings field Misc, ending in '/').
const char *settingsMiscPath(void);
extern const char *langTable[];
u64 guiColour(int slot);  // GUI colour slot 1..8 of the settings
int settingsNoIcons(void);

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

int isLaunchable(char *path);
int checkElfHeader(const char *path);
