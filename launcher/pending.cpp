// Stand-ins for names other units define, so that everything links until
// they land. Each owner deletes its stand-in when the real one arrives.
#include "ee/libcdvd.h"
#include "launcher/pending_decls.h"
#include "launcher/skin.h"
#include "ee/libmc.h"
#include "ee/loadfile.h"
#include "ee/sbv_patches.h"

int hdlInfoBindRpc(void) { return -1; }                 // stand-in until hdl_info_client.cpp lands

// stand-in until filemanager/path_pad.cpp lands
char pathPadPaths[3][10][1025];
// stand-in until launcher/skin.cpp lands
int loadSkin(int, const char *, int) { return 0; }
GSTEXTURE backgroundSkin = {};
GSTEXTURE previewSkin = {};
int backgroundSkinLoaded = 0;
int previewSkinLoaded = 0;
