// Path pieces of the file operations: every path fits 1024 characters whole
// or the operation is refused; nothing is ever cut into another path.
#pragma once
#include <cstring>

#include "launcher/paths.h"

enum { FILE_PATH_SIZE = 1025 };

inline bool hasPrefix(const char *s, const char *prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// out (FILE_PATH_SIZE bytes) = a + b + c; false when it does not fit whole.
inline bool joinPath3(char *out, const char *a, const char *b, const char *c)
{
    return formatPath(out, FILE_PATH_SIZE, "%s%s%s", a, b, c);
}

// Port of a "mc0:"/"mc1:" path.
inline int mcPortOf(const char *path) { return path[2] - '0'; }

// A name read from an archive or an attribute file that can only name an
// entry inside its folder: not empty, ".", "..", and no separator.
inline bool isSafeEntryName(const char *name)
{
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char *p = name; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':')
            return false;
    return true;
}
