// The language file scanner and the built-in table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/language.h"

namespace {

// One call of lngParseLine. A result of 0 or more is the length of the text, -1 means that no
// entry is left, and -2 to -18 tell how far into the entry the scanner came before it failed.
struct ScanCase {
    const char *text;
    int result;
    int stop;  // cursor offset afterwards
};

// The codes follow the order of the parts in an entry, and running out of input mostly has a code
// of its own beside the one for a wrong character. After the opening bracket, for example, -5
// means that the input ended and -6 that no digit follows.
TEST(LngParseLine, EveryResult)
{
    // Blanks and tabs may stand between the parts, but a line end inside an entry is a fault
    // wherever it occurs. A finished entry needs a line end too: at the end of the input the
    // result is -16, or -17 after a trailing comment. A second entry on the same line gives -18.
    // In the fourth case the cursor ends at 43, behind the CRLF and on the first letter of "next".
    const ScanCase cases[] = {
        {"lang(12,name,\"Hello\")\r\n", 5, 23},
        {"lang(12,name,\"Hello\")\r", 5, 22},
        {"lang(12,name,\"Hello\")\n", 5, 22},
        {"  \t lang ( 007 ,\tsome name\t, \"\" ) // note\r\nnext", 0, 43},
        {"lang(1,,\"a\\\"b\")\n", 4, 16},
        {"lang(1,x,\"a//b\")\n", 4, 17},
        {"\r\n// only a comment\r\n \t\n", -1, 24},
        {"", -1, 0},
        {"LANG(1,x,\"a\")\n", -2, 0},
        {"  lan", -2, 2},
        {"\xff\xfe", -2, 0},
        {"lang", -3, 4},
        {"lang \t", -3, 6},
        {"langx(1,x,\"a\")\n", -4, 4},
        {"lang\n(1,x,\"a\")\n", -4, 4},
        {"lang//(1,x,\"a\")\n", -4, 4},
        {"lang( ", -5, 6},
        {"lang(x,x,\"a\")\n", -6, 5},
        {"lang(12", -7, 7},
        {"lang(12;x,\"a\")\n", -8, 7},
        {"lang(12\n,x,\"a\")\n", -8, 7},
        {"lang(12, ", -9, 9},
        {"lang(12,name", -10, 12},
        {"lang(12,\nname,\"a\")\n", -10, 8},
        {"lang(12,na\rme,\"a\")\n", -10, 10},
        {"lang(12,name, ", -11, 14},
        {"lang(12,name,a\")\n", -12, 13},
        {"lang(12,name,\n\"a\")\n", -12, 13},
        {"lang(12,name,\"abc", -13, 0},
        {"  lang(12,name,\"abc\n\")\n", -13, 0},
        {"lang(12,name,\"a\\\"", -13, 0},
        {"lang(12,name,\"a\" ", -14, 17},
        {"lang(12,name,\"a\" x\n", -15, 17},
        {"lang(12,name,\"a\"\n)\n", -15, 16},
        {"lang(12,name,\"a\")", -16, 17},
        {"lang(12,name,\"a\") \t", -16, 19},
        {"lang(12,name,\"a\") // end", -17, 24},
        {"lang(12,name,\"a\") x\n", -18, 18},
        {"lang(12,name,\"a\") /x\n", -18, 18},
        {"lang(12,name,\"a\")lang(13,n,\"b\")\n", -18, 17},
    };
    for (const ScanCase &c : cases) {
        const char *cursor = c.text;
        // A known address that is neither null nor part of the scanned text, so that a pointer
        // left alone can be told from one that was set to null.
        const char *sentinel = "unchanged";
        const char *index = sentinel, *text = sentinel;
        int r = lngParseLine(&cursor, &index, &text);
        EXPECT_EQ(r, c.result) << c.text;
        // On most faults the cursor rests on the character that did not fit, or at the end of the
        // input. With -13 it goes back to where the call began, before any leading blanks, because
        // an unclosed text has no useful stopping point.
        EXPECT_EQ(cursor - c.text, c.stop) << c.text;
        if (r >= 0) {
            // index points at the first digit in the scanned text, not at a converted number, so
            // the range check is left to the caller.
            EXPECT_TRUE(*index >= '0' && *index <= '9') << c.text;
            EXPECT_EQ(text[-1], '"') << c.text;
            // The text is not NUL-terminated: it runs from just behind the opening quote for r
            // characters up to the closing one. An empty text gives r == 0, and then text[0] is
            // already the closing quote.
            EXPECT_EQ(text[r], '"') << c.text;
        } else if (r == -1) {
            // At the regular end both pointers are set to null, so nothing from an earlier entry
            // is left in them.
            EXPECT_EQ(index, nullptr);
            EXPECT_EQ(text, nullptr);
        } else if (r == -13) {
            // An unclosed text leaves both outputs as they were. For the other faults the outputs
            // are not checked, so a caller should not rely on them there.
            EXPECT_EQ(index, sentinel);
            EXPECT_EQ(text, sentinel);
        }
    }
}

// A backslash keeps the next quote from closing the text, but both characters stay in the result,
// so a\"b counts 4. Two slashes between quotes don't start a comment, and bytes above 0x7F pass
// unchanged.
TEST(LngParseLine, TextIsTakenVerbatim)
{
    const char *file = "lang(5,n,\"a\\\"b\")\r\nlang(6,n,\"x//y \xe9\")\n";
    const char *cursor = file, *index = nullptr, *text = nullptr;
    // The same cursor goes through all three calls. Each call leaves it behind the line end of its
    // entry, which is where the next one begins.
    int r = lngParseLine(&cursor, &index, &text);
    EXPECT_EQ(std::string(text, size_t(r)), "a\\\"b");
    // The five characters of "lang(" come before the digit.
    EXPECT_EQ(index, file + 5);
    r = lngParseLine(&cursor, &index, &text);
    EXPECT_EQ(std::string(text, size_t(r)), "x//y \xe9");
    EXPECT_EQ(lngParseLine(&cursor, &index, &text), -1);
}

// The position in this table is the number that language files use in lang(n,...). A text inserted
// in the middle would shift all later ones and make existing files replace the wrong texts, so the
// whole order is pinned here.
TEST(LangDefault, BuiltInTexts)
{
    // Every text, by index.
    const char *const english[] = {
        /*   0 */ "Net Config", "Init Delay", "TIMEOUT", "Halted", "LEFT", "RIGHT", "PUSH ANY BUTTON or D-PAD",
        /*   7 */ "Loading HDL Info Module...", "Loading HDD Modules...", "Loading NetFS and FTP Server Modules...",
        /*  10 */ "Valid", "Bogus", "CNF Path", "is Not Found", "MISC", "PS2Disc", "FileBrowser", "PS2Browser",
        /*  18 */ "PS2Net", "PS2PowerOff", "HddManager", "TextEditor", "JpgViewer", "Configure", "Load CNF--",
        /*  25 */ "Load CNF++", "Set CNF_Path", "Load CNF", "ShowFont", "Reading SYSTEM.CNF...", "Failed",
        /*  31 */ "Powering Off Console...", "No Disc", "Detecting Disc", "Stop Disc", "auto", "Circle", "Cross",
        /*  38 */ "Square", "Triangle", "Failed To Save", "Saved Failed", "Saved Config", "Saved", "Failed writing",
        /*  45 */ "Failed To Load", "Loaded Config", "SKIN SETTINGS", "Skin Path", "Apply New Skin", "Brightness",
        /*  51 */ "Edit", "Clear", "Add", "Subtract", "OK", "CANCEL", "Cancel", "Browse", "Change", "Return",
        /*  61 */ "Paste+Rename", "Back", "Use", "Set", "Page left/right", "Edit Title", "Left", "Right", "Up",
        /*  70 */ "Enter", "Choose", "RevMark", "TitleOFF", "TitleON", "Menu", "PathPad", "Exit", "View", "Thumb",
        /*  80 */ "List", "SlideShow", "Sel", "BackSpace", "Mark", "Cr/Lf", "Cr", "Lf", "Ins", "On", "Off",
        /*  91 */ "Open KeyBoard", "Close KB", "free", "Color", "Backgr", "Frames", "Select", "Normal", "Graph",
        /* 100 */ "TV mode", "Screen X offset", "Screen Y offset", "Interlace", "ON", "OFF", "Skin Settings",
        /* 107 */ "Menu Title", "NULL", "NONE", "DEFAULT", "Menu Frame", "Popups Opaque",
        /* 113 */ "Use Default Screen Settings", "STARTUP SETTINGS", "Reset IOP", "Number of CNF's", "Pad mapping",
        /* 118 */ "USBD IRX", "Initial Delay", "'Default' Timeout", "USB Keyboard Used", "USB Keyboard IRX",
        /* 123 */ "USB Keyboard Map", "CNF Path override", "USB Mass IRX", "Language File", "NETWORK SETTINGS",
        /* 128 */ "IP Address", "Netmask", "Gateway", "Save to", "Right D-Pad to Edit", "Button Settings",
        /* 134 */ "Show launch titles", "Disc control", "Hide full ELF paths", "Screen Settings", "Startup Settings",
        /* 139 */ "Network Settings", "Copy", "Cut", "Paste", "Delete", "New Dir", "Get Size", "mcPaste", "psuPaste",
        /* 148 */ "Name conflict for this folder", "With gamesave title", "Undefined (Not a gamesave)",
        /* 151 */ "Do you wish to overwrite it", "Pasting file", "RemainSize", "bytes", "Kbytes", "Current Speed",
        /* 157 */ "Unknown", "RemainTime", "Written Total", "Average Speed", "Continue transfer ?",
        /* 162 */ "This file isn't an ELF", "Copied to the Clipboard", "Mark Files Delete ?", "deleting",
        /* 166 */ "Delete Failed", "Rename Failed", "directory already exists", "NewDir Failed", "Created folder",
        /* 171 */ "Path", "Checking Size...", "size result", "Size test Failed", "mctype", "Pasting...",
        /* 177 */ "Paste Failed", "pasting", "Reading HDD Information...", "Found", "MB", "GB",
        /* 183 */ "HDD Information Read", "Create", "Remove", "Rename", "Expand", "Format",
        /* 189 */ "Creating New Partition...", "New Partition Created", "Failed Creating New Partition",
        /* 192 */ "Removing Current Partition...", "Partition Removed", "Failed Removing Current Partition",
        /* 195 */ "Renaming Partition...", "Partition Renamed", "Failed Renaming Partition", "Renaming Game...",
        /* 199 */ "Game Renamed", "Failed Renaming Game", "Expanding Current Partition...", "Partition Expanded",
        /* 203 */ "Failed Expanding Current Partition", "Formating HDD...", "HDD Formated", "HDD Format Failed",
        /* 207 */ "Create New Partition ?", "Remove Current Partition ?", "Enter New Partition Name.",
        /* 210 */ "Rename Current Game ?", "Rename Current Partition ?", "Select New Partition Size In MB.",
        /* 213 */ "Expand Current Partition ?", "Format entire HDD (destroys all partitions) ?", "HDD STATUS",
        /* 216 */ "CONNECTED", "FORMATED", "YES", "NO", "HDD SIZE", "HDD USED", "HDD FREE", "FREE", "Raw SIZE",
        /* 225 */ "Reserved for system", "Inaccessible", "HDL SIZE", "Info not loaded", "GAME INFORMATION", "STARTUP",
        /* 231 */ "SIZE", "TYPE: DVD GAME", "TYPE: CDGAME", "PFS SIZE", "PFS USED", "PFS FREE", "MENU",
        /* 238 */ "Load HDL Game Info", "PS2 HDD MANAGER", "New", "Open", "Close", "Save", "Save As", "Windows",
        /* 246 */ "Free Window", "Window Not Yet Saved", "File Created", "Failed Creating File", "File Opened",
        /* 251 */ "Failed Opening File", "File Not Yet Saved", "File Not Yet Saved Closed", "File %s Closed",
        /* 255 */ "File Saved", "Failed Saving File", "Enter File Name.", "Exiting Editor...",
        /* 259 */ "Exit Without Saving ?", "Select A File For Editing", "Close Without Saving ?", "MARK", "COPY",
        /* 264 */ "CUT", "PASTE", "LINE UP", "LINE DOWN", "PAGE UP", "PAGE DOWN", "HOME", "END", "INSERT",
        /* 273 */ "RET CR/LF", "RET CR", "RET LF", "TAB", "SPACE", "RETURN", "PS2 TEXT EDITOR",
        /* 280 */ "Start: Start/Stop Slideshow", "L1/R1: Slideshow Timer", "L2/R2: Slideshow Transition",
        /* 283 */ "Left/Right Pad: Prev/Next Picture", "Up/Down Pad: Rotate Picture", "Left Joystick: Panorama",
        /* 286 */ "Right Joystick Vertical: Zoom", "FullScreen Mode", "Exit To Jpg Browser", "Jpg Viewer", "Picture",
        /* 291 */ "Size", "Command List", "Timer", "Transition", "Zoom", "Fade", "Zoom+Fade", "Font File",
        /* 299 */ "Debug Info", "Mode", "Show Content as", "Filename", "Game Title", " + Details", "Sort Content by",
        /* 306 */ "No Sort", "Timestamp", "Back to Browser", "New Icon", "file already exists", "Icon Title",
        /* 312 */ "IconText", "RETURN", "GUI", "Apply GUI Skin", "Skin Preview", "Halt", "Delay", "Show Menu",
        /* 320 */ "Load Skin CNF", "Save Skin CNF", "Mount", "About Vel", "OSDSYS", "Unload HDL Game Info",
        /* 326 */ "HDD Information Read (truncated)", "Fortuna Date", "change timestamp of:",
    };
    // Has to stop the test on a mismatch: the loop below runs to LANG_TEXT_COUNT and would read
    // past the end of a shorter list.
    ASSERT_EQ(sizeof english / sizeof *english, size_t(LANG_TEXT_COUNT));
    for (int i = 0; i < LANG_TEXT_COUNT; i++)
        EXPECT_STREQ(langDefault[i], english[i]) << i;
    // The texts must be printable ASCII, 0x20 to 0x7E. Where char is signed, a byte above 0x7F is
    // negative and fails the lower bound; where it is unsigned, it fails the upper one.
    for (int i = 0; i < LANG_TEXT_COUNT; i++) {
        // The null check must end the test, since the next loop reads through the pointer.
        ASSERT_NE(langDefault[i], nullptr) << i;
        for (const char *p = langDefault[i]; *p; p++)
            EXPECT_TRUE(*p >= 0x20 && *p < 0x7F) << i;
    }
    // The table has one entry more than LANG_TEXT_COUNT, a null that marks its end.
    EXPECT_EQ(langDefault[LANG_TEXT_COUNT], nullptr);
    // Resetting first makes the comparison independent of what ran before. It compares pointers,
    // so the live table must refer to the built-in strings themselves.
    resetLanguage();
    EXPECT_EQ(std::memcmp(langTable, langDefault, sizeof langTable), 0);
}

}  // namespace
