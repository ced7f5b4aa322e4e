// Copies between host files and a partition's PFS file system, times kept:
// the disk tool's put and get, and the move of an old console's partition
// folders into the image.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hdd/pfs_volume.h"

namespace sim::hdd {

// A host file or folder could not be read or written (the path and the
// reason go to *where).
constexpr int kHostFailed = -1000;

int mountPartition(const std::string &name, bool readOnly, std::unique_ptr<pfs::Volume> &out);

struct TransferCount {
    uint64_t files = 0, folders = 0, bytes = 0;
};

// A host file or tree to path in the volume: folders are merged, files
// replaced. On failure *where names the host or volume path that failed.
int putTree(pfs::Volume &v, const std::string &host, const std::string &path, TransferCount *count,
            std::string *where);
// A file or tree of the volume to the host path.
int getTree(pfs::Volume &v, const std::string &path, const std::string &host, TransferCount *count,
            std::string *where);
// 0 when every folder and file of the host tree is in the volume at path
// with the same bytes; -1 (and *where) at the first difference.
int compareTree(pfs::Volume &v, const std::string &host, const std::string &path, std::string *where);

// Zones a host tree needs in a volume of that zone size (a data estimate
// that errs on the large side: one inode and the data zones of each entry).
uint64_t zonesNeeded(const std::string &host, uint32_t zoneSize);

// Words for a result of these calls or of pfs::Volume.
std::string transferWords(int r);

}  // namespace sim::hdd
