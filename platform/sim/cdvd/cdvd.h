// The simulated disc drive: the tray, the disc image and the two IOP
// devices over it ("cdrom" for "cdrom0:", "cdfs" for the CD file-system
// driver's "cdfs:"). Only code inside platform/sim and tests include this.
#pragma once
#include <string>

namespace sim {

// Puts an ISO image in the tray (its type from the sibling ".type" file,
// 0x14 when there is none), or empties the tray when isoPath is "".
void cdvdInsertDisc(const std::string &isoPath);
// Host path of the image in the tray, "" when the tray is empty.
std::string cdvdDiscPath();
// Registers the "cdrom" device (always there once the drive is started).
void cdvdRegisterCdrom();
// Registers the "cdfs" device (the CD file-system driver's).
void cdvdRegisterCdfs();
// Number of sceCdStop calls since the console was reset (tests).
int cdvdStopCount();

}  // namespace sim
