// The IOP's module loader inside the console.
#pragma once
#include <cstddef>
#include <string>
#include "core/console.h"
#include "ee/loadfile.h"

namespace sim {

// Starts a module image (stand-in or shared object) with its argument block.
// Module id (>= 0) or negative; *modResult gets the module's start result.
int startModuleImage(const void *image, size_t size, int argLen, const char *args, const std::string &source,
                     int *modResult);
// Loads a module file from a device path. Module id or negative.
int loadModuleFile(const char *path, int argLen, const char *args);
// A whole file read through the IOP's file calls. 0 or negative.
int readIopFile(const char *path, std::string &out);

// The calling IOP thread is about to wait (for a request, a delay, for
// ever): the StartThread that started it may return.
void iopThreadWaits();

// Loads the ELF file bytes f (read from path) into EE memory as SifLoadElf
// does. 0, or negative with EE memory untouched.
int loadElfImage(const std::string &f, const char *path, t_ExecData *data);

}  // namespace sim
