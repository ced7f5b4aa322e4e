// stand-in until the IOP file manager lands: weak device registration, so
// that the keyboard driver links before it.
#include "iop/iomanX.h"

__attribute__((weak)) int AddDrv(iop_device_t *) { return 0; }
__attribute__((weak)) int DelDrv(const char *) { return 0; }
