// The console's hard disk: a sparse raw image with APA partition headers.
// The table is kept from one walk to the next; any write reaching one of
// its headers, and any change to the image from outside, drops it, so raw
// sector writes through the driver are seen at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::hdd {

namespace pfs {
struct PartRange;
}

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kApaMagic = 0x00415041;  // "APA\0"
constexpr uint16_t kTypeFree = 0x0000, kTypeMbr = 0x0001, kTypePfs = 0x0100, kTypeHdl = 0x1337;
constexpr uint32_t kSectorsPerMB = 2048;
constexpr uint32_t kMinPartitionSectors = 0x40000;  // 128 MB
constexpr int kMaxSubPartitions = 64;
constexpr int kNameMax = 32;

#pragma pack(push, 1)
struct ApaTime {
    uint8_t unused, sec, min, hour, day, month;
    uint16_t year;
};
struct ApaHeader {
    uint32_t checksum;  // sum of the 255 words after it
    uint32_t magic;
    uint32_t next;
    uint32_t prev;
    char id[32];
    char rpwd[8];
    char fpwd[8];
    uint32_t start;
    uint32_t length;
    uint16_t type;
    uint16_t flags;  // 1: sub-partition
    uint32_t nsub;
    ApaTime created;
    uint32_t main;
    uint32_t number;
    uint32_t modver;
    uint32_t pad1[7];
    uint8_t pad2[128];
    struct {
        char magic[32];
        uint32_t version;
        uint32_t nsector;
        ApaTime created;
        uint32_t osdStart;
        uint32_t osdSize;
        uint8_t pad[200];
    } mbr;
    struct {
        uint32_t start;
        uint32_t length;
    } subs[64];
};
#pragma pack(pop)
static_assert(sizeof(ApaHeader) == 1024);
static_assert(offsetof(ApaHeader, start) == 0x40 && offsetof(ApaHeader, created) == 0x50);
static_assert(offsetof(ApaHeader, modver) == 0x60 && offsetof(ApaHeader, mbr) == 0x100);
static_assert(offsetof(ApaHeader, subs) == 0x200);

uint32_t apaChecksum(const ApaHeader &h);

// One header of the chain, in disk order.
struct Entry {
    uint32_t sector;  // where the header lies (= start)
    ApaHeader header;
    std::string name() const;  // id, at most 32 characters
    bool isSub() const { return header.flags != 0; }
};

// Host path of the image, and the folder where consoles of old kept a PFS
// partition's files before they lived inside it ("" for a name that cannot
// name a folder: never a path outside hdd0.pfs/).
std::string imagePath();
std::string pfsFolder(const std::string &partition);

// Results are 0 or negative errno values (-5 unreadable or corrupt table).
bool imagePresent();
uint64_t diskSectors();
int readSectors(uint32_t lba, uint32_t count, void *buf);
int writeSectors(uint32_t lba, uint32_t count, const void *buf);
// Walks the chain from sector 0, checking each header.
int readTable(std::vector<Entry> &out);
// Fresh table with the system partitions, each with an empty PFS; the
// partitions' files go.
int formatDisk();
// Makes a partition of sizeMB (rounded up to 128 MB; split into a main
// partition and sub-partitions above the largest size); *madeMB gets the
// size made. A PFS partition gets an empty file system over all its parts
// (zone size 8192), or is not made.
int createPartition(const std::string &name, uint32_t sizeMB, uint16_t type, uint32_t *madeMB);
int removePartition(const std::string &name);
int renamePartition(const std::string &from, const std::string &to);
// The main partition of that name and its sub-partitions, in the order of
// the main header's list (subs naming it but missing there come last).
int findPartition(const std::string &name, Entry &main, std::vector<Entry> *subs);
// The parts of a PFS partition for its file system: the main partition, then
// the subs in the order of its header's table. -22 for another type, -5 when
// the table names more subs than it may or a part that is not on the disk.
int partitionParts(const std::string &name, std::vector<pfs::PartRange> &parts);
void subPartitions(const std::vector<Entry> &table, const Entry &main, std::vector<Entry> &out);
// For each entry of the table, the index of the main partition it belongs
// to when it is a sub-partition (its main field, else the main whose list
// names it); -1 for main partitions and subs of none.
std::vector<int> mainsOfSubs(const std::vector<Entry> &table);
// -22 unless 1..32 characters that can name a folder.
int checkName(const std::string &name);

// Makes a sparse image of sizeMB (no table): for tests and the disk tool.
bool makeBlankImage(const std::string &path, uint64_t sizeMB);

}  // namespace sim::hdd
