// The PFS file system inside a partition of the disk image: its superblock,
// zone bitmaps, inodes, folders and journal, in the on-disk layout that the
// console's own driver and other hard-disk tools read and write.
//
// A Volume works on one mounted partition (the main part and its
// sub-partitions). Every metadata change is journalled: the 1 KiB blocks it
// dirties are copied into the log first, so a write cut short by a power-off
// leaves a file system that mounts, and the next mount completes or drops
// the change. File data reaches its zones before the metadata naming it.
//
// Results are 0 (or a count) and negative console errno values (-2 no such
// entry, -5 damaged file system, -17 exists, -20 not a folder, -21 a folder,
// -22 bad argument, -28 full, -30 read-only, -90 folder not empty, -91 name
// too long).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim::hdd::pfs {

constexpr uint32_t kDefaultZoneSize = 8192;
constexpr uint32_t kMaxName = 255;

// One part of the file system on the disk: absolute start sector and
// length in sectors, as the partition table gives them. Index 0 is the
// main partition, 1.. its sub-partitions in the order of its header.
struct PartRange {
    uint32_t start = 0;
    uint32_t length = 0;
};

// An inode's address: zone number within a part.
struct InodeRef {
    uint32_t zone = 0;
    uint16_t part = 0;
    bool operator==(const InodeRef &o) const { return zone == o.zone && part == o.part; }
};

// Mode bits as stored (0x1000 folder, 0x2000 file, 0x4000 link, low bits
// rwx); times in the 8-byte console layout (0, sec, min, hour, day, month,
// year as u16), Japan time.
struct Stat {
    uint16_t mode = 0;
    uint16_t attr = 0;
    uint16_t uid = 0, gid = 0;
    uint8_t atime[8] = {};
    uint8_t ctime[8] = {};
    uint8_t mtime[8] = {};
    uint64_t size = 0;
    InodeRef inode;
};

struct DirEntry {
    std::string name;
    InodeRef inode;
    uint16_t type = 0;  // mode >> 12 as the entry records it
};

// Masks for setStat, the device's chstat bits.
enum StatMask : unsigned {
    STAT_MODE = 0x01,
    STAT_ATTR = 0x02,
    STAT_CTIME = 0x08,
    STAT_ATIME = 0x10,
    STAT_MTIME = 0x20,
};

// Writes an empty file system over the parts (the layout's defaults: one
// log, a root folder, the bitmaps); zoneSize a power of two from 2 KiB to
// 128 KiB. Nothing outside the parts is touched.
int format(const std::vector<PartRange> &parts, uint32_t zoneSize = kDefaultZoneSize);

// For tests of a power cut: after `writes` more disk writes of this layer
// every write fails (-5), as if the power went; negative turns it off.
// writesDone counts the writes since the last setWriteBudget.
void setWriteBudget(int writes);
int writesDone();

// One caller at a time: the volume has no lock of its own. Each operation
// ends with its change on the disk (there is nothing to flush at the end);
// after a disk write fails the volume answers -5 to everything until it is
// mounted again.
class Volume {
public:
    // Mounts: checks the superblock against the parts, replays a pending
    // log, and counts the free zones. A damaged file system fails here with
    // -5 (or -22 where there is no file system at all) and is not changed,
    // except for the replay of a whole log.
    static int mount(const std::vector<PartRange> &parts, bool readOnly, std::unique_ptr<Volume> &out);
    ~Volume();

    uint32_t zoneSize() const;
    uint64_t freeZones() const;
    bool readOnly() const;

    // Paths are inside the file system, '/' separated, with or without a
    // leading '/'; "" and "/" are the root. "." and empty names are skipped,
    // ".." is refused (-22).
    int lookup(const std::string &path, Stat &out);
    int list(const std::string &path, std::vector<DirEntry> &out);  // "." and ".." first
    // The status of the inode at ref, checked as a lookup checks it: what a
    // listing uses for its entries without walking their folder again.
    int stat(const InodeRef &ref, Stat &out);

    // File data by inode; read returns the bytes read (0 at the end).
    int read(const InodeRef &file, uint64_t offset, void *buf, uint32_t size);
    // Returns the bytes written; a short count, then -28, when the file
    // system is full. The size grows when the write passes the end.
    int write(const InodeRef &file, uint64_t offset, const void *buf, uint32_t size);
    int truncate(const InodeRef &file, uint64_t size);

    // Makes an empty file (mode e.g. 0x21B6); -17 when the name exists.
    int create(const std::string &path, uint16_t mode, Stat &out);
    int mkdir(const std::string &path, uint16_t mode);
    int remove(const std::string &path);  // files only (-21 for a folder)
    int rmdir(const std::string &path);   // empty folders only (-90)
    // Within the file system; the target must not exist (-17), a folder
    // cannot move below itself (-22).
    int rename(const std::string &from, const std::string &to);
    int setStat(const std::string &path, const Stat &st, unsigned mask);

    // Marks a file being written (attr 0x80 cleared) and closed again.
    int openForWrite(const InodeRef &file);
    int closeAfterWrite(const InodeRef &file);

    // Writes what is cached; a volume writes through, so this only ends the
    // current journal entry.
    int sync();

    struct Impl;  // the layer's own parts (pfs_impl.h)

private:
    Volume();
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim::hdd::pfs
