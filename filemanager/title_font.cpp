/*
 * Reads the optional font file whole into an aligned heap buffer and publishes it through
 * elisaFont, which stays null after any failure.
 */
#include "filemanager/title_font.h"

#include <cstdlib>
#include <cstring>

#include "filemanager/file_browser.h"
#include "launcher/text.h"
#include "launcher/device_io.h"

int loadTitleFont(void)
{
    if (elisaFont || elisaLoadTried)
        return elisaFont != nullptr;
    // Set before the attempt and cleared only on success, so one failure stops later calls early.
    elisaLoadTried = 1;
    char path[1030];
    int r = resolveDevicePath("Vel:/ELISA100.FNT", path);
    if (r < 0)
        return 0;
    // Disc file names carry a version suffix; the length test leaves room for it and the
    // terminator.
    if (std::strncmp(path, "cdrom", 5) == 0 && std::strlen(path) + 2 < sizeof path)
        std::strcat(path, ";1");
    int fd = devOpen(path, 0);
    if (fd < 0)
        return 0;
    if (devLseek(fd, 0, 2) == ELISA_FONT_SIZE) {
        // Rounded up to the alignment, as aligned allocation asks.
        unsigned char *font = (unsigned char *)std::aligned_alloc(64, (ELISA_FONT_SIZE + 63) / 64 * 64);
        if (font && devLseek(fd, 0, 0) == 0 && devRead(fd, font, ELISA_FONT_SIZE) == ELISA_FONT_SIZE) {
            elisaFont = font;
            elisaLoadTried = 0;
        } else {
            std::free(font);
        }
    }
    devClose(fd);
    return elisaFont != nullptr;
}
