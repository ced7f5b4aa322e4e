// IOP reset.
#pragma once

// Non-zero when the reset request was accepted.
int SifIopReset(const char *arg, int mode);
// Non-zero once the IOP is back after a reset.
int SifIopSync(void);
