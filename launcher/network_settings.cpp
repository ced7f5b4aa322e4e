// IPCONFIG.DAT and the network settings screen. The values are only shown,
// edited and stored; other programs read the file, so its form stays as it
// is: "%s %s %s" then LF CR, then whatever the old file held from its first
// NUL byte on.
#include "launcher/network_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ee/fcntl_ee.h"
#include "ee/libmc.h"
#include "launcher/device_io.h"
#include "launcher/draw.h"
#include "launcher/font.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/paths.h"
#include "launcher/screen_loop.h"
#include "launcher/settings.h"
#include "launcher/startup.h"
#include "launcher/text.h"
#include "launcher/whole_file.h"

// Keeps three dotted texts as the shared state between the settings file and the editing screen.
// Reading splits the file's first bytes into the texts; the screen turns them into twelve
// integers, edits those, and writes them back to the texts only when the user saves. Saving then
// builds the file's first line from the texts and appends the bytes carried over from the old
// file. Leaving the screen without saving therefore drops the edits.
char ipAddressText[16] = "192.168.0.10";
char netmaskText[16] = "255.255.255.0";
char gatewayText[16] = "192.168.0.1";

namespace {

constexpr const char *kIpConfigPath = "Vel:/IPCONFIG.DAT";
// Three texts of 15 characters and the two separators between them make 47 bytes, so the longest
// valid line fits.
constexpr int kReadMax = 47;
constexpr int kMessageSize = 1025;

bool isSeparator(char c) { return c == ' ' || c == '\r' || c == '\n'; }

void copyField(char out[16], const char *from) { std::snprintf(out, 16, "%.15s", from); }

// Memory card calls only start the work; mode 0 of mcSync blocks until the running one has
// finished.
void mcWait()
{
    int result = 0;
    mcSync(0, nullptr, &result);
}

// The old file's bytes from its first NUL on; false when the file could not
// be read whole (the save must not go on and drop them).
bool readCarryOver(int fd, char **carry, int *carryLength)
{
    *carry = nullptr;
    *carryLength = 0;
    // Seeking to the end gives the size, so the offset must go back to 0 before the read. An empty
    // file succeeds with nothing to carry.
    int size = devLseek(fd, 0, 2);
    std::printf("size of existing file is %ibytes\n\r", size);
    if (size < 0)
        return false;
    if (size == 0)
        return true;
    devLseek(fd, 0, 0);
    char *old = static_cast<char *>(std::malloc(size_t(size)));
    if (!old)
        return false;
    int got = devRead(fd, old, size);
    if (got != size) {
        std::free(old);
        return false;
    }
    // With 60 bytes and the first NUL at offset 40, the last 20 bytes are carried, that NUL
    // included. They move to the front of the same block, which the caller then frees. Without a
    // NUL, carry stays null and the length 0.
    const char *nul = static_cast<const char *>(std::memchr(old, 0, size_t(size)));
    if (nul) {
        *carryLength = size - int(nul - old);
        std::memmove(old, nul, size_t(*carryLength));
        *carry = old;
    } else {
        std::free(old);
    }
    return true;
}

}  // namespace

void parseIpConfigBytes(const char *bytes, int count)
{
    // One byte longer than the most that is copied and zeroed throughout, so the text always ends
    // in a NUL even though the input has none.
    char buffer[kReadMax + 1] = {};
    if (count > kReadMax)
        count = kReadMax;
    if (count > 0)
        std::memcpy(buffer, bytes, size_t(count));
    for (int i = 0; i < kReadMax && buffer[i]; i++)
        if (isSeparator(buffer[i]))
            buffer[i] = '\0';
    copyField(ipAddressText, buffer);
    size_t at = std::strlen(ipAddressText) + 1;
    copyField(netmaskText, buffer + at);
    at += std::strlen(netmaskText) + 1;
    copyField(gatewayText, buffer + at);
}

void readIpConfigFile()
{
    char path[1025];
    if (resolveDevicePath(kIpConfigPath, path) < 0)
        return;
    int fd = devOpen(path, O_RDONLY);
    if (fd < 0)
        return;
    char bytes[kReadMax];
    int got = devRead(fd, bytes, kReadMax);
    devClose(fd);
    if (got <= 0)
        return;
    parseIpConfigBytes(bytes, got);
}

void saveNetworkSettings(char *message)
{
    // The failure text goes in first, so every early return below leaves it standing; only a
    // finished save replaces it.
    formatPath(message, kMessageSize, "%s", uiText(41));
    char line[64];
    // At most 49 characters: three texts of 15, two blanks, LF and CR.
    int lineLength = std::snprintf(line, sizeof line, "%s %s %s\n\r", ipAddressText, netmaskText, gatewayText);

    char path[1025];
    int old = -1;
    if (resolveDevicePath(kIpConfigPath, path) >= 0)
        old = devOpen(path, O_RDONLY);
    if (std::strncmp(path, "mc", 2) != 0) {
        mcMkDir(0, 0, "/SYS-CONF");
        mcWait();
    }

    char target[1025];
    char *carry = nullptr;
    int carryLength = 0;
    // With no old file to replace, the target is the first usable card, or card 0 when neither is
    // usable.
    if (old < 0) {
        int card = firstMemoryCard();
        std::snprintf(target, sizeof target, "mc%d:/SYS-CONF/IPCONFIG.DAT", card < 0 ? 0 : card);
    } else {
        std::snprintf(target, sizeof target, "%s", path);
        // The old file is closed before the target is written, and a failed read returns while it
        // is still untouched.
        bool whole = readCarryOver(old, &carry, &carryLength);
        devClose(old);
        if (!whole)
            return;
    }

    // The new file is written beside the old one and replaces it only once
    // every byte is in; a whole copy that could not be renamed stays.
    FilePiece pieces[2] = {{line, lineLength}, {carry, carryLength}};
    WholeFileOptions options;
    options.keepUnrenamedTemp = true;
    int saved = writeFileWhole(target, pieces, 2, options);
    std::free(carry);
    if (saved != WHOLE_FILE_DONE)
        return;
    formatPath(message, kMessageSize, "%s %s", uiText(43), target);
}

// Reads only the leading digits of each part and ignores the rest up to the next dot: "10.x5.7"
// gives 10, 0, 7, 0. Anything after the fourth part is ignored.
void parseIpv4(const char *text, int parts[4])
{
    for (int k = 0; k < 4; k++)
        parts[k] = 0;
    int k = 0, value = 0;
    bool digits = true;  // still inside the part's leading digits
    for (const char *p = text;; p++) {
        if (*p == '.' || *p == '\0') {
            if (k < 4)
                parts[k++] = value;
            if (*p == '\0' || k == 4)
                break;
            value = 0;
            digits = true;
        } else if (digits && *p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            // Capping after each digit keeps the next multiplication by 10 far from int overflow.
            if (value > 99999)
                value = 99999;
        } else {
            digits = false;
        }
    }
}

void parseIpTriple(int parts[12])
{
    parseIpv4(ipAddressText, parts);
    parseIpv4(netmaskText, parts + 4);
    parseIpv4(gatewayText, parts + 8);
}

// Holding each part to 0..255 limits the result to 15 characters, which with the NUL fills out
// exactly.
void formatIpv4(char out[16], const int parts[4])
{
    int held[4];
    for (int k = 0; k < 4; k++)
        held[k] = parts[k] < 0 ? 0 : parts[k] > 255 ? 255 : parts[k];
    std::snprintf(out, 16, "%i.%i.%i.%i", held[0], held[1], held[2], held[3]);
}

namespace {

// Rows 1 to 3 are address, netmask and gateway, row 4 saves and row 5 leaves. Column 1 is the
// row's label and columns 2 to 5 are its four parts; rows 4 and 5 use column 1 only.
struct NetworkScreen {
    int parts[12];
    char message[kMessageSize] = "";
    int row = 1;
    int column = 1;

    // false when the screen is to be left.
    bool handle(u32 pressed)
    {
        const u32 confirm = u32(confirmButton()), cancel = u32(cancelButton());
        bool onPart = row <= 3 && column >= 2;
        // Row 2, column 3 gives index 5, the netmask's second part. The pointer is null off the
        // parts, so the branches below test it before use.
        int *part = onPart ? &parts[(row - 1) * 4 + column - 2] : nullptr;
        // One press does one thing: the first matching button in this chain wins.
        if (pressed & PAD_UP) {
            if (row == 1) {
                row = 5;
                column = 1;
            } else {
                row--;
            }
        } else if (pressed & PAD_DOWN) {
            row = row == 5 ? 1 : row + 1;
            // Entering row 4 or 5 must reset the column, since left and right do nothing there.
            if (row >= 4)
                column = 1;
        } else if (pressed & PAD_LEFT) {
            if (row <= 3 && column > 1)
                column--;
        } else if (pressed & PAD_RIGHT) {
            if (row <= 3 && column < 5)
                column++;
        } else if (pressed & cancel) {
            if (part && *part > 0)
                (*part)--;
        } else if (pressed & confirm) {
            if (part) {
                if (*part < 255)
                    (*part)++;
            } else if (row == 4) {
                formatIpv4(ipAddressText, parts);
                formatIpv4(netmaskText, parts + 4);
                formatIpv4(gatewayText, parts + 8);
                // The screen shows what is saved: parts held to a byte.
                parseIpTriple(parts);
                saveNetworkSettings(message);
            } else {
                return false;
            }
        } else if (pressed & PAD_TRIANGLE) {
            return false;
        }
        return true;
    }

    void draw() const
    {
        const uint64_t ink = guiColour(COL_NORMAL);
        clearScreen(guiColour(COL_BACKGR));
        printText(uiText(127), menuStartX, menuStartY, ink, 1);
        size_t longest = 0;
        for (int t = 128; t <= 130; t++)
            if (std::strlen(uiText(t)) > longest)
                longest = std::strlen(uiText(t));
        // The parts start past the longest label: two characters of indent, the colon and two of
        // space, at 8 pixels each.
        const int partsX = menuStartX + 8 * (int(longest) + 5);
        char text[1200];
        for (int r = 0; r < 3; r++) {
            int y = menuStartY + 24 + 16 * r;
            std::snprintf(text, sizeof text, "%s:", uiText(128 + r));
            printText(text, menuStartX + 16, y, ink, 1);
            const int *p = parts + 4 * r;
            std::snprintf(text, sizeof text, "%.3i . %.3i . %.3i . %.3i", p[0], p[1], p[2], p[3]);
            printText(text, partsX, y, ink, 1);
        }
        char shown[1025];
        resolveVelPath(shown, kIpConfigPath);
        std::snprintf(text, sizeof text, "  %s \"%s\"", uiText(131), shown);
        printText(text, menuStartX, menuStartY + 80, ink, 1);
        std::snprintf(text, sizeof text, "  %s", uiText(278));
        printText(text, menuStartX, menuStartY + 104, ink, 1);

        int cursorY = row <= 3 ? menuStartY + 8 + 16 * row : row == 4 ? menuStartY + 80 : menuStartY + 104;
        // A part and its " . " take six characters, hence the step of 48 pixels. Column 2 puts the
        // cursor at partsX - 9, just left of the first part, and column 3 at partsX + 39.
        int cursorX = column == 1 ? menuStartX : partsX + 48 * column - 105;
        drawGlyph(CURSOR_GLYPH, cursorX, cursorY, ink);

        // In the formats below, "\xff" is a separate literal because a digit directly after it
        // would be read as part of the hex escape.
        char legend[256];
        if (row <= 3 && column == 1)
            std::snprintf(legend, sizeof legend, "%s", uiText(132));
        else if (row <= 3)
            std::snprintf(legend, sizeof legend, swapKeys ? "\xff" "1:%s \xff" "0:%s" : "\xff" "0:%s \xff" "1:%s",
                          uiText(53), uiText(54));
        else
            std::snprintf(legend, sizeof legend, swapKeys ? "\xff" "1:%s" : "\xff" "0:%s",
                          uiText(row == 4 ? 243 : 55));
        size_t n = std::strlen(legend);
        std::snprintf(legend + n, sizeof legend - n, " \xff" "3:%s", uiText(60));
        drawScreenFrame(message, legend);
    }
};

}  // namespace

void networkSettingsScreen()
{
    NetworkScreen screen;
    parseIpTriple(screen.parts);
    runScreenLoop([&](u32 pressed) { return screen.handle(pressed); }, [&] { screen.draw(); });
}

// These values must match the initialisers at the top.
void resetNetworkSettings()
{
    std::strcpy(ipAddressText, "192.168.0.10");
    std::strcpy(netmaskText, "255.255.255.0");
    std::strcpy(gatewayText, "192.168.0.1");
}
