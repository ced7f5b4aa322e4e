// Skins and pictures as textures: JPEG files decoded, resampled, turned and
// uploaded to their places in VRAM.
#pragma once
#include "ee/gsKit.h"

enum SkinKind {
    SKIN_BACKGROUND = 0,
    SKIN_PREVIEW = 1,
    SKIN_VIEWER_PICTURE = 2,
    SKIN_THUMBNAIL = 3,
    SKIN_GUI_PREVIEW = 4,
};

// Thumbnail textures, one per slot (64 x 32).
enum { THUMBNAIL_SLOTS = 2048, THUMBNAIL_WIDTH = 64, THUMBNAIL_HEIGHT = 32 };

extern GSTEXTURE backgroundSkin;
extern GSTEXTURE previewSkin;
extern GSTEXTURE viewerPicture;
extern GSTEXTURE thumbnails[THUMBNAIL_SLOTS];
extern int backgroundSkinLoaded;
extern int previewSkinLoaded;
extern int viewerPictureLoaded;
extern int thumbnailLoaded;

// The viewer picture as the last kind 2 load left it; the viewer sets
// picRotation and picFullScreen before each load.
extern float picWidth;
extern float picHeight;
extern float picAspect;
extern float picTextureWidth;
extern float picTextureHeight;
extern int picRotation;
extern int picFullScreen;

// Loads one texture of the given kind; success shows in the loaded flag.
// path is read by kinds 2 and 3, slot by kind 3.
int loadSkin(int kind, const char *path, int slot);

// Every texture and flag back to empty (tests).
void resetSkins();
