// Whether two paths name the same entry as the device sees it, whatever
// their spelling: "mass:" is "mass0:", a USB unit ignores ASCII case as FAT
// does, a partition folder "hdd0:/PART/" is the "pfsN:/" it is mounted on,
// and empty or "." components name nothing.
#pragma once

// out (FILE_PATH_SIZE bytes) = the one form of path: "device:unit:" and then
// "/name" per component. false when path names no device or does not fit.
bool entryKey(const char *path, char *out);

// True when a and b name the same entry. Paths that cannot be compared
// count as the same, so a caller refuses rather than overwrites.
bool sameEntry(const char *a, const char *b);

// True when path is folder itself or lies below it; true as well when
// either cannot be compared.
bool atOrBelow(const char *path, const char *folder);
