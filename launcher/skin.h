// Skins and pictures as textures.
#pragma once
#include "ee/gsKit.h"

enum SkinKind {
    SKIN_BACKGROUND = 0,
    SKIN_PREVIEW = 1,
    SKIN_VIEWER_PICTURE = 2,
    SKIN_THUMBNAIL = 3,
    SKIN_GUI_PREVIEW = 4,
};

extern GSTEXTURE backgroundSkin;
extern GSTEXTURE previewSkin;
extern int backgroundSkinLoaded;
extern int previewSkinLoaded;

// Loads one texture of the given kind; success shows in the loaded flag.
int loadSkin(int kind, const char *path, int slot);
