// IOP module loading and EE ELF loading through the IOP.
#pragma once
#include "ee/types.h"

struct t_ExecData {
    u32 epc;  // entry point
    u32 gp;
    u32 sp;
    u32 dummy;
};

// Starts the module loader service.
int SifLoadFileInit(void);
// Loads a module from a device path ("rom0:SIO2MAN", "mass:DRV.IRX").
// Module id (>= 0) or negative.
int SifLoadModule(const char *path, int argLen, const char *args);
// Same for an encrypted ROM module ("rom1:EROMDRVJ").
int SifLoadModuleEncrypted(const char *path, int argLen, const char *args);
// Starts a module image held in EE memory. Returns the module id or a
// negative error; *modResult gets the module's own start result.
int SifExecModuleBuffer(void *ptr, u32 size, u32 argLen, const char *args, int *modResult);
// Loads an ELF file from a device into EE memory. 0 on success.
int SifLoadElf(const char *path, t_ExecData *data);
