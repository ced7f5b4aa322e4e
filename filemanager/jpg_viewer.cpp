// The JPEG viewer: the list screen, the picture view flow and the slideshow.
#include "filemanager/jpg_viewer.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "ee/fileXio_rpc.h"
#include "ee/libcdvd.h"
#include "filemanager/dir_entry.h"
#include "filemanager/file_list.h"
#include "filemanager/path_pad.h"
#include "launcher/draw.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/mount_table.h"
#include "launcher/paths.h"
#include "launcher/settings.h"
#include "launcher/skin.h"
#include "launcher/startup.h"
#include "launcher/text.h"
#include "launcher/timer.h"


// Runs a file list from which pictures are opened singly or as a slideshow. jpgViewer calls
// listPass until the list is left, and each pass carries out the requests flagged in ViewerList,
// draws, then handles one key press. Opening a picture goes through viewFlow or slideshow to
// jpgShowPicture, which loads picturePath and stays in jpgViewLoop until the user or the countdown
// ends it. The result comes back in the globals viewStep, viewLeave and slideshowOn, so callers
// clear viewStep before each picture and read all three after it. backToList must follow a viewing
// session, because a full-screen picture overwrites the skin and icons.
char picturePath[1025] = "";
// Seconds per picture; the list keys raise it to 300 at most, the picture view's to 3600.
int slideshowPeriod = 5;
int viewerTransition = TRANSITION_ZOOM;
int slideshowOn = 0;
// Seconds left for the current picture. It runs down only during a slideshow and is otherwise set
// back to slideshowPeriod each second.
int viewCountdown = 0;
// How the last view ended: 1 next picture, -1 previous, 0 neither (countdown over, or the view was
// left).
int viewStep = 0;
// Set when the user leaves the picture view; it ends a slideshow too, and backToList clears it.
int viewLeave = 0;
// 1 shows the whole picture; the exact value 1.0f also makes jpgDrawPicture recentre the pan.
float pictureZoom = 1.0f;
// Pan as a share of the hidden margin: 0 is centred, -1 and 1 would touch the texture's edges.
float panX = 0;
float panY = 0;
// Brightness in percent, 0 black to 100 normal.
int pictureFade = 100;
// The part of the texture on show, in texels, worked out anew by each jpgDrawPicture.
float viewUL = 0, viewVT = 0, viewUR = 0, viewVB = 0;
char viewerTitle[1200] = "";
char viewerLegend[256] = "";

namespace {

// Colours by their number (1 Backgr ... 8 Graph4).
u64 colour(int n) { return guiColourNumber(n); }

// Adds formatted text behind what dst already holds. size is the whole buffer's size, not the room
// left; text that does not fit is cut, and a full buffer stays as it is.
void appendf(char *dst, size_t size, const char *fmt, ...)
{
    size_t len = std::strlen(dst);
    if (len + 1 >= size)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(dst + len, size - len, fmt, ap);
    va_end(ap);
}

// a + b + c into dst (1025 bytes) only when the whole fits; dst is left
// alone otherwise. dst may be a.
bool joinWhole(char *dst, const char *a, const char *b, const char *c = "")
{
    // The result is built apart from dst, because dst may be the string that a points to.
    char out[1025];
    if (!formatPath(out, sizeof out, "%s%s%s", a, b, c))
        return false;
    return copyPath(dst, 1025, out);
}

// Spins without reading the pad. The view loop calls it after a key's action, so a button that is
// held briefly does not act again at once.
void busyWait(uint64_t ms)
{
    const uint64_t waitStartTime = timerMs();
    while (timerMs() < waitStartTime + ms) {
    }
}

const char *transitionName(int t)
{
    switch (t) {
    case TRANSITION_OFF: return uiText(90);
    case TRANSITION_ZOOM: return uiText(295);
    case TRANSITION_FADE: return uiText(296);
    case TRANSITION_ZOOM_FADE: return uiText(297);
    default: return "";
    }
}

// A full-screen picture lies over the background skin and the icons in
// VRAM: they are reloaded before the list is drawn again.
bool iconsOverwritten = false;

// Loads picturePath under the current picFullScreen, so a change of that flag has to come before
// the call. The overwritten mark outlives a return to windowed view; only backToList clears it in
// normal running.
void loadPicture()
{
    if (picFullScreen)
        iconsOverwritten = true;
    loadSkin(SKIN_VIEWER_PICTURE, picturePath, 0);
}

// Draws the 16 x 16 texels at the top left of iconTextures, stretched to the rectangle. Blending
// is on for this one sprite and off again afterwards.
void drawIcon(float x1, float y1, float x2, float y2)
{
    gsKit_set_primalpha(gsGlobal, GS_BLEND_BACK2FRONT, 1);
    gsKit_set_test(gsGlobal, GS_ATEST_OFF);
    gsKit_prim_sprite_texture_3d(gsGlobal, &iconTextures, x1, y1, 1, 0, 0, x2, y2, 1, 16, 16, 0x80808080);
    gsKit_set_primalpha(gsGlobal, GS_BLEND_BACK2FRONT, 0);
}

// ---- the picture view ----------------------------------------------------------

void zoomOutAnimation()
{
    // Nothing to animate at exactly 1, so the 35 redraws are saved.
    if (pictureZoom == 1.0f)
        return;
    // Lowers the zoom by 0.05 a frame and stops it at 1: from 1.5 it arrives after about 10 frames
    // and the others repeat the same picture. The floor also lifts a zoom that the stick took just
    // under 1.
    for (int i = 0; i < 35; i++) {
        pictureZoom -= 0.05f;
        if (pictureZoom < 1.0f)
            pictureZoom = 1.0f;
        jpgDrawPicture();
    }
}

// Animates a picture in or out over 100 frames, from whatever pictureZoom and pictureFade hold at
// the call. An unknown transition number draws nothing.
void transition(bool incoming)
{
    switch (viewerTransition) {
    case TRANSITION_OFF: jpgDrawPicture(); return;
    case TRANSITION_ZOOM:
    case TRANSITION_FADE:
    case TRANSITION_ZOOM_FADE: break;
    default: return;
    }
    const bool zoom = viewerTransition != TRANSITION_FADE, fade = viewerTransition != TRANSITION_ZOOM;
    // jpgShowPicture starts every picture at zoom 3 and fade 0. A transition that animates only
    // one of the two must first put the other at its resting value, or the picture would stay
    // black or enlarged throughout.
    if (incoming && viewerTransition == TRANSITION_ZOOM)
        pictureFade = 100;
    if (incoming && viewerTransition == TRANSITION_FADE)
        pictureZoom = 1.0f;
    // The step sizes match the frame count: 100 steps of 0.02 take the zoom from 3 to 1 coming in,
    // or from 1 to 3 going out, and 100 steps of 1 cover the whole fade.
    for (int i = 0; i < 100; i++) {
        if (zoom && incoming) {
            pictureZoom -= 0.02f;
            if (pictureZoom < 1.0f)
                pictureZoom = 1.0f;
        } else if (zoom) {
            pictureZoom += 0.02f;
            if (pictureZoom > 3.0f)
                pictureZoom = 3.0f;
        }
        if (fade)
            pictureFade += incoming ? 1 : -1;
        jpgDrawPicture();
    }
}

// Steps of the sticks, m of 0..64 past the dead zone.
bool stickAction(int pressed, int m)
{
    // Panning slows as the zoom grows, so the picture moves at a usable pace: m = 64 gives 0.1 at
    // zoom 1 but 0.05 at zoom 2.
    const float step = 0.05f / pictureZoom * float(m) / 32.0f;
    // One direction is served per call, zoom before pan. Limits are tested before the step, so a
    // value can pass its limit by less than one step.
    if (pressed & PAD_RSTICK_UP) {
        if (pictureZoom < 2.75f)
            pictureZoom += 0.01f * float(m) / 32.0f;
    } else if (pressed & PAD_RSTICK_DOWN) {
        if (pictureZoom > 1.0f)
            pictureZoom -= 0.01f * float(m) / 32.0f;
    } else if (pressed & PAD_LSTICK_RIGHT) {
        if (panX < 0.95f)
            panX += step;
    } else if (pressed & PAD_LSTICK_LEFT) {
        if (panX > -0.95f)
            panX -= step;
    } else if (pressed & PAD_LSTICK_DOWN) {
        if (panY < 0.95f)
            panY += step;
    } else if (pressed & PAD_LSTICK_UP) {
        if (panY > -0.95f)
            panY -= step;
    } else {
        return false;
    }
    // Moving a stick ends the slideshow, so the picture being examined is not replaced by the
    // countdown.
    slideshowOn = 0;
    return true;
}

}  // namespace

void jpgDrawPicture()
{
    int x1 = 16, y1 = frameTopY, x2 = screenWidth - 16, y2 = frameBottomY;
    if (picFullScreen)
        x1 = 0, y1 = 0, x2 = screenWidth, y2 = screenHeight;
    const float W = float(x2 - x1), H = float(y2 - y1);
    float mx = 0, my = 0;
    // Centres the picture in the box without distorting it. For a 640 x 480 box and aspect 1, mx =
    // (640 - 480) / 2 = 80 and my = -80, which the clamps turn into 0. An aspect of 0 or less
    // leaves both margins 0 and fills the box.
    if (picAspect > 0) {
        mx = (W - H * picAspect) / 2;
        my = (H - W / picAspect) / 2;
    }
    if (mx < 0)
        mx = 0;
    if (my < 0)
        my = 0;
    const float tw = picTextureWidth, th = picTextureHeight;
    if (pictureZoom == 1.0f) {
        panX = panY = 0;
        viewUL = 0, viewVT = 0, viewUR = tw, viewVB = th;
    } else {
        const float z = pictureZoom;
        // The two terms come to tw * (z - 1) / 4, the margin hidden on each side when centred.
        // With tw = 512 and z = 2, a is 128 and the window runs from 128 to 384.
        const float a = tw * 0.125f - (1.5f - z) * tw * 0.25f;
        const float b = th * 0.125f - (1.5f - z) * th * 0.25f;
        viewUL = a + panX * a;
        if (viewUL < 0)
            viewUL = 0;
        // Keeps the window's width at tw - 2a while the pan shifts it: with a = 128 and panX =
        // 0.5, the left edge is 192 and the right edge 512 - (256 - 192) = 448.
        viewUR = tw - (2 * a - viewUL);
        if (viewUR > tw)
            viewUR = tw;
        viewVT = b + panY * b;
        if (viewVT < 0)
            viewVT = 0;
        viewVB = th - (2 * b - viewVT);
        if (viewVB > th)
            viewVB = th;
    }
    clearScreen(colour(1));
    // Fills the box behind the picture, so the margins beside it have a colour of their own.
    gsKit_prim_sprite(gsGlobal, float(x1), float(y1), float(x2), float(y2), 0, colour(8));
    // Turns the percentage into a vertex colour of 0 to about 128, since the GS shows a texture at
    // its own brightness when modulated by 0x80. Alpha stays 0x80, so fading darkens the picture
    // and does not make it transparent.
    const u64 n = u64(float(pictureFade) * 1.28f) & 0xFF;
    const u64 tint = 0x80000000u | n | n << 8 | n << 16;
    // Half a turn is drawn by swapping the texture's opposite corners. The other rotation values
    // get no treatment here.
    if (picRotation == 2)
        gsKit_prim_sprite_texture_3d(gsGlobal, &viewerPicture, float(x1) + mx, float(y1) + my, 0, viewUR, viewVB,
                                     float(x2) - mx, float(y2) - my, 0, viewUL, viewVT, tint);
    else
        gsKit_prim_sprite_texture_3d(gsGlobal, &viewerPicture, float(x1) + mx, float(y1) + my, 0, viewUL, viewVT,
                                     float(x2) - mx, float(y2) - my, 0, viewUR, viewVB, tint);
    setSkinBrightness(50);
    if (!picFullScreen) {
        // Shows the part after the last slash, or the whole path when it has none.
        const char *slash = std::strrchr(picturePath, '/');
        const char *name = slash ? slash + 1 : picturePath;
        std::snprintf(viewerTitle, sizeof viewerTitle, "%s  %s: %s  %s: %d*%d ", uiText(289), uiText(290), name,
                      uiText(291), int(picWidth), int(picHeight));
        std::snprintf(viewerLegend, sizeof viewerLegend, "Select: %s  ", uiText(292));
        // From a minute upwards the time is split: 75 becomes "1 m 15 sec".
        if (viewCountdown < 60)
            appendf(viewerLegend, sizeof viewerLegend, "%s: %d sec  %s: ", uiText(293), viewCountdown, uiText(294));
        else
            appendf(viewerLegend, sizeof viewerLegend, "%s: %d m %d sec  %s: ", uiText(293), viewCountdown / 60,
                    viewCountdown % 60, uiText(294));
        appendf(viewerLegend, sizeof viewerLegend, "%s", transitionName(viewerTransition));
        drawScreenFrame(viewerTitle, viewerLegend);
    }
    flipScreen();
}

// Shows the key help over the picture and returns on the first button press. The caller has to
// redraw the picture afterwards.
void jpgCommandListPopup()
{
    int w = 0;
    for (int t = 280; t <= 288; t++) {
        // The last two texts are printed behind a button sign and ": ", so they count three
        // characters more.
        int len = int(std::strlen(uiText(t))) + (t >= 287 ? 3 : 0);
        if (len > w)
            w = len;
    }
    // Allows 8 pixels a character around the screen's centre: for w = 20 the box runs from 100
    // left of it to 96 right of it.
    const int x1 = screenWidth / 2 - 4 * (w + 1) - 16, x2 = screenWidth / 2 + 4 * (w + 1) + 12;
    const int y1 = screenHeight / 2 - 80, y2 = screenHeight / 2 + 80;
    for (int pass = 0;; pass++) {
        // Two drawn passes, each followed by a flip, put the box into both buffers of a
        // double-buffered screen; later passes need only wait for a button.
        if (pass < 2) {
            drawOpaqueRect(colour(1), x1, y1, x2, y2);
            drawFrameRect(x1, y1, x2, y2, colour(2));
            for (int k = 0; k < 7; k++)
                printText(uiText(280 + k), x1 + 16, y1 + 8 + 16 * k, colour(4), 1);
            char line[300];
            // The literal is split after \xff because a hex escape takes in every hex digit that
            // follows, so the digit would become part of the character.
            std::snprintf(line, sizeof line, swapKeys == 1 ? "\xff" "1: %s" : "\xff" "0: %s", uiText(287));
            printText(line, x1 + 16, y1 + 120, colour(4), 1);
            std::snprintf(line, sizeof line, "\xff" "3: %s", uiText(288));
            printText(line, x1 + 16, y1 + 136, colour(4), 1);
        }
        flipScreen();
        awaitPadStable(0, 0);
        if (pollInput() && padPressed)
            return;
    }
}

// Returns in three cases: the slideshow countdown ran out (viewStep untouched, slideshowOn still
// set), left or right was pressed (viewStep set), or the view was left (viewLeave set). Other keys
// act on the spot, one per pass.
void jpgViewLoop()
{
    uint64_t tick = timerMs() + 1000;
    for (;;) {
        awaitPadStable(0, 0);
        if (timerMs() >= tick) {
            // Counts the next second from now, not from the old deadline, so a slow action costs
            // one tick and is not followed by a burst of them.
            tick = timerMs() + 1000;
            if (slideshowOn) {
                viewCountdown--;
                if (viewCountdown <= 0)
                    return;
            } else {
                viewCountdown = slideshowPeriod;
            }
            jpgDrawPicture();
        }
        if (!pollInput() || !padPressed)
            continue;
        const int pressed = padPressed;
        // Sticks are tested first; buttons are looked at only when no stick direction is set.
        if (stickAction(pressed, stickMagnitude)) {
            jpgDrawPicture();
        } else if (pressed & PAD_RIGHT) {
            viewStep = 1;
            return;
        } else if (pressed & PAD_LEFT) {
            viewStep = -1;
            return;
        } else if (pressed & (PAD_UP | PAD_DOWN)) {
            zoomOutAnimation();
            // Adding 3 modulo 4 steps back by one without going negative: 0 becomes 3. The picture
            // is then loaded again with the new rotation in place.
            picRotation = (pressed & PAD_UP) ? (picRotation + 1) % 4 : (picRotation + 3) % 4;
            loadPicture();
            busyWait(500);
            jpgDrawPicture();
            viewCountdown = slideshowPeriod;
        } else if (pressed & PAD_R1) {
            if (slideshowPeriod < 3600)
                slideshowPeriod++;
            busyWait(100);
            // Moves the countdown along with the period, so the change already counts for the
            // picture on show.
            if (viewCountdown < 3600)
                viewCountdown++;
            jpgDrawPicture();
        } else if (pressed & PAD_L1) {
            if (slideshowPeriod > 1)
                slideshowPeriod--;
            busyWait(100);
            if (viewCountdown > 1)
                viewCountdown--;
            jpgDrawPicture();
        } else if (pressed & PAD_R2) {
            // Cycles through 1 to 4: after 4 comes 1, and in the L2 branch 4 comes after 1.
            viewerTransition = viewerTransition + 1 >= 5 ? 1 : viewerTransition + 1;
            busyWait(500);
            jpgDrawPicture();
        } else if (pressed & PAD_L2) {
            viewerTransition = viewerTransition - 1 <= 0 ? 4 : viewerTransition - 1;
            busyWait(500);
            jpgDrawPicture();
        } else if (pressed & PAD_TRIANGLE) {
            viewLeave = 1;
            return;
        } else if (pressed & PAD_START) {
            zoomOutAnimation();
            slideshowOn = !slideshowOn;
            busyWait(500);
            viewCountdown = slideshowPeriod;
            jpgDrawPicture();
        } else if (pressed & PAD_SELECT) {
            jpgCommandListPopup();
            jpgDrawPicture();
            busyWait(500);
            // Starts a fresh second, so the time spent reading the help does not take one off the
            // countdown.
            tick = timerMs() + 1000;
        } else if (pressed & confirmButton()) {
            zoomOutAnimation();
            picFullScreen = !picFullScreen;
            // Back in a window, the background is needed again and is loaded before the picture.
            // The icons can wait for backToList, as this view does not draw them.
            if (!picFullScreen)
                loadSkin(SKIN_BACKGROUND, nullptr, 0);
            loadPicture();
            busyWait(500);
            jpgDrawPicture();
        }
    }
}

// Shows picturePath from load to closing transition. When loading fails it returns before drawing
// anything, leaving viewStep as the caller set it; the caller learns of the failure from
// viewerPictureLoaded.
void jpgShowPicture()
{
    loadPicture();
    // Starting values for the incoming transition, enlarged and black.
    pictureZoom = 3.0f;
    panX = panY = 0;
    pictureFade = 0;
    if (!viewerPictureLoaded)
        return;
    transition(true);
    // The transitions end with different values, so fade, pan and zoom are set to rest before the
    // user takes over.
    pictureFade = 100;
    viewCountdown = slideshowPeriod;
    panX = panY = 0;
    pictureZoom = 1.0f;
    jpgDrawPicture();
    jpgViewLoop();
    transition(false);
}

// ---- the list screen -----------------------------------------------------------

namespace {

// An entry is tried once: a failure stays THUMB_NONE until the next reset, so a bad file is not
// read again on each pass.
enum ThumbState : unsigned char { THUMB_NOT_TRIED, THUMB_LOADED, THUMB_NONE };

// All state of the list screen, allocated zeroed by jpgViewer, which makes every thumbState
// THUMB_NOT_TRIED and every flag false.
struct ViewerList {
    char folder[1025];
    DirEntry *entries;
    int count;
    int cursor, top, rows;
    bool thumbMode;
    unsigned char thumbState[MAX_LIST_ENTRIES];
    // Texture slot of an entry, meaningful only where thumbState is THUMB_LOADED.
    short thumbSlot[MAX_LIST_ENTRIES];
    int thumbsLoaded;
    // Requests to the next listPass: reset drops the thumbnails and homes the cursor, rebuild
    // reads the folder, up goes to the parent first, openAtOnce opens the cursor's entry, focus
    // looks for focusName.
    bool reset, rebuild, up, openAtOnce, focus;
    char focusName[1025];
    unsigned passes;
    unsigned labelStart;  // pass count at which the label scroll started
    int shown;            // pictures shown since the last return to the list
    bool leave;
};

// Text rows are 16 pixels high, so a menu height of 330 gives 20 rows; thumbnail rows are fixed by
// the TV mode.
int listRows(bool thumbMode)
{
    if (!thumbMode)
        return (menuEndY - menuStartY) / 16;
    return currentTvMode == 2 ? 5 : 4;
}

bool isFolder(const ViewerList &v, int i) { return isFolderEntry(v.entries[i]); }

// Gives slots out in order and takes none back before a reset. Once THUMBNAIL_SLOTS are in use,
// further entries are marked THUMB_NONE and show the icon.
void loadThumbnail(ViewerList &v, int i)
{
    if (i < 0 || i >= v.count || isFolder(v, i) || v.thumbState[i] != THUMB_NOT_TRIED)
        return;
    char path[1025];
    if (!joinWhole(path, v.folder, v.entries[i].name) || v.thumbsLoaded >= THUMBNAIL_SLOTS) {
        v.thumbState[i] = THUMB_NONE;
        return;
    }
    loadSkin(SKIN_THUMBNAIL, path, v.thumbsLoaded);
    if (thumbnailLoaded) {
        v.thumbSlot[i] = short(v.thumbsLoaded++);
        v.thumbState[i] = THUMB_LOADED;
    } else {
        v.thumbState[i] = THUMB_NONE;
    }
}

void entryLabel(const ViewerList &v, int i, char *out, size_t size)
{
    const char *name = v.entries[i].name;
    const bool folder = isFolder(v, i) && std::strcmp(name, "..") != 0;
    std::snprintf(out, size, "%s%s", name, folder ? "/" : "");
}

void drawListRows(const ViewerList &v)
{
    for (int r = 0; r < v.rows && v.top + r < v.count; r++) {
        const int i = v.top + r;
        const char *name = v.entries[i].name;
        const bool folder = isFolder(v, i) && std::strcmp(name, "..") != 0;
        char label[300];
        // Folders get one character less to leave room for the slash, so both kinds end at 81: 80
        // characters and "~", or 79, "~" and "/".
        const size_t limit = folder ? 80 : 81;
        std::snprintf(label, sizeof label, "%s", name);
        if (std::strlen(label) > limit) {
            label[limit] = 0;
            label[limit - 1] = '~';
        }
        if (folder)
            appendf(label, sizeof label, "/");
        printText(label, menuStartX + 4, menuStartY + 16 * r, colour(i == v.cursor ? 3 : 4), 1, 568);
    }
}

void drawThumbnails(ViewerList &v)
{
    const bool pal = currentTvMode == 2;
    const int firstY = menuStartY + (pal ? 11 : 15), spacing = pal ? 82 : 86;
    const int x = menuStartX + 13;
    for (int r = 0; r < v.rows && v.top + r < v.count; r++) {
        const int i = v.top + r;
        const int y = firstY + spacing * r;
        if (isFolder(v, i)) {
            drawIcon(float(x + 20), float(y + 10), float(x + 52), float(y + 45));
            v.thumbState[i] = THUMB_NONE;
        } else {
            // Visible rows load their thumbnails together only in the pass after a reset. In other
            // passes just the cursor's entry is loaded, by drawListScreen, which keeps scrolling
            // responsive.
            if (v.reset)
                loadThumbnail(v, i);
            if (v.thumbState[i] == THUMB_LOADED)
                gsKit_prim_sprite_texture_3d(gsGlobal, &thumbnails[v.thumbSlot[i]], float(x), float(y), 0, 0, 0,
                                             float(x + 72), float(y + 55), 0, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT,
                                             skinTint);
            else
                drawIcon(float(x + 20), float(y + 10), float(x + 52), float(y + 45));
        }
        const u64 rowColour = colour(i == v.cursor ? 3 : 4);
        drawFrameRect(x, y, x + 72, y + 55, rowColour);
        char label[300];
        entryLabel(v, i, label, sizeof label);
        const int width = printText(label, 0, 0, rowColour, 0);
        // A label of up to 72 pixels fits the frame's width and is centred under it. Longer ones
        // are cut to 7 characters and dots, except at the cursor.
        if (width < 73) {
            printText(label, x + 36 - width / 2, y + 58, rowColour, 1);
        } else if (i != v.cursor) {
            char cut[16];
            std::snprintf(cut, sizeof cut, "%.7s...", label);
            printText(cut, x - 4, y + 58, rowColour, 1);
        } else {
            const size_t len = std::strlen(label);
            // The cursor's long label scrolls as a 10-character window that moves on every 16
            // passes: 14 characters give 5 positions, 0 to 4, then it starts over. The minimum of
            // 1 keeps the modulo below valid for short but wide labels.
            const size_t span = len > 10 ? len - 10 + 1 : 1;
            const size_t start = ((v.passes - v.labelStart) / 16) % span;
            char window[16];
            std::snprintf(window, sizeof window, "%.10s", label + start);
            const int ww = printText(window, 0, 0, rowColour, 0);
            printText(window, x + 36 - ww / 2, y + 58, rowColour, 1);
        }
    }
}

void drawListScreen(ViewerList &v)
{
    clearScreen(colour(1));
    if (v.thumbMode) {
        // The cursor's own thumbnail comes first.
        if (v.cursor >= 0 && v.cursor < v.count && !isFolder(v, v.cursor))
            loadThumbnail(v, v.cursor);
        drawThumbnails(v);
    } else {
        drawListRows(v);
    }
    // The bar's block covers the visible share of the list: with h = 320, 40 entries, 20 rows and
    // top = 10, it runs from 80 to 240 below the track's start.
    if (v.count > v.rows) {
        drawFrameRect(screenWidth - 40, frameTopY, screenWidth - 16, frameBottomY, colour(2));
        const double h = menuEndY - menuStartY + 8;
        const int y1 = menuStartY - 4 + int(h * v.top / v.count);
        const int y2 = menuStartY - 4 + int(h * (v.top + v.rows) / v.count);
        drawOpaqueRect(colour(2), screenWidth - 34, y1, screenWidth - 22, y2);
    }
    char message[1200], legend[400];
    std::snprintf(message, sizeof message, "%s %s: %s", uiText(289), uiText(171), v.folder);
    std::snprintf(legend, sizeof legend, swapKeys == 1 ? "\xff" "1:%s" : "\xff" "0:%s", uiText(78));
    appendf(legend, sizeof legend, " \xff" "3:%s \xff" "2:%s", uiText(69), uiText(v.thumbMode ? 80 : 79));
    appendf(legend, sizeof legend, " Sel:%s Start:%s L1/R1:%dsec L2:", uiText(77), uiText(81), slideshowPeriod);
    appendf(legend, sizeof legend, "%s R2:%s", transitionName(viewerTransition), uiText(76));
    drawScreenFrame(message, legend);
    // Cleared only after drawing, because drawThumbnails still needs to see it.
    v.reset = false;
}

// Ends a viewing session. Setting reset means the next pass starts at the first entry with no
// thumbnails loaded.
void backToList(ViewerList &v)
{
    // iconsOverwritten catches the case where the picture was full screen earlier but the view was
    // left in a window.
    if (picFullScreen || iconsOverwritten) {
        loadSkin(SKIN_BACKGROUND, nullptr, 0);
        loadIconTextures();
        iconsOverwritten = false;
    }
    picRotation = 0;
    v.shown = 0;
    v.reset = true;
    viewLeave = 0;
    slideshowOn = 0;
}

// picturePath := the folder and entry i; false when it would not fit.
bool pathOfEntry(ViewerList &v, int i)
{
    return joinWhole(picturePath, v.folder, v.entries[i].name);
}

// Shows entry i; true when the picture loaded.
bool showEntry(ViewerList &v, int i)
{
    viewStep = 0;
    if (!pathOfEntry(v, i))
        return false;
    jpgShowPicture();
    picRotation = 0;
    if (!viewerPictureLoaded)
        return false;
    v.shown++;
    return true;
}

// Goes through the entries from start and begins again at 0 while slideshowOn holds. viewLeave
// ends it at once, whereas a cleared slideshowOn is noticed only at the end of the list. Entries
// that do not load are passed over.
void slideshow(ViewerList &v, int start)
{
    for (;;) {
        for (int i = start; i < v.count; i++) {
            showEntry(v, i);
            if (viewLeave)
                break;
            if (viewStep == -1) {
                i -= 2;
                if (i <= 0)
                    i += v.count - 1;
            }
        }
        // Without the test on shown, a folder with no loadable picture would be run through
        // endlessly.
        if (slideshowOn && !viewLeave && v.shown > 0) {
            start = 0;
            continue;
        }
        backToList(v);
        return;
    }
}

// The picture view flow from entry index, its path already in picturePath.
void viewFlow(ViewerList &v, int index)
{
    // A folder in which nothing loads would be stepped through for ever.
    int failures = 0;
    for (;;) {
        viewStep = 0;
        jpgShowPicture();
        picRotation = 0;
        const bool loaded = viewerPictureLoaded != 0;
        if (loaded)
            v.shown++, failures = 0;
        else if (++failures > v.count)
            break;
        // An entry that does not load is treated like a press of right, wrapping from the last
        // entry to the first.
        if (viewStep == 1 || !loaded) {
            index = index + 1 >= v.count ? 0 : index + 1;
        } else if (viewStep == -1) {
            index--;
            if (index <= 0)
                index += v.count - 1;
        } else {
            break;
        }
        // Wrapping cannot give a valid index in an empty list: with count 0 the index stays 0,
        // which is already out of range.
        if (index < 0 || index >= v.count)
            break;
        // Emptied so that the previous picture is not loaded again under the new index.
        if (!pathOfEntry(v, index))
            picturePath[0] = 0;
    }
    // The countdown ending leaves viewStep 0 and slideshowOn set, so the show goes on with the
    // next entry. After the last one, slideshow skips its first round and begins at 0.
    if (slideshowOn && !viewLeave && v.shown > 0) {
        slideshow(v, index + 1);
        return;
    }
    backToList(v);
}

// Cuts the last part off the folder and keeps it as focusName, so the cursor lands on the folder
// just left. "mass:/a/b/" becomes "mass:/a/" with "b"; "mass:/" has no slash left after trimming
// and becomes the empty path with "mass:".
void goUp(ViewerList &v)
{
    size_t len = std::strlen(v.folder);
    if (len && v.folder[len - 1] == '/')
        v.folder[--len] = 0;
    char *slash = std::strrchr(v.folder, '/');
    if (slash) {
        std::snprintf(v.focusName, sizeof v.focusName, "%s", slash + 1);
        slash[1] = 0;
    } else {
        std::snprintf(v.focusName, sizeof v.focusName, "%s", v.folder);
        v.folder[0] = 0;
    }
    v.rebuild = v.focus = true;
}

// Acts on one key. The cursor may leave the list here, as listPass brings it back into range
// before drawing.
void listKey(ViewerList &v, int pressed)
{
    // Any key restarts the label scroll, so a newly chosen entry is read from its beginning.
    v.labelStart = v.passes;
    if (pressed & PAD_UP) {
        v.cursor--;
    } else if (pressed & PAD_DOWN) {
        v.cursor++;
    } else if (pressed & PAD_LEFT) {
        v.cursor -= v.rows - 1;
    } else if (pressed & PAD_RIGHT) {
        if (!v.thumbMode) {
            v.cursor += v.rows - 1;
        } else {
            // Loads the thumbnails of the entries jumped over, which would otherwise appear as
            // icons until the cursor visited them.
            for (int k = 0; k < v.rows - 1 && v.cursor + 1 < v.count; k++)
                loadThumbnail(v, ++v.cursor);
        }
    } else if (pressed & PAD_TRIANGLE) {
        v.up = true;
        v.reset = true;
    } else if (pressed & PAD_SQUARE) {
        v.thumbMode = !v.thumbMode;
        v.rows = listRows(v.thumbMode);
        if (v.thumbMode)
            v.cursor = 0, v.reset = true;
    } else if (pressed & PAD_R1) {
        if (slideshowPeriod < 300)
            slideshowPeriod++;
    } else if (pressed & PAD_L1) {
        if (slideshowPeriod > 1)
            slideshowPeriod--;
    } else if (pressed & PAD_R2) {
        const char *chosen = pathPadScreen(v.folder);
        // Without a path, or with one that does not fit, the present folder stays.
        if (chosen && std::strlen(chosen) <= 1024) {
            std::snprintf(v.folder, sizeof v.folder, "%s", chosen);
            v.rebuild = v.reset = true;
        }
    } else if (pressed & PAD_L2) {
        viewerTransition = viewerTransition - 1 <= 0 ? 4 : viewerTransition - 1;
    } else if (pressed & confirmButton()) {
        // In an empty list the cursor rests at 0, which names no entry.
        if (v.cursor < 0 || v.cursor >= v.count)
            return;
        const DirEntry &e = v.entries[v.cursor];
        if (std::strcmp(e.name, "..") == 0) {
            v.up = true;
            v.reset = true;
        } else if (isFolderEntry(e)) {
            // A folder whose path would pass 1024 characters is not entered.
            if (joinWhole(v.folder, v.folder, e.name, "/"))
                v.rebuild = v.reset = true;
        } else if (pathOfEntry(v, v.cursor)) {
            viewFlow(v, v.cursor);
        }
    } else if (pressed & PAD_SELECT) {
        v.leave = true;
    } else if (pressed & PAD_START) {
        // The empty path is the top level above the folders, where no slideshow is started.
        if (v.folder[0]) {
            slideshowOn = 1;
            slideshow(v, 0);
        }
    }
}

// The order matters: reset, then up, which asks for a rebuild, then rebuild, then the limits on
// cursor and top, and only then drawing and input.
void listPass(ViewerList &v)
{
    if (v.reset) {
        // Makes gsKit hand out VRAM again from the picture's address. The old thumbnails may then
        // be overwritten, so their states have to be cleared in the same step.
        gsGlobal->CurrentPointer = VRAM_VIEWER_PICTURE;
        v.cursor = 0;
        std::memset(v.thumbState, THUMB_NOT_TRIED, sizeof v.thumbState);
        v.thumbsLoaded = 0;
    }
    if (v.up) {
        v.up = false;
        goUp(v);
    }
    if (v.rebuild) {
        v.rebuild = false;
        v.count = buildFileList(v.folder, "jpg", v.entries, 10);
        if (v.count < 0)
            v.count = 0;
        v.cursor = v.top = 0;
        if (v.focus) {
            for (int i = 0; i < v.count; i++)
                if (std::strcmp(v.entries[i].name, v.focusName) == 0) {
                    v.cursor = i;
                    // Leaves three entries visible above the one found; near the start this goes
                    // negative and is corrected below.
                    v.top = i - 3;
                    break;
                }
        }
        v.focus = false;
    }
    if (std::strncmp(v.folder, "cdfs", 4) == 0)
        sceCdStop();
    // The upper limits come before the lower ones, so an empty or short list ends at 0 and not
    // below. Then top follows the cursor: with 20 rows and the cursor at 25, top becomes 6.
    if (v.cursor >= v.count)
        v.cursor = v.count - 1;
    if (v.top > v.count - v.rows)
        v.top = v.count - v.rows;
    if (v.top < 0)
        v.top = 0;
    if (v.cursor < 0)
        v.cursor = 0;
    if (v.cursor >= v.top + v.rows)
        v.top = v.cursor - v.rows + 1;
    if (v.cursor < v.top)
        v.top = v.cursor;
    drawListScreen(v);
    if (v.openAtOnce) {
        v.openAtOnce = false;
        // picturePath was already set by jpgViewer; the cursor only says where left and right
        // continue from.
        viewFlow(v, v.cursor);
    } else {
        awaitPadStable(0, 0);
        if (pollInput() && padPressed)
            listKey(v, padPressed);
    }
    flipScreen();
    v.passes++;
}

}  // namespace

// Runs the viewer until the list is left. A null path or one over 1024 characters opens the list
// at the empty path. If memory runs out it returns with the settings unchanged.
void jpgViewer(const char *path)
{
    slideshowPeriod = settings->JpgView_Timer;
    viewerTransition = settings->JpgView_Trans;
    picFullScreen = settings->JpgView_Full;
    viewStep = viewLeave = slideshowOn = picRotation = 0;
    // Starts with both entries empty, so whatever they hold at the end was entered during the
    // viewer's run and is unmounted there.
    MountTable[0][0] = 0;
    MountTable[1][0] = 0;

    auto *v = static_cast<ViewerList *>(std::calloc(1, sizeof(ViewerList)));
    if (!v)
        return;
    v->entries = static_cast<DirEntry *>(std::calloc(MAX_LIST_ENTRIES, sizeof(DirEntry)));
    if (!v->entries) {
        std::free(v);
        return;
    }
    picturePath[0] = 0;
    v->rows = listRows(false);
    loadIconTextures();
    v->reset = v->rebuild = true;
    if (path && std::strlen(path) <= 1024) {
        std::snprintf(picturePath, sizeof picturePath, "%s", path);
        const char *slash = std::strrchr(path, '/');
        // Splits behind the last slash: "mass:/pics/a.jpg" has head 11, giving the folder
        // "mass:/pics/" and the name "a.jpg" to put the cursor on.
        size_t head = slash ? size_t(slash - path) + 1 : 0;
        std::snprintf(v->folder, sizeof v->folder, "%.*s", int(head), path);
        std::snprintf(v->focusName, sizeof v->focusName, "%s", path + head);
        v->openAtOnce = v->focus = true;
    }
    while (!v->leave)
        listPass(*v);

    for (int slot = 0; slot < 2; slot++) {
        if (MountTable[slot][0]) {
            fileXioUmount(slot == 0 ? "pfs0:" : "pfs1:");
            MountTable[slot][0] = 0;
        }
    }
    // Hands changes made with the keys back to the settings in memory; nothing is written to a
    // file at this point.
    settings->JpgView_Timer = slideshowPeriod;
    settings->JpgView_Full = picFullScreen;
    settings->JpgView_Trans = viewerTransition;
    std::free(v->entries);
    std::free(v);
}

// Puts this file's globals back to their initial values. picRotation and picFullScreen are not
// touched.
void resetJpgViewer()
{
    iconsOverwritten = false;
    picturePath[0] = 0;
    slideshowPeriod = 5;
    viewerTransition = TRANSITION_ZOOM;
    slideshowOn = viewCountdown = viewStep = viewLeave = 0;
    pictureZoom = 1.0f;
    panX = panY = 0;
    pictureFade = 100;
    viewUL = viewVT = viewUR = viewVB = 0;
    viewerTitle[0] = viewerLegend[0] = 0;
}
