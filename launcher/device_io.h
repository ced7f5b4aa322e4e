// Device file layer: the system's path rules ("Vel:/", USB, disc, HDD
// partitions), the per-device name limit and thin file wrappers.
#pragma once

// Permission mode passed with every open.
extern const int fileCreateMode;

// Results of resolveDevicePath besides a pfs slot (0..3) or a mount error.
enum { DEVPATH_RESOLVED = 99, DEVPATH_VEL_NOT_FOUND = -99 };

// destination (1025 bytes): -1 when source is no "Vel:/" path (copied as it
// is), 1 when the file was found (destination names it), 0 when it exists
// nowhere (destination names it in the launcher folder).
int resolveVelPath(char *destination, const char *source);
// 1 when path opens read-only; may shorten path in place as devOpen does.
int fileExists(char *path);
// Writes into out (at least 1025 bytes) the form to hand to the file calls.
// 99 resolved, -99 "Vel:/" file found nowhere, 0..3 the pfs slot of an
// "hdd0:/" path, or the negative mount result.
int resolveDevicePath(const char *path, char *out);
// Shortens the last component of path in place to the device's limit (32 on
// "mc"/"vmc", 256 elsewhere) less reserve, keeping an extension when it can.
void limitObjectName(char *path, int reserve);

// The wrappers return the platform's results unchanged. devOpen and devRemove
// apply limitObjectName to the caller's path.
int devOpen(char *path, int flags);
int devRead(int fd, void *buffer, int count);
int devWrite(int fd, const void *buffer, int count);
int devClose(int fd);
// New position as a 32-bit signed value (whence 0 start, 1 current, 2 end).
int devLseek(int fd, int offset, int whence);
// Removal result; a "vmc" path also flushes that card's image.
int devRemove(char *path);

// 1 when the text after the last '.' of name equals extension, ignoring case.
int hasExtension(const char *name, const char *extension);
