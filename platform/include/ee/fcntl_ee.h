// The EE C library's open flags under their usual names, for product code.
#pragma once
#include "ee/fileXio_rpc.h"

#define O_RDONLY EE_O_RDONLY
#define O_WRONLY EE_O_WRONLY
#define O_RDWR EE_O_RDWR
#define O_APPEND EE_O_APPEND
#define O_CREAT EE_O_CREAT
#define O_TRUNC EE_O_TRUNC
#define O_EXCL EE_O_EXCL
