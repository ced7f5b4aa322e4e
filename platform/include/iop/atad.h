// IOP ATA driver: the disk's presence and size, and 512-byte sector reads
// and writes by sector number.
#pragma once

struct ata_devinfo_t {
    int exists;                  // 1 when a disk answers on the unit
    int has_packet;              // 1 for an ATAPI device
    unsigned int total_sectors;  // 512-byte sectors
    unsigned int security_status;
};

enum { ATA_DIR_READ = 0, ATA_DIR_WRITE = 1 };

// The unit's information, or nullptr while the driver is not loaded.
ata_devinfo_t *ata_get_devinfo(int device);
// Reads (dir ATA_DIR_READ) or writes nsectors sectors at lba. 0, or
// negative when the unit is absent or the sectors lie past the disk.
int ata_device_sector_io(int device, void *buf, unsigned int lba, unsigned int nsectors, int dir);
