// The memory cards in slots 0 and 1: a host folder per card (DIR/mc0,
// DIR/mc1; absent folder, empty slot) holding the card's files and folders,
// and a sidecar file beside it (DIR/mc0.meta) keeping what a host folder
// cannot: each entry's attributes, its creation and modification times and
// the order in which the entries were made.
//
// The sidecar is a journal: a header line, then one line per change, each
// with a checksum. A damaged or cut line is reported on standard error and
// the card is rebuilt from its folder; no card file is lost.
#pragma once
#include <string>
#include <vector>

#include "ee/libmc.h"

namespace sim::mc {

// An 8 MB card: 8000 allocatable clusters of 1024 bytes. A folder takes one
// cluster for every two of its entries ("." and ".." included), a file its
// size rounded up to clusters.
constexpr int kClusterSize = 1024;
constexpr int kCardClusters = 8000;
constexpr size_t kMaxName = 32;
// Attributes of entries the card makes itself.
constexpr u16 kNewFolderAttr = 0x8427;
constexpr u16 kNewFileAttr = 0x8417;
constexpr u16 kRootParentAttr = 0xA426;

// Every call returns the file manager's results (device_table.h): IO_ENODEV
// no card, IO_ENOENT no such entry, IO_EEXIST the name is taken, IO_ENOSPC
// the card is full, IO_ENOTEMPTY, IO_EINVAL or IO_ENAMETOOLONG for a name a
// card cannot hold.
bool cardPresent(int port);
// Free clusters, or negative.
int freeClusters(int port);
// Records of the entries that name matches ("/FOLDER/*", "/*", "/NAME"; '*'
// and '?' match in the last name). A folder's listing begins with "." and
// "..". Fills at most max; returns the count or a negative result.
int listEntries(int port, const char *name, int max, sceMcTblGetDir *table);
int makeFolder(int port, const char *path);
// A folder's path may end in '/'; the folder must be empty.
int deleteEntry(int port, const char *path);
// flags: MC_INFO_MODIFY_TIME, MC_INFO_NAME (rename to EntryName), MC_INFO_ALL
// (attributes, both times and the reserved words); 0x01 creation time, 0x04
// attributes.
int setEntryInfo(int port, const char *path, const sceMcTblGetDir *info, unsigned flags);

// Starts the card modules ("mcman_cex", "mcserv"): the "mc" device and the
// client's server then exist.
void startCardModules();

// Sidecar of a card, for tests.
std::string sidecarPath(int port);

// ---- for the "mc" device ------------------------------------------------------
struct EntryStat {
    bool folder = false;
    u16 attr = 0;
    u8 ctime[8] = {};
    u8 mtime[8] = {};
    u64 size = 0;
};
int statEntry(int port, const char *path, EntryStat &st);
// Every record of a folder, "." and ".." first.
int folderRecords(int port, const char *path, std::vector<sceMcTblGetDir> &out);
// Opens a card file with FIO_O_* flags, making its entry when asked. The host
// descriptor, or negative; key gets the entry's card path.
int openFile(int port, const char *path, int fioFlags, std::string &key);
// Bytes of want that fit at pos without passing the card's capacity.
u64 writable(int port, const std::string &key, u64 pos, u64 want);
// The file's size changed; stamped with the time when written is set.
void fileChanged(int port, const std::string &key, u64 size, bool written);
int renameEntry(int port, const char *oldPath, const char *newPath);
int setTimes(int port, const char *path, const u8 *ctime, const u8 *mtime);

}  // namespace sim::mc
