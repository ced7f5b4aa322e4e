// What a host-folder device learns of its folder and keeps: the names of the
// folders it has looked into (for names that ignore case), a unit's size
// limit and the bytes its files take. The host reports every change to the
// folder, the device's own and any made from outside, and each request takes
// those reports in before it is answered, so what is kept is never stale.
// Where the host cannot report (no inotify, no /proc), every answer is read
// from the folder afresh.
#pragma once
#include <string>

namespace sim::hostfs {

// openParent (host_fs.h) with the same results and confinement, walking the
// path in one host call and matching case from the names kept.
int openParentKnown(const std::string &root, const std::string &rel, std::string &leaf, bool foldCase);

// The size given to the unit at root: the number in the file root + ".limit",
// or -1 when there is none. With a size and used given, used gets the bytes
// the regular files below root take together.
long long unitLimit(const std::string &root, long long *used = nullptr);

// The bytes the regular files below root take together.
long long unitUsed(const std::string &root);

// Drops everything kept (console reset).
void forgetTrees();

}  // namespace sim::hostfs
