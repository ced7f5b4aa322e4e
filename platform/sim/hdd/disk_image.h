// The disk image file under one lock, kept open between requests. Each
// request looks at the path once: a console folder of its own, or an image
// replaced or changed by another program (inode, size or modification time
// differ from what this process last saw), reopens the file and counts a
// new generation, so what was cached from the old image is dropped.
#pragma once
#include <cstdint>
#include <mutex>

namespace sim::hdd::image {

// The disk lock: every sector request and table change holds it (the power
// button's handler runs on a thread of its own).
std::recursive_mutex &lock();

// Each call checks the image as above. Sizes in 512-byte sectors.
bool present();
uint64_t sectors();
// Bumped whenever the image seen differs from the one before; 0 while
// there is no image.
uint64_t generation();

// 0, -5 outside the image or on a failed transfer, -19 without an image
// (or, for a write, one that cannot be written). One pread or pwrite for
// the whole run of sectors.
int read(uint32_t lba, uint32_t count, void *buf);
int write(uint32_t lba, uint32_t count, const void *buf);

// Closes the file (a console reset).
void close();

}  // namespace sim::hdd::image
