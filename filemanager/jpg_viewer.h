// The JPEG viewer: a folder's pictures as a list or thumbnails, one picture
// at a time with zoom, panning, rotation, full screen and a slideshow.
#pragma once

// JpgView_Trans values.
enum JpgTransition { TRANSITION_OFF = 1, TRANSITION_ZOOM = 2, TRANSITION_FADE = 3, TRANSITION_ZOOM_FADE = 4 };

// The viewer's state, kept across its functions.
extern char picturePath[1025];
extern int slideshowPeriod;
extern int viewerTransition;
extern int slideshowOn;
extern int viewCountdown;
extern int viewStep;
extern int viewLeave;
extern float pictureZoom;
extern float panX;
extern float panY;
extern int pictureFade;
// The texture window drawn: (viewUL, viewVT)-(viewUR, viewVB).
extern float viewUL, viewVT, viewUR, viewVB;
extern char viewerTitle[1200];
extern char viewerLegend[256];

// Runs the viewer until SELECT on its list; a path opens that picture at once.
void jpgViewer(const char *path);
// Loads picturePath and shows it: incoming transition, the view, outgoing.
void jpgShowPicture();
// The picture view's loop.
void jpgViewLoop();
// One whole frame of the picture view, flipped.
void jpgDrawPicture();
// The command list until a button is pressed.
void jpgCommandListPopup();

// Back to the start values (tests).
void resetJpgViewer();
