// The screen and skin settings screens. Colours are written back as soon as
// a component changes, the TV mode and offsets applied at each change; the
// skin screen previews a picture and only its Apply rows keep a new path.
#include "launcher/screen_settings.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "filemanager/file_browser.h"
#include "launcher/config_screens.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/paths.h"
#include "launcher/screen_keyboard.h"
#include "launcher/screen_loop.h"
#include "launcher/settings.h"
#include "launcher/skin.h"
#include "launcher/startup.h"
#include "launcher/text.h"

// The width left after menuStartX and 64 pixels is split into eight columns. With width 640 and
// menuStartX 32 the pitch is 68, so the centres run from 100 to 576.
int colourCentreX(int c)
{
    int pitch = (screenWidth - menuStartX - 64) / 8;
    return menuStartX + pitch * (c + 1);
}

namespace {

// Eight colours of three components. A cursor below 24 is colour * 3 + component, so 7 is the
// green of colour 2; the named cursors must therefore start at 24.
constexpr int kColourRows = 24;
enum Cursor {
    CUR_TV = 24, CUR_OFFSET_X, CUR_OFFSET_Y, CUR_SKIN, CUR_LOAD_SKIN_CNF, CUR_SAVE_SKIN_CNF, CUR_TITLE,
    CUR_FRAME, CUR_POPUPS, CUR_RETURN, CUR_DEFAULTS
};
// y of cursors 24 to 34, from menuStartY.
constexpr int kRowY[] = {112, 136, 152, 176, 192, 208, 232, 256, 272, 296, 312};

// Red sits in the lowest byte: 0x0C0CEC is red EC, green 0C, blue 0C.
const uint32_t defaultColours[COLOUR_COUNT] = {0x000000, 0xA0A0A0, 0x0C0CEC, 0xFFFFFF,
                                                0x00FFFF, 0x00FF00, 0x404040, 0x808080};

// rgb is a working copy of the colours in settings, split into components. It must be read again
// whenever something other than recompose changes those colours, or the next edit writes stale
// components back.
struct ScreenSettings {
    int cursor = 0;
    unsigned char rgb[COLOUR_COUNT][3];

    void readColours()
    {
        for (int c = 0; c < COLOUR_COUNT; c++)
            for (int k = 0; k < 3; k++)
                rgb[c][k] = (unsigned char)(settings->GUI_Col[c] >> (8 * k));
    }

    // Rebuilds the whole value from the three components, so bits above the low 24 become 0.
    void recompose(int c) { settings->GUI_Col[c] = rgb[c][0] + rgb[c][1] * 256u + rgb[c][2] * 65536u; }

    void useDefaults()
    {
        Settings &s = *settings;
        s.SKIN_FILE[0] = '\0';
        s.GUI_SKIN_FILE[0] = '\0';
        // Both skin paths are already empty when the background is reloaded here.
        loadSkin(SKIN_BACKGROUND, nullptr, 0);
        for (int c = 0; c < COLOUR_COUNT; c++)
            s.GUI_Col[c] = defaultColours[c];
        s.Show_Menu = 1;
        s.Menu_Frame = 1;
        s.SKIN_Brightness = 50;
        s.Popup_Opaque = 0;
        s.TV_mode = TV_AUTO;
        s.Screen_Offset_X = 0;
        s.Screen_Offset_Y = 0;
        // Called once the TV mode and both offsets are set, so a single call applies all three.
        // The colours are then read back so that rgb matches the defaults.
        updateScreenMode();
        readColours();
    }

    // The keyboard leaves its edits in the buffer even when cancelled, so it gets a copy. An
    // accepted empty text has length 0 and still replaces the title.
    void editTitle()
    {
        char work[MENU_TITLE_MAX + 1];
        copyPath(work, settings->Menu_Title);
        if (screenKeyboard(work, MENU_TITLE_MAX) >= 0)
            copyPath(settings->Menu_Title, work);
    }

    // A step past the bound is refused and leaves the offset as it was: with bound 100, 100 + 1
    // stays 100. The 64-bit sum cannot overflow even at the ends of the 32-bit range.
    static void offsetStep(int32_t &offset, int bound, int step)
    {
        int64_t next = int64_t(offset) + step;
        if (next < -bound || next > bound)
            return;
        offset = int32_t(next);
        updateScreenMode();
    }

    // Handles one button per call, the first that matches in the order tested. False leaves the
    // screen, which happens on the return row or triangle.
    bool act(u32 pressed)
    {
        Settings &s = *settings;
        const u32 confirm = u32(confirmButton()), cancel = u32(cancelButton());
        const bool colourRow = cursor < kColourRows;
        if (pressed & PAD_UP) {
            // Up walks through the components and on into the previous colour. From the TV row it
            // enters the grid at 2, the blue of the first colour, and from 0 it wraps to the last
            // row.
            cursor = cursor == 0 ? CUR_DEFAULTS : cursor == CUR_TV ? 2 : cursor - 1;
        } else if (pressed & PAD_DOWN) {
            // Below the blue of any colour comes the TV row, so cursor 5 goes to 24 and not on to
            // colour 2.
            cursor = colourRow && cursor % 3 == 2 ? CUR_TV : cursor == CUR_DEFAULTS ? 0 : cursor + 1;
        } else if (pressed & PAD_LEFT) {
            // Left goes back by groups of rows, tested from the bottom up so that the first match
            // is the right group. From the TV row it reaches 21, the red of the last colour;
            // inside the grid it keeps the component, and the first colour stays put.
            if (cursor >= CUR_RETURN)
                cursor = CUR_FRAME;
            else if (cursor >= CUR_FRAME)
                cursor = CUR_TITLE;
            else if (cursor == CUR_TITLE)
                cursor = CUR_SKIN;
            else if (cursor > CUR_TV)
                cursor = CUR_TV;
            else if (cursor == CUR_TV)
                cursor = 21;
            else if (cursor >= 3)
                cursor -= 3;
        } else if (pressed & PAD_RIGHT) {
            // The mirror of left: 4 becomes 7 within the grid, the last colour leads to the TV
            // row, and the final group stops at the return row.
            if (cursor >= CUR_FRAME)
                cursor = CUR_RETURN;
            else if (cursor == CUR_TITLE)
                cursor = CUR_FRAME;
            else if (cursor >= CUR_SKIN)
                cursor = CUR_TITLE;
            else if (cursor > CUR_TV)
                cursor = CUR_SKIN;
            else if (cursor == CUR_TV)
                cursor = CUR_OFFSET_X;
            else if (cursor < 21)
                cursor += 3;
            else
                cursor = CUR_TV;
        } else if (pressed & cancel) {
            if (colourRow) {
                unsigned char &v = rgb[cursor / 3][cursor % 3];
                // Components stop at 0 here and at 255 below instead of wrapping round.
                if (v > 0) {
                    v--;
                    recompose(cursor / 3);
                }
            } else if (cursor == CUR_OFFSET_X) {
                offsetStep(s.Screen_Offset_X, gsGlobal->StartX, -1);
            } else if (cursor == CUR_OFFSET_Y) {
                offsetStep(s.Screen_Offset_Y, gsGlobal->StartY, -1);
            } else if (cursor == CUR_TITLE) {
                // Cancel empties the title at once, without opening the keyboard.
                s.Menu_Title[0] = '\0';
            }
        } else if (pressed & confirm) {
            if (colourRow) {
                unsigned char &v = rgb[cursor / 3][cursor % 3];
                if (v < 255) {
                    v++;
                    recompose(cursor / 3);
                }
            } else {
                switch (cursor) {
                case CUR_TV:
                    {
                        // Wide enough for any value a CNF can hold; below 0 reads as AUTO.
                        int64_t next = (int64_t(s.TV_mode) + 1) % 5;
                        // Mode 4 wraps to 0; a stored 7 becomes 8 % 5 = 3, and a stored -3 leaves
                        // -2, which is turned into AUTO.
                        s.TV_mode = next < 0 ? TV_AUTO : int32_t(next);
                    }
                    updateScreenMode();
                    break;
                case CUR_OFFSET_X: offsetStep(s.Screen_Offset_X, gsGlobal->StartX, 1); break;
                case CUR_OFFSET_Y: offsetStep(s.Screen_Offset_Y, gsGlobal->StartY, 1); break;
                // Runs its own loop inside this one. On return the press still counts as a change,
                // so this screen is drawn again.
                case CUR_SKIN: skinSettingsScreen(); break;
                case CUR_LOAD_SKIN_CNF:
                    loadSkinCnfDialog();
                    // The dialog may have replaced the colours in settings, so the components are
                    // split again before the next edit.
                    readColours();
                    break;
                case CUR_SAVE_SKIN_CNF: saveSkinCnfDialog(); break;
                case CUR_TITLE: editTitle(); break;
                case CUR_FRAME: s.Menu_Frame = s.Menu_Frame == 0 ? 1 : 0; break;
                case CUR_POPUPS: s.Popup_Opaque = s.Popup_Opaque == 0 ? 1 : 0; break;
                case CUR_RETURN: return false;
                case CUR_DEFAULTS: useDefaults(); break;
                }
            }
        } else if (pressed & PAD_TRIANGLE) {
            return false;
        }
        return true;
    }

    // The text goes through printText twice: the call with 0 supplies the width, the call with 1
    // draws it. A width of 60 around x 100 starts at 70.
    static void printCentred(const char *text, int x, int y, int space, uint64_t ink)
    {
        int width = printText(text, 0, y, ink, 0, space);
        printText(text, x - width / 2, y, ink, 1, space);
    }

    void draw() const
    {
        const Settings &s = *settings;
        const uint64_t ink = guiColour(COL_NORMAL);
        clearScreen(guiColour(COL_BACKGR));
        const int pitch = (screenWidth - menuStartX - 64) / 8;
        char line[1200];
        static const int roleTexts[4] = {95, 96, 97, 98};
        for (int c = 0; c < COLOUR_COUNT; c++) {
            const int x = colourCentreX(c);
            std::snprintf(line, sizeof line, "%s%d", uiText(94), c + 1);
            printCentred(line, x, menuStartY, pitch - 4, ink);
            // The first four colours have names of their own; the other four share one text and
            // are numbered 1 to 4.
            if (c < 4)
                std::snprintf(line, sizeof line, "%s", uiText(roleTexts[c]));
            else
                std::snprintf(line, sizeof line, "%s%d", uiText(99), c - 3);
            printCentred(line, x, menuStartY + 16, pitch - 4, ink);
            for (int k = 0; k < 3; k++) {
                std::snprintf(line, sizeof line, "%02X", rgb[c][k]);
                printText(line, x - 8, menuStartY + 32 + 16 * k, ink, 1);
            }
            // The sample is printed in the stored colour itself, one line below the three
            // components, so an edit shows in the next frame drawn.
            printText("\xff" "4", x - 8, menuStartY + 80, s.GUI_Col[c], 1);
        }
        for (int k = 0; k < 3; k++)
            printText(k == 0 ? "R:" : k == 1 ? "G:" : "B:", menuStartX, menuStartY + 32 + 16 * k, ink, 1);

        static const char *const modes[] = {"AUTO", "NTSC", "PAL", "VGA", "Progressive"};
        // A TV mode outside 1 to 4 is shown as AUTO, so a bad stored value never indexes past the
        // table.
        const char *mode = s.TV_mode >= 1 && s.TV_mode <= 4 ? modes[s.TV_mode] : modes[0];
        for (int cur = CUR_TV; cur <= CUR_DEFAULTS; cur++) {
            switch (cur) {
            case CUR_TV: std::snprintf(line, sizeof line, "  %s: %s", uiText(100), mode); break;
            case CUR_OFFSET_X: std::snprintf(line, sizeof line, "  %s: %d", uiText(101), s.Screen_Offset_X); break;
            case CUR_OFFSET_Y: std::snprintf(line, sizeof line, "  %s: %d", uiText(102), s.Screen_Offset_Y); break;
            case CUR_SKIN: std::snprintf(line, sizeof line, "  %s...", uiText(106)); break;
            case CUR_LOAD_SKIN_CNF: std::snprintf(line, sizeof line, "  %s...", uiText(320)); break;
            case CUR_SAVE_SKIN_CNF: std::snprintf(line, sizeof line, "  %s...", uiText(321)); break;
            case CUR_TITLE:
                std::snprintf(line, sizeof line, "  %s: %s", uiText(107), s.Menu_Title[0] ? s.Menu_Title : uiText(108));
                break;
            case CUR_FRAME: std::snprintf(line, sizeof line, "  %s: %s", uiText(111), onOffText(s.Menu_Frame)); break;
            case CUR_POPUPS: std::snprintf(line, sizeof line, "  %s: %s", uiText(112), onOffText(s.Popup_Opaque)); break;
            case CUR_RETURN: std::snprintf(line, sizeof line, "  %s", uiText(278)); break;
            default: std::snprintf(line, sizeof line, "  %s", uiText(113)); break;
            }
            printText(line, menuStartX, menuStartY + kRowY[cur - CUR_TV], ink, 1);
        }

        // The grid cursor is unpacked by division: 7 is column 2, component 1, hence 48 below
        // menuStartY. The other rows look up their height by cursor - 24.
        if (cursor < kColourRows)
            drawGlyph(CURSOR_GLYPH, colourCentreX(cursor / 3) - 32, menuStartY + 32 + 16 * (cursor % 3), ink);
        else
            drawGlyph(CURSOR_GLYPH, menuStartX, menuStartY + kRowY[cursor - CUR_TV], ink);

        char legend[256];
        // Two actions are listed where cancel also does something: stepping a value down, or
        // clearing the title. Elsewhere on this screen cancel has no effect, so the second text is
        // null.
        if (cursor < kColourRows || cursor == CUR_OFFSET_X || cursor == CUR_OFFSET_Y)
            composeLegend(legend, sizeof legend, uiText(53), uiText(54));
        else if (cursor == CUR_TV || cursor == CUR_FRAME || cursor == CUR_POPUPS)
            composeLegend(legend, sizeof legend, uiText(59), nullptr);
        else if (cursor == CUR_TITLE)
            composeLegend(legend, sizeof legend, uiText(51), uiText(52));
        else
            composeLegend(legend, sizeof legend, uiText(55), nullptr);
        drawScreenFrame("", legend);
    }
};

// ---- skin settings ------------------------------------------------------------

enum SkinRow { SKIN_PATH = 1, SKIN_APPLY, SKIN_BRIGHTNESS, GUI_PATH, GUI_APPLY, SHOW_MENU, SKIN_RETURN };

// While the screen is open, the two paths in settings are scratch space for browsing and
// previewing. The applied copies hold the paths that will be kept; they start as the stored ones
// and are changed by the Apply rows.
struct SkinSettings {
    int row = SKIN_PATH;
    int brightness = 50;
    int previewKind = SKIN_PREVIEW;
    char appliedSkin[1025];
    char appliedGuiSkin[1025];

    // Remembers the kind for the caption that draw prints, then loads the picture for it.
    void preview(int kind)
    {
        previewKind = kind;
        loadSkin(kind, nullptr, 0);
    }

    bool act(u32 pressed)
    {
        Settings &s = *settings;
        const u32 confirm = u32(confirmButton()), cancel = u32(cancelButton());
        if (pressed & PAD_UP) {
            row = row == SKIN_PATH ? SKIN_RETURN : row - 1;
        } else if (pressed & PAD_DOWN) {
            row = row == SKIN_RETURN ? SKIN_PATH : row + 1;
        } else if (pressed & PAD_LEFT) {
            // Left and right jump between the first and last rows: from a middle row left goes to
            // the path and right to return, while at the ends they wrap.
            row = row == SKIN_PATH ? SKIN_RETURN : SKIN_PATH;
        } else if (pressed & PAD_RIGHT) {
            row = row == SKIN_RETURN ? SKIN_PATH : SKIN_RETURN;
        } else if (pressed & cancel) {
            if (row == SKIN_PATH) {
                // Clears the candidate path only. Unless Apply follows, the applied path comes
                // back when the screen closes.
                s.SKIN_FILE[0] = '\0';
                preview(SKIN_PREVIEW);
            } else if (row == SKIN_BRIGHTNESS) {
                // Brightness moves between 0 and 100, and just while a picture is loaded to show
                // the effect.
                if (brightness > 0 && previewSkinLoaded)
                    brightness--;
            } else if (row == GUI_PATH) {
                s.GUI_SKIN_FILE[0] = '\0';
                preview(SKIN_GUI_PREVIEW);
            }
        } else if (pressed & confirm) {
            switch (row) {
            case SKIN_PATH:
                previewKind = SKIN_PREVIEW;
                // The browser gets the settings field itself as its buffer, so the preview is
                // loaded after it returns.
                fileBrowser(s.SKIN_FILE, BROWSE_SKIN_JPG);
                preview(SKIN_PREVIEW);
                break;
            case SKIN_APPLY:
                guiSkinActive = 0;
                previewKind = SKIN_PREVIEW;
                loadSkin(SKIN_BACKGROUND, nullptr, 0);
                // The sole place where this screen stores the brightness; a change made without
                // applying is dropped on leaving.
                s.SKIN_Brightness = brightness;
                copyPath(appliedSkin, s.SKIN_FILE);
                preview(SKIN_PREVIEW);
                break;
            case SKIN_BRIGHTNESS:
                if (brightness < 100 && previewSkinLoaded)
                    brightness++;
                break;
            case GUI_PATH:
                previewKind = SKIN_GUI_PREVIEW;
                fileBrowser(s.GUI_SKIN_FILE, BROWSE_GUI_SKIN_JPG);
                preview(SKIN_GUI_PREVIEW);
                break;
            case GUI_APPLY:
                // Records the path for the exit step; unlike the row for the background, it loads
                // nothing but the preview.
                copyPath(appliedGuiSkin, s.GUI_SKIN_FILE);
                preview(SKIN_GUI_PREVIEW);
                break;
            // Written straight to settings, so this switch survives without an Apply.
            case SHOW_MENU: s.Show_Menu = s.Show_Menu == 0 ? 1 : 0; break;
            default: return false;
            }
        } else if (pressed & PAD_TRIANGLE) {
            return false;
        }
        return true;
    }

    void draw() const
    {
        const Settings &s = *settings;
        const int W = screenWidth, H = screenHeight;
        const uint64_t ink = guiColour(COL_NORMAL), back = guiColour(COL_BACKGR);
        clearScreen(back);
        // A half-size rectangle, centred across and moved 60 down to leave room for the rows: at
        // 640 by 448 it spans 160 to 480 and 172 to 396.
        const int x1 = W / 4, y1 = H / 4 + 60, x2 = 3 * W / 4, y2 = 3 * H / 4 + 60;
        if (previewSkinLoaded) {
            // The chosen brightness is set just for the preview sprite and put back to 50
            // afterwards, so it does not carry over into later drawing. The sprite maps a W by H
            // area of the picture onto the half-size rectangle.
            setSkinBrightness(brightness);
            gsKit_prim_sprite_texture_3d(gsGlobal, &previewSkin, float(x1), float(y1), 0, 0, 0, float(x2),
                                         float(y2), 0, float(W), float(H), skinTint);
            setSkinBrightness(50);
        } else {
            drawOpaqueRect(back, x1, y1, x2, y2);
        }
        drawFrameRect(x1 - 2, y1 - 1, x2 + 1, y2, guiColour(COL_FRAMES));

        char line[1200];
        printText(uiText(47), menuStartX, menuStartY, ink, 1);
        for (int r = SKIN_PATH; r <= SKIN_RETURN; r++) {
            switch (r) {
            case SKIN_PATH:
                std::snprintf(line, sizeof line, "  %s: %s", uiText(48), s.SKIN_FILE[0] ? s.SKIN_FILE : uiText(108));
                break;
            case SKIN_APPLY: std::snprintf(line, sizeof line, "  %s", uiText(49)); break;
            case SKIN_BRIGHTNESS: std::snprintf(line, sizeof line, "  %s: %d", uiText(50), brightness); break;
            case GUI_PATH:
                std::snprintf(line, sizeof line, "  %s %s: %s", uiText(314), uiText(48),
                              s.GUI_SKIN_FILE[0] ? s.GUI_SKIN_FILE : uiText(108));
                break;
            case GUI_APPLY: std::snprintf(line, sizeof line, "  %s", uiText(315)); break;
            case SHOW_MENU: std::snprintf(line, sizeof line, "  %s: %s", uiText(319), onOffText(s.Show_Menu)); break;
            default: std::snprintf(line, sizeof line, "  %s", uiText(278)); break;
            }
            // Rows count from 1, which leaves the line at menuStartY to the heading.
            printText(line, menuStartX, menuStartY + 16 * r, ink, 1);
        }
        std::snprintf(line, sizeof line, "%s %s", uiText(previewKind == SKIN_GUI_PREVIEW ? 314 : 98), uiText(316));
        printText(line, W / 4, H / 4 + 62, ink, 1);
        drawGlyph(CURSOR_GLYPH, menuStartX, menuStartY + 16 * row, ink);

        char legend[256];
        if (row == SKIN_PATH || row == GUI_PATH)
            composeLegend(legend, sizeof legend, uiText(51), uiText(52));
        else if (row == SKIN_BRIGHTNESS)
            composeLegend(legend, sizeof legend, uiText(53), uiText(54));
        else if (row == SHOW_MENU)
            composeLegend(legend, sizeof legend, uiText(59), nullptr);
        else
            composeLegend(legend, sizeof legend, uiText(55), nullptr);
        drawScreenFrame("", legend);
    }
};

}  // namespace

void screenSettingsScreen()
{
    // rgb has no initial values, so readColours must run before the first frame. Edits go straight
    // into settings, and leaving by triangle does not undo them.
    ScreenSettings screen;
    screen.readColours();
    runScreenLoop([&](u32 pressed) { return screen.act(pressed); }, [&] { screen.draw(); });
}

void skinSettingsScreen()
{
    SkinSettings screen;
    // The stored brightness and both paths must be taken before the loop, since browsing and
    // clearing overwrite the paths in settings.
    screen.brightness = settings->SKIN_Brightness;
    copyPath(screen.appliedSkin, settings->SKIN_FILE);
    copyPath(screen.appliedGuiSkin, settings->GUI_SKIN_FILE);
    screen.preview(SKIN_PREVIEW);
    runScreenLoop([&](u32 pressed) { return screen.act(pressed); }, [&] { screen.draw(); });
    // Puts the applied paths back on every way out. If A was applied and B merely browsed to,
    // SKIN_FILE is A again; had B been applied, appliedSkin would already hold B.
    copyPath(settings->SKIN_FILE, screen.appliedSkin);
    copyPath(settings->GUI_SKIN_FILE, screen.appliedGuiSkin);
}
