// One entry of a folder's listing; a benchmark without it cannot go on.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filemanager/folder_listing.h"

inline DirEntry listed(const char *folder, const char *name)
{
    static DirEntry all[MAX_LISTED];
    int n = listDir(folder, all);
    for (int i = 0; i < n; i++)
        if (std::string(all[i].name) == name)
            return all[i];
    std::fprintf(stderr, "%s not in %s\n", name, folder);
    std::exit(1);
}
