// Stand-ins for names other units define, so that everything links until
// they land. Each owner deletes its stand-in when the real one arrives.
#include "ee/libcdvd.h"
#include "launcher/pending_decls.h"
#include "ee/libmc.h"
#include "ee/loadfile.h"
#include "ee/sbv_patches.h"

void showMessage(const char *text) { (void)text; }      // stand-in until draw.cpp lands
int hdlInfoBindRpc(void) { return -1; }                 // stand-in until hdl_info_client.cpp lands

// Stand-ins used by the file browser.
#include "filemanager/pending_decls.h"
#include "launcher/disc.h"
#include "launcher/launch.h"

int menuStartX = 27, menuStartY = 56, menuEndY = 408, frameTopY = 50, frameBottomY = 411, messageY = 32,
    legendY = 416, screenWidth = 640;                // stand-in until draw.cpp lands
void clearScreen(u64) {}                             // stand-in until draw.cpp lands
int drawScreenFrame(const char *, const char *) { return 0; }  // stand-in until draw.cpp lands
void drawBackgroundRect(u64, int, int, int, int) {}  // stand-in until draw.cpp lands
void drawOpaqueRect(u64, int, int, int, int) {}      // stand-in until draw.cpp lands
void drawFrameRect(int, int, int, int, u64) {}       // stand-in until draw.cpp lands
void flipScreen(void) {}                             // stand-in until draw.cpp lands
int printText(const char *, int x, int, u64, int, int) { return x; }  // stand-in until text.cpp lands
int printSjisText(const char *, int x, int, u64, int) { return x; }   // stand-in until text.cpp lands
void drawGlyph(int, int, int, u64) {}                // stand-in until text.cpp lands
unsigned char *elisaFont = nullptr;                  // stand-in until text.cpp lands

// stand-in until filemanager/path_pad.cpp lands
char pathPadPaths[3][10][1025];
// stand-in until launcher/dialogs.cpp lands
int confirmDialog(const char *) { return -1; }
// stand-in until launcher/draw.cpp lands
void updateScreenMode() {}
// stand-in until launcher/skin.cpp lands
int loadSkin(int, const char *, int) { return 0; }
// stand-ins until the console's memory cards land
int mcGetInfo(int, int, int *, int *, int *) { return -1; }
int mcSync(int, int *, int *) { return -1; }
// stand-ins until the console's IOP module loading lands
int SifLoadModule(const char *, int, const char *) { return -1; }
int SifExecModuleBuffer(void *, u32, u32, const char *, int *) { return -1; }
int sbv_patch_enable_lmb(void) { return 0; }
int sbv_patch_disable_prefix_check(void) { return 0; }
// stand-in until the console's memory cards land
int mcGetDir(int, int, const char *, unsigned, int, sceMcTblGetDir *) { return -1; }
// stand-ins until launcher/draw.cpp and launcher/text.cpp land
void initScreen() {}
int screenHeight = 448;
int loadFont(const char *) { return 0; }
// stand-in until the loader program is carried
const unsigned char elfLoaderImage[1] = {0};
const unsigned elfLoaderImageSize = 0;
// stand-ins until the console's SIF link and IOP reset land
#include "ee/iopcontrol.h"
#include "ee/sifrpc.h"
void SifInitRpc(int) {}
void SifExitRpc(void) {}
int SifIopReset(const char *, int) { return 1; }
int SifIopSync(void) { return 1; }
int SifLoadFileInit(void) { return 0; }
int SifLoadModuleEncrypted(const char *, int, const char *) { return -1; }
// stand-in until the console's memory-card client lands
int mcInit(int) { return 0; }
