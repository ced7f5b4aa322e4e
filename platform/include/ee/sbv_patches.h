// Module-loader patches.
#pragma once

// Lets the loader start modules from EE memory. 0 on success.
int sbv_patch_enable_lmb(void);
// Lets modules load from any device. 0 on success.
int sbv_patch_disable_prefix_check(void);
