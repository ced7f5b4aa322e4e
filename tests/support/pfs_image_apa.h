// The APA chain walk and whole-buffer file I/O shared by the PFS test tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pfs_image.h"

namespace pfsimg {

// The main partition of that name and its subs, from the chain at sector 0
// of the image open on fd. 0, or negative with the reason in error.
int findApaPartition(int fd, uint64_t imageBytes, const std::string &name, std::vector<Part> &parts,
                     std::string &error);

bool preadAll(int fd, uint64_t offset, void *buf, size_t n);
bool pwriteAll(int fd, uint64_t offset, const void *buf, size_t n);

}  // namespace pfsimg
