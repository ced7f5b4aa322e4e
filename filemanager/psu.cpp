// Archive headers and the name an exported archive gets.
#include "filemanager/psu.h"

#include <cstdio>
#include <cstring>

#include "filemanager/file_browser.h"
#include "filemanager/file_paths.h"
#include "filemanager/save_titles.h"
#include "launcher/device_io.h"
#include "launcher/settings.h"
#include "launcher/text.h"

// The header builders call this first, so the fields they leave out and the tail of a short name
// are zero.
void psuHeaderZero(void *block) { std::memset(block, 0, PSU_BLOCK); }
// Fills one whole block. A pad from psuPadCount can be up to 1023 bytes and so can span more than
// one block.
void psuPadFill(void *block) { std::memset(block, 0xFF, PSU_BLOCK); }

// size takes the number of entries instead of the folder's own FileSizeByte. The reserve fields
// and pdaAplNo are carried over here, unlike in the other two headers.
void psuFolderHeader(PsuHeader *h, const sceMcTblGetDir &folder, u32 entries)
{
    psuHeaderZero(h);
    h->attr = folder.AttrFile;
    h->reserve1 = folder.Reserve1;
    h->size = entries;
    h->created = folder._Create;
    h->modified = folder._Modify;
    h->reserve2 = folder.Reserve2;
    h->pdaAplNo = folder.PdaAplNo;
    // Copies the full 32 bytes, so a name of that length has no NUL; psuHeaderName adds one for
    // readers.
    std::memcpy(h->name, folder.EntryName, sizeof h->name);
}

void psuDotHeader(PsuHeader *h, const sceMcTblGetDir &folder, const char *name)
{
    psuHeaderZero(h);
    h->attr = ATTR_FOLDER_OFFCARD;
    h->created = folder._Create;
    h->modified = folder._Modify;
    // Only the string's own bytes are copied, since reading 32 from "." would run past its end.
    // name must be no longer than 32 characters.
    std::memcpy(h->name, name, std::strlen(name));
}

void psuFileHeader(PsuHeader *h, const sceMcTblGetDir &file)
{
    psuHeaderZero(h);
    h->attr = file.AttrFile;
    h->size = file.FileSizeByte;
    h->created = file._Create;
    h->modified = file._Modify;
    std::memcpy(h->name, file.EntryName, sizeof h->name);
}

// 1500 bytes leave 476 over one unit, so 548 are needed to reach 2048. Sizes of 0 and 2048 need
// none.
int psuPadCount(u32 size) { return size % PSU_UNIT ? PSU_UNIT - (int)(size % PSU_UNIT) : 0; }

// Mirrors psuFolderHeader field by field. For a folder's header, FileSizeByte therefore receives
// the entry count.
void psuHeaderRecord(const PsuHeader &h, sceMcTblGetDir *out)
{
    std::memset(out, 0, sizeof *out);
    out->AttrFile = h.attr;
    out->Reserve1 = h.reserve1;
    out->FileSizeByte = h.size;
    out->_Create = h.created;
    out->_Modify = h.modified;
    out->Reserve2 = h.reserve2;
    out->PdaAplNo = h.pdaAplNo;
    std::memcpy(out->EntryName, h.name, sizeof out->EntryName);
}

void psuHeaderName(const PsuHeader &h, char *name)
{
    std::memcpy(name, h.name, 32);
    name[32] = 0;
}

bool psuArchiveName(const char *targetPath, const char *sourceFolder, const DirEntry &source, char *out)
{
    char title[65] = "", ascii[65] = "";
    const bool huge = settings->PSU_HugeNames != 0;
    // The title is read only when it can be used. If none is found, ascii stays empty and the
    // folder's name is used below.
    if (browserShowMode == 2 || huge) {
        readSaveTitle(sourceFolder, &source, title);
        sjisToAscii(ascii, title);
    }
    const char *slash = std::strrchr(targetPath, '/');
    // head is the length up to and including the last slash: "mc0:/SAVE" gives 5, and the name
    // starts at "SAVE". Without a slash the whole path is the name.
    size_t head = slash ? (size_t)(slash - targetPath) + 1 : 0;
    char name[FILE_PATH_SIZE];
    int n;
    if (huge && ascii[0])
        n = std::snprintf(name, sizeof name, "%s_%s", targetPath + head, ascii);
    else if ((browserShowMode == 2 || huge) && ascii[0] && !huge)
        n = std::snprintf(name, sizeof name, "%s", ascii);
    else
        n = std::snprintf(name, sizeof name, "%s", targetPath + head);
    if (n < 0 || (size_t)n >= sizeof name)
        return false;
    // Replaces characters that file systems reject. It works on the name alone, before the folder
    // part is put back, so the path's own colon and slashes survive.
    for (char *p = name; *p; p++)
        if (std::strchr("\"\\/:*?<>|", *p))
            *p = '_';
    if (settings->PSU_DateNames) {
        const sceMcStDateTime &t = source.stats._Modify;
        char date[64];
        std::snprintf(date, sizeof date, "_%04d-%02d-%02d_%02d-%02d-%02d", t.Year, t.Month, t.Day, t.Hour, t.Min,
                      t.Sec);
        size_t len = std::strlen(name);
        // Equality fails too, because the NUL needs a byte.
        if (len + std::strlen(date) >= sizeof name)
            return false;
        std::strcat(name, date);
    }
    char path[FILE_PATH_SIZE + 8];
    std::memcpy(path, targetPath, head);
    path[head] = 0;
    if (head + std::strlen(name) >= FILE_PATH_SIZE)
        return false;
    std::strcat(path, name);
    // Applied after the date and before the extension; the 4 is the length of the ".psu" that is
    // joined next.
    limitObjectName(path, 4);
    return joinPath(out, FILE_PATH_SIZE, path, ".psu");
}
