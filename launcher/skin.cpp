// Skin textures. Pictures load with the skin screens; until then no skin is
// ever loaded and every screen draws over its plain background.
#include "launcher/skin.h"

GSTEXTURE backgroundSkin = {};
GSTEXTURE previewSkin = {};
int backgroundSkinLoaded = 0;
int previewSkinLoaded = 0;

int loadSkin(int, const char *, int) { return 0; }
