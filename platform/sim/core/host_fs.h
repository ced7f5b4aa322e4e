// Host folders as console devices: every path a device receives is resolved
// beneath its folder one component at a time, never through a symbolic link
// and never upwards, so nothing outside the folder can be reached.
#pragma once
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ee/types.h"

namespace sim::hostfs {

// The console's negative result for a host errno.
int fromErrno(int e);

// Splits a device path ("/A/B", "A\\B", "") into its names. Refuses ".."
// (IO_EACCES) and over-long names (IO_ENAMETOOLONG).
int splitPath(const std::string &rel, std::vector<std::string> &names);

// Opens the folder that holds the last name of rel, beneath root. leaf gets
// that last name, "" when rel names the root itself. Returns an O_PATH folder
// descriptor (the caller closes it) or a negative result; IO_ENODEV when the
// root folder is absent.
// With foldCase every name, the leaf included, is the entry there whose name
// equals it but for ASCII case (the given name first), as on FAT; a leaf
// that matches none stays as given.
int openParent(const std::string &root, const std::string &rel, std::string &leaf, bool foldCase = false);

// Tests: listing the host folder hostPath or one below it answers IO_EACCES,
// as a folder without read permission does whoever runs; "" ends it.
void setUnreadableForTest(const std::string &hostPath);

// Opens a folder beneath root for reading its entries (O_RDONLY|O_DIRECTORY);
// known resolves it through openParentKnown (host_tree.h).
int openFolder(const std::string &root, const std::string &rel, bool foldCase = false, bool known = false);

// The name of the entry in folder dirFd that equals name but for ASCII case:
// name itself when it exists, else the first such in byte order, else name.
std::string matchCase(int dirFd, const std::string &name);

// Entry status beneath parent; symbolic links and special files count as
// absent. 0 or negative.
int statEntry(int parentFd, const std::string &leaf, struct stat &st);

// A broken-down time in the console's 8-byte sceMcStDateTime layout, as it
// stands (no zone shift).
void packConsoleDate(const struct tm &tm, u8 out[8]);
// Host time as the console keeps it: Japan time (UTC+9) in the 8-byte
// sceMcStDateTime layout, and back.
void toConsoleTime(time_t t, u8 out[8]);
time_t fromConsoleTime(const u8 in[8]);
// Creation time of an entry where the host keeps one, else its modification time.
time_t birthTime(int parentFd, const std::string &leaf, const struct stat &st);

// The names in a folder (without "." and ".."), sorted bytewise.
std::vector<std::string> folderNames(int folderFd);

}  // namespace sim::hostfs
