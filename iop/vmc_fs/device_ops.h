// What the device's operations share.
#pragma once
#include "iop/vmc_fs/vmc_fs.h"

namespace vmc {

// The unit a request names, mounted and formatted; R_FAIL, R_NO_IMAGE or
// R_UNFORMATTED otherwise.
int unitOf(iop_file_t *f, Unit *&u);
// Writes what the allocation-table cache holds and gives r (or the flush's
// failure when r was a success).
int finish(Unit &u, int r);
void installFileOps(iop_device_ops_t &ops);

}  // namespace vmc
