// UI text tables, the language file scanner and loader, and the renaming of
// the MISC commands that follows every load.
#include "launcher/language.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/settings.h"
#include "ee/fcntl_ee.h"
#include "launcher/device_io.h"
#include "launcher/dialogs.h"

// Holds the table of interface texts and lays the entries of a language file over it. loadLanguage
// drops the old texts, restores the built-in table and has loadLanguageFile scan the file twice
// through lngParseLine, first to check and measure, then to copy the texts into one block. An
// error anywhere in the file leaves the table in English and raises a dialog. relocaliseMisc comes
// last, because it composes the command fields and launch paths in the settings from the finished
// table. After the block is freed the table must be refilled, since its slots may point there.
const char *langTable[LANG_SLOTS];
const char *langLoaded[LANG_SLOTS];
char *langTextBlock = nullptr;
int (*lngErrorDialog)(const char *text) = confirmDialog;

const char *uiText(int n, const char *fallback)
{
    const char *t = n >= 0 && n < LANG_SLOTS ? langTable[n] : nullptr;
    return t ? t : fallback;
}

void lngSetDefaults() { std::memcpy(langTable, langDefault, sizeof langTable); }

void lngReleaseTexts()
{
    std::free(langTextBlock);
    langTextBlock = nullptr;
}

void resetLanguage()
{
    lngReleaseTexts();
    lngSetDefaults();
    std::memcpy(langLoaded, langDefault, sizeof langLoaded);
    lngErrorDialog = confirmDialog;
}

// NUL is not a blank, so loops that skip blanks stop at the end of the buffer. Bytes from 0x80 up
// are not blanks either, whether char is signed or not.
static bool isBlank(char c) { return c >= 0x01 && c <= 0x20; }
static bool isInlineBlank(char c) { return isBlank(c) && c != '\r' && c != '\n'; }
static const char *skipInline(const char *p)
{
    while (isInlineBlank(*p))
        p++;
    return p;
}
static const char *skipToLineEnd(const char *p)
{
    while (*p && *p != '\r' && *p != '\n')
        p++;
    return p;
}

// Skips blanks and comment lines, then matches one entry piece by piece. For lang(14, X, "Divers")
// plus a line break, indexStart points at the 14, textStart at the D, the result is 6 and the
// cursor lands on the next line. Where codes come in pairs, such as -3 and -4, the one nearer zero
// means the buffer ended there and the other that a different character was found.
int lngParseLine(const char **cursor, const char **indexStart, const char **textStart)
{
    const char *p = *cursor;
    for (;;) {
        while (isBlank(*p))
            p++;
        if (*p == '\0') {
            *cursor = p;
            *indexStart = nullptr;
            *textStart = nullptr;
            return -1;
        }
        if (p[0] == '/' && p[1] == '/') {
            p = skipToLineEnd(p);
            continue;
        }
        break;
    }
    int result = 0;
    const char *index = nullptr;
    const char *text = nullptr;
    int length = 0;
    // Runs once; a break leaves with the code set and p where matching stopped, which the cursor
    // then passes to the caller.
    do {
        if (std::strncmp(p, "lang", 4) != 0) {
            result = -2;
            break;
        }
        p = skipInline(p + 4);
        if (*p != '(') {
            result = *p ? -4 : -3;
            break;
        }
        p = skipInline(p + 1);
        if (*p < '0' || *p > '9') {
            result = *p ? -6 : -5;
            break;
        }
        index = p;
        while (*p >= '0' && *p <= '9')
            p++;
        p = skipInline(p);
        if (*p != ',') {
            result = *p ? -8 : -7;
            break;
        }
        p = skipInline(p + 1);
        if (*p == '\0') {
            result = -9;
            break;
        }
        // The middle field is skipped unread and may be empty, but a comma must follow it on the
        // same line.
        while (*p && *p != ',' && *p != '\r' && *p != '\n')
            p++;
        if (*p != ',') {
            result = -10;
            break;
        }
        p = skipInline(p + 1);
        if (*p != '"') {
            result = *p ? -12 : -11;
            break;
        }
        text = ++p;
        // A quote after a backslash does not close the text, and the backslash stays in it: a\"b
        // has length 4. On the first pass p[-1] is the opening quote, so an empty text gives
        // length 0.
        while (*p && *p != '\r' && *p != '\n' && !(*p == '"' && p[-1] != '\\'))
            p++;
        if (*p != '"')
            return -13;  // cursor and out pointers untouched
        length = int(p - text);
        p = skipInline(p + 1);
        if (*p != ')') {
            result = *p ? -15 : -14;
            break;
        }
        p = skipInline(p + 1);
        // Even the last entry needs a line break after it; a buffer that ends here gives -16, or
        // -17 after a trailing comment.
        if (*p == '\0') {
            result = -16;
            break;
        }
        if (p[0] == '/' && p[1] == '/') {
            p = skipToLineEnd(p);
            if (*p == '\0') {
                result = -17;
                break;
            }
        }
        if (*p == '\r') {
            p += p[1] == '\n' ? 2 : 1;
        } else if (*p == '\n') {
            p++;
        } else {
            result = -18;
            break;
        }
    } while (false);
    *cursor = p;
    if (result < 0)
        return result;
    *indexStart = index;
    *textStart = text;
    return length;
}

// Decimal digits up to the first other byte, saturating far above 328.
static int readIndex(const char *p)
{
    // Growth stops at 100000000 or more, so the result never exceeds 999999999 and int cannot
    // overflow. 4294967297 ends as 429496729, which fails the range check, rather than wrapping to
    // 1.
    int value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (value < 100000000)
            value = value * 10 + (*p - '0');
    return value;
}

// At most max bytes of text, stopping at its NUL.
static int boundedLength(const char *text, int max)
{
    int n = 0;
    while (n < max && text[n])
        n++;
    return n;
}

// Joins a fixed head, a middle part that only errors -2 and -6 have, and a fixed tail. The middle
// is what gets cut when space runs out. The dialog's answer is ignored.
static void showLoadError(int error, int test, int index, const char *path, const char *scanStart,
                          const char *scanStop)
{
    char text[512];
    int n = std::snprintf(text, sizeof text,
                          "LNG loading failed with error_id==%d and test==%d\n"
                          "The latest string index (possibly invalid) was %d\n",
                          error, test, index);
    const char *tail = "Use either OK or CANCEL to continue (no diff)";
    int room = int(sizeof text) - 1 - n - int(std::strlen(tail));
    char part[512] = "";
    if (error == -2) {
        // Cut a long path so that the closing lines still fit the dialog.
        int fixed = int(std::strlen("This was a failure to open the file:\n\"\"\n"));
        int pathRoom = room - fixed;
        if (pathRoom < 0)
            pathRoom = 0;
        std::snprintf(part, sizeof part, "This was a failure to open the file:\n\"%.*s\"\n", pathRoom,
                      path);
    } else if (error == -6 && scanStart && scanStop) {
        std::snprintf(part, sizeof part,
                      "This was a parsing error when trying to parse the text:\n\"%.*s\"\n"
                      "That attempt failed somehow, after reaching this point:\n\"%.*s\"\n",
                      boundedLength(scanStart, 100), scanStart, boundedLength(scanStop, 100),
                      scanStop);
    }
    if (int(std::strlen(part)) > room)
        part[room > 0 ? room : 0] = '\0';
    std::snprintf(text + n, sizeof text - size_t(n), "%s%s", part, tail);
    lngErrorDialog(text);
}

// Reads the file named by LANG_FILE into langTable; 0 or an error -2 to -7.
static int loadLanguageFile()
{
    char path[1025];
    resolveDevicePath(settings->LANG_FILE, path);
    int test = 0, index = 0;
    const char *scanStart = nullptr, *scanStop = nullptr;
    char *buffer = nullptr;
    char *block = nullptr;
    int error = 0;
    int fd = devOpen(path, O_RDONLY);
    // Each break leads to the shared clean-up, which copes with any stage: both pointers start as
    // null and fd is closed only if it was opened.
    do {
        if (fd < 0) {
            error = -2;
            break;
        }
        int size = devLseek(fd, 0, 2);
        if (size < 1) {
            error = -3;
            break;
        }
        buffer = static_cast<char *>(std::malloc(size_t(size) + 1));
        if (!buffer) {
            error = -4;
            break;
        }
        devLseek(fd, 0, 0);
        if (devRead(fd, buffer, size) != size) {
            error = -5;
            break;
        }
        // The scanner takes no length and relies on this terminator, hence the extra byte in the
        // allocation.
        buffer[size] = '\0';

        size_t total = 0;
        const char *cursor = buffer, *indexStart = nullptr, *textStart = nullptr;
        // First pass: checks every entry and adds up the space, storing no text, so a bad file is
        // refused before any table changes.
        for (;;) {
            scanStart = cursor;
            test = lngParseLine(&cursor, &indexStart, &textStart);
            scanStop = cursor;
            if (test == -1)
                break;
            if (test < 0) {
                error = -6;
                break;
            }
            // If a later scan fails, index still holds the number of the entry before it, which
            // helps to find the place from the dialog.
            index = readIndex(indexStart);
            if (index < 0 || index >= LANG_TEXT_COUNT) {
                error = -6;
                break;
            }
            // A repeated index counts each time, because the second pass copies both texts and the
            // later one takes the slot.
            total += size_t(test) + 1;
        }
        if (error)
            break;
        // The extra byte keeps the request above zero for a file of comments only, where malloc(0)
        // might return null and pass for error -7.
        block = static_cast<char *>(std::malloc(total + 1));
        if (!block) {
            error = -7;
            break;
        }
        std::memcpy(langLoaded, langDefault, sizeof langLoaded);
        char *next = block;
        cursor = buffer;
        int length;
        while ((length = lngParseLine(&cursor, &indexStart, &textStart)) >= 0) {
            langLoaded[readIndex(indexStart)] = next;
            std::memcpy(next, textStart, size_t(length));
            next[length] = '\0';
            next += length + 1;
        }
        // Ownership moves to langTextBlock; block is cleared so that the clean-up does not free
        // the texts.
        langTextBlock = block;
        block = nullptr;
        std::memcpy(langTable, langLoaded, sizeof langTable);
    } while (false);

    if (error == -6) {
        // Copy the excerpts out before the buffer goes.
        static char startCopy[101], stopCopy[101];
        std::snprintf(startCopy, sizeof startCopy, "%.*s", boundedLength(scanStart, 100), scanStart);
        std::snprintf(stopCopy, sizeof stopCopy, "%.*s", boundedLength(scanStop, 100), scanStop);
        scanStart = startCopy;
        scanStop = stopCopy;
    }
    std::free(block);
    std::free(buffer);
    if (fd >= 0)
        devClose(fd);
    if (error) {
        lngSetDefaults();
        showLoadError(error, test, index, path, scanStart, scanStop);
    }
    return error;
}

static bool commandFits(const char *folder, const char *name)
{
    return std::strlen(folder) + 1 + std::strlen(name) <= size_t(MISC_NAME_MAX);
}

// "folder/name" into a 64-byte field; cut only if even the English name
// does not fit, which the choice of folder below rules out.
static void composeCommand(char *field, const char *folder, int text)
{
    if (std::snprintf(field, 64, "%s/%s", folder, langTable[text]) > MISC_NAME_MAX)
        field[MISC_NAME_MAX] = '\0';
}

// The order matters: settle the folder and names, rename launch paths by comparing them with the
// old fields, and only then overwrite those fields, which are the sole means of recognising an old
// path.
static void relocaliseMisc()
{
    Settings &s = *settings;
    // A folder or command name too long for the fields stays English, in
    // the table too: the browser lists the table's names and launches what
    // the fields hold, so the two must agree.
    bool folderFits = std::strlen(langTable[14]) + 1 <= size_t(MISC_NAME_MAX);
    // One folder serves all commands, so it is given up once some command fits beside it neither
    // translated nor in English.
    for (int i = 0; i < MISC_COMMAND_COUNT && folderFits; i++) {
        int t = miscCommandTexts[i];
        folderFits = commandFits(langTable[14], langTable[t]) || commandFits(langTable[14], langDefault[t]);
    }
    if (!folderFits)
        langTable[14] = langDefault[14];
    const char *folder = langTable[14];
    char newNames[MISC_COMMAND_COUNT][64];
    for (int i = 0; i < MISC_COMMAND_COUNT; i++) {
        int t = miscCommandTexts[i];
        if (!commandFits(folder, langTable[t]))
            langTable[t] = langDefault[t];
        composeCommand(newNames[i], folder, t);
    }

    size_t miscLength = std::strlen(s.Misc);
    // An empty prefix would match every path in strncmp, so launch paths are left alone in that
    // case.
    if (miscLength > 0) {
        for (int k = 0; k < LK_OSDSYS; k++) {
            if (k >= LK_SELECT && !s.launchKeySet[k])
                continue;
            const char *path = s.launchKeyPath[k];
            if (std::strncmp(path, s.Misc, miscLength) != 0)
                continue;
            const char *name = std::strrchr(path, '/');
            name = name ? name + 1 : path;
            for (int i = 0; i < MISC_COMMAND_COUNT; i++) {
                const char *field = s.*miscCommandFields[i];
                // Drops the folder from the old field: with Misc as MISC/ and the field
                // MISC/Configure, 5 characters go and Configure is compared with the last part of
                // the path. The min keeps the offset inside a shorter field.
                size_t skip = std::min(miscLength, std::strlen(field));
                if (std::strcmp(name, field + skip) == 0) {
                    std::snprintf(s.launchKeyPath[k], sizeof s.launchKeyPath[k], "%s", newNames[i]);
                    break;
                }
            }
        }
    }
    std::snprintf(s.Misc, sizeof s.Misc, "%s/", folder);
    for (int i = 0; i < MISC_COMMAND_COUNT; i++)
        std::memcpy(s.*miscCommandFields[i], newNames[i], 64);
}

void loadLanguage()
{
    lngReleaseTexts();
    lngSetDefaults();
    if (!settings)
        return;
    // The result can be ignored: after an error the table is English, and the renaming must still
    // run so that the fields agree with it.
    if (settings->LANG_FILE[0])
        loadLanguageFile();
    relocaliseMisc();
}
