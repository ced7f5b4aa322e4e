// The launch dispatcher and the ELF start.
#pragma once
#include <cstdint>

extern char resolvedPath[1025];
extern char elfPath[1025];
extern char partitionPath[40];

// Carries out what a launch path names; returns unless control was handed
// to another program.
void launchPath(const char *path);
// Gives back screen, memory and input before a hand-over. Safe to call
// more than once.
void releaseBeforeLaunch();
// 1 when the browser may return the file, else 0.
int32_t isLaunchable(const char *path);

// 1 an executable ELF, -1 not an ELF or unreadable, 0 a device it does not
// handle. An "hdd0:" path gets its partition mounted.
int32_t checkElfHeader(const char *path);
// Hands the machine to the ELF loader for path; returns only on failure
// (before anything was released): the negative mount result, or -36 when
// the loader's second argument would be too long.
int32_t runElfViaLoader(const char *path, const char *partition);

// The loader program's image, carried in the launcher's data.
extern const unsigned char elfLoaderImage[];
extern const unsigned int elfLoaderImage_size;

// Dispatcher state back to power-on values (tests).
void resetLaunchState();
