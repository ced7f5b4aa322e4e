// Files inside the PFS partitions of the console's disk, for tests. Every
// call goes through the console's own "pfs" device: the partition is mounted
// on a free slot for the call (read-only for the calls that only read) and
// the slot is given back afterwards, so the slots and the device table are
// left as they were.
//
// A place is "PARTITION/PATH" ("PART/DIR/F.TXT"; "PART" alone is the root).
// The disk is the console folder's hdd0.img (sim::setConsoleDir).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hddfiles {

// Writes a file, making the folders on the way; 0 or a negative error.
int put(const std::string &where, const std::string &bytes);
// Makes a folder and those above it; 0 (also when it exists) or an error.
int mkdirs(const std::string &where);
// The bytes of a file; "" and *result < 0 when it cannot be read.
std::string get(const std::string &where, int *result = nullptr);
bool exists(const std::string &where);
bool isDir(const std::string &where);
// Size of a file in bytes, -1 when there is none.
int64_t size(const std::string &where);
// Names in a folder in the device's order, "." and ".." left out; empty
// when it cannot be listed.
std::vector<std::string> list(const std::string &where);
// Every file below a folder, relative name -> bytes; folders as "NAME/" -> "".
std::map<std::string, std::string> tree(const std::string &where);
// Removes a file or a folder with everything in it; 0 or an error (-2 when
// it is not there).
int removeAll(const std::string &where);

}  // namespace hddfiles
