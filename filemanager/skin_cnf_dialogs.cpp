// The screen settings' two skin CNF actions: choose a file, then save or load.
#include <cstdarg>
#include <cstring>

#include "filemanager/file_browser.h"
#include "launcher/language.h"
#include "launcher/draw.h"
#include "launcher/settings.h"
#include "launcher/cnf.h"
#include "launcher/screen_keyboard.h"

namespace {

void reportOutcome(int text, const char *path)
{
    // The path is limited to 1024 characters, which leaves about 70 bytes for the text around it.
    char message[1100];
    std::snprintf(message, sizeof message, "%s \"%.1024s\".", uiText(text), path);
    showMessage(message);
}

// The save itself: -3 refused or cancelled, else saveSkinCnf's result.
int saveSkinCnfChosen(char *path)
{
    int r = fileBrowser(path, BROWSE_SAVE_ANY);
    if (path[0] == 0 || std::strncmp(path, "cdfs", 4) == 0)
        return -3;
    showMessage(uiText(257));
    char name[40] = "";
    // A positive result means a file was picked. Its name moves to the keyboard as the starting
    // text, and path is cut back to the folder with its slash. With 0, path is kept whole and the
    // name starts empty.
    if (r > 0) {
        char *slash = std::strrchr(path, '/');
        if (!slash)
            return -3;
        std::snprintf(name, sizeof name, "%s", slash + 1);
        slash[1] = 0;
    } else if (r < 0) {
        return -3;
    }
    if (screenKeyboard(name, 36) <= 0)
        return -3;
    size_t len = std::strlen(path);
    // The joined path may have 1024 characters, which with the NUL fills the dialog's 1025-byte
    // buffer.
    if (len + std::strlen(name) > 1024)
        return -3;
    std::strcpy(path + len, name);
    return saveSkinCnf(path);
}

}  // namespace

void saveSkinCnfDialog(void)
{
    char path[1025] = "";
    int r = saveSkinCnfChosen(path);
    // -3 comes from the dialog itself; the other codes are saveSkinCnf's.
    int text = r == -3 ? 256 : r == -2 ? 44 : r == -1 ? 40 : 43;
    reportOutcome(text, path);
}

void loadSkinCnfDialog(void)
{
    char path[1025] = "";
    // The browser's result is not looked at; loadSkinCnf's result on whatever path holds decides
    // the message.
    fileBrowser(path, BROWSE_ANY);
    int r = loadSkinCnf(path);
    reportOutcome(r < 0 ? 45 : 46, path);
}
