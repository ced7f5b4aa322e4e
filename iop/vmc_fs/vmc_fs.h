// Virtual memory cards: the memory-card file system of an image file that
// lies on any other device, served as "vmc0:" and "vmc1:".
#pragma once
#include <cstdint>

#include "iop/iomanX.h"

namespace vmc {

// Results of the device's operations.
enum : int {
    R_FAIL = -1,        // not initialised, not found, refused
    R_OPEN = -2,        // the image cannot be opened
    R_SHORT = -3,       // fewer bytes than a superblock
    R_CARD_TYPE = -4,   // not a PS2 card
    R_UNFORMATTED = -5, // no card format, or a broken one
    R_LENGTH = -6,      // a length of neither image form
    R_NO_IMAGE = -7,    // the unit has nothing mounted
    R_BUSY = -8,        // the unit already has an image
    R_IMAGE_IN_USE = -16,  // the other unit holds this very image
    R_UNSUPPORTED = -9,
    R_EXISTS = -17,
    R_NO_SPACE = -28,
    R_NAME_TOO_LONG = -91,
};

enum : int {
    DEVCTL_PURGE = 0x564D4301,
    DEVCTL_FREE_SPACE = 0x564D4302,
    IOCTL_UNDELETE = 0x564D4303,
};

constexpr int kUnits = 2;
constexpr uint32_t kPageSize = 512;
constexpr uint32_t kSpareSize = 16;
constexpr uint32_t kPagesPerCluster = 2;
constexpr uint32_t kClusterSize = kPageSize * kPagesPerCluster;
constexpr uint32_t kFatPerCluster = kClusterSize / 4;
constexpr uint32_t kSuperblockSize = 384;
constexpr uint32_t kIfcListSize = 32;
constexpr uint32_t kNameSize = 32;
// Clusters moved by one read or write of the image.
constexpr uint32_t kRunClusters = 32;
// Folder clusters a unit keeps, so that lookups in a large folder do not read it again.
constexpr uint32_t kDirSlots = 32;

constexpr uint32_t FAT_FREE = 0x7FFFFFFF;
constexpr uint32_t FAT_END = 0xFFFFFFFF;
constexpr uint32_t FAT_USED = 0x80000000;
constexpr uint32_t NO_CLUSTER = 0xFFFFFFFF;

enum : uint16_t {
    MODE_READ = 0x0001,
    MODE_WRITE = 0x0002,
    MODE_EXEC = 0x0004,
    MODE_FILE = 0x0010,
    MODE_FOLDER = 0x0020,
    MODE_CREATED = 0x0400,
    MODE_EXISTS = 0x8000,
    MODE_NEW_FILE = 0x8417,
    MODE_NEW_FOLDER = 0x8427,
};

// A 512-byte directory entry of the card, as bytes.
struct Entry {
    uint8_t b[kPageSize];

    uint16_t mode() const { return uint16_t(b[0] | b[1] << 8); }
    void setMode(uint16_t m) { b[0] = uint8_t(m); b[1] = uint8_t(m >> 8); }
    uint32_t u32(int off) const { return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24; }
    void setU32(int off, uint32_t v) { for (int i = 0; i < 4; i++) b[off + i] = uint8_t(v >> (8 * i)); }
    uint32_t length() const { return u32(0x04); }
    void setLength(uint32_t v) { setU32(0x04, v); }
    uint32_t cluster() const { return u32(0x10); }
    void setCluster(uint32_t v) { setU32(0x10, v); }
    uint8_t *created() { return b + 0x08; }
    uint8_t *modified() { return b + 0x18; }
    uint32_t attr() const { return u32(0x20); }
    char *name() { return reinterpret_cast<char *>(b + 0x40); }
    const char *name() const { return reinterpret_cast<const char *>(b + 0x40); }
    bool exists() const { return (mode() & MODE_EXISTS) != 0; }
    bool isFolder() const { return (mode() & MODE_FOLDER) != 0; }
    bool isFile() const { return !isFolder() && (mode() & MODE_FILE) != 0; }
    // Does the 32-byte name equal name[0..len)?
    bool named(const char *n, uint32_t len) const;
};
static_assert(sizeof(Entry) == kPageSize);

constexpr uint32_t kImageKeySize = 1040;

// One mounted image.
struct Unit {
    int fd = -1;
    char imageKey[kImageKeySize];  // the image's path in one spelling
    uint8_t superblock[kSuperblockSize];
    int formatted = 0;
    int ecc = 0;
    uint32_t length = 0;
    uint32_t pages = 0;
    uint32_t clusterSize = 0;
    uint8_t erase = 0xFF;
    uint32_t clustersPerCard = 0;
    uint32_t allocOffset = 0;  // first allocatable cluster, absolute
    uint32_t allocEnd = 0;     // end of the allocatable area, absolute
    uint32_t fatEntries = 0;   // allocation-table entries that map to a cluster inside the card
    uint32_t ifcList[kIfcListSize];
    uint8_t *ifcCache = nullptr;
    int64_t ifcCluster = -1;
    uint8_t *fatCache = nullptr;
    int64_t fatCluster = -1;
    unsigned fatDirty = 0;  // bit per page of the cached FAT cluster
    uint32_t freeMark = 0;  // absolute
    uint32_t generation = 0;  // moves on at every mount and unmount
    uint8_t *io = nullptr;    // kRunClusters clusters with their spare areas
    // Folder clusters lately read, kept equal to the card by every write.
    uint8_t *dirCache = nullptr;
    int64_t dirTag[kDirSlots];
    uint32_t dirNext = 0;
};

extern Unit units[kUnits];
extern int deviceReady;

// Memory of the IOP, taken with interrupts held off. nullptr when short.
void *allocMemory(uint32_t size);
void freeMemory(void *p);

// ---- the image (card_io.cpp) -------------------------------------------------------------

// The card's spare bytes for one page: 12 ECC bytes, then 4 of the erase value.
void pageSpare(const uint8_t *page, uint8_t erase, uint8_t spare[kSpareSize]);
// The memory card's ECC parity of one byte value.
uint8_t eccParity(uint8_t value);
// The 3 ECC bytes of one 128-byte quarter of a page.
void chunkEcc(const uint8_t *chunk, uint8_t out[3]);

int readPage(Unit &u, uint32_t page, void *buf);
int writePage(Unit &u, uint32_t page, const void *buf);
// count clusters from absolute cluster first (count <= kRunClusters).
int readClusters(Unit &u, uint32_t first, uint32_t count, void *buf);
int writeClusters(Unit &u, uint32_t first, uint32_t count, const void *buf);
// One cluster of a folder, absolute, from the unit's folder cache or the card.
int readFolderCluster(Unit &u, uint32_t cluster, void *buf);
// Forgets every cached folder cluster (a new image).
void dropFolderCache(Unit &u);

// Allocation-table entry of relative cluster n. 0 or R_UNFORMATTED.
int fatGet(Unit &u, uint32_t n, uint32_t &value);
int fatSet(Unit &u, uint32_t n, uint32_t value);
// Writes the cached allocation-table pages that changed. Every operation
// ends with it, so the image is whole between requests.
int fatFlush(Unit &u);
// A free cluster, relative, marked as a chain's end. R_NO_SPACE when none.
int allocCluster(Unit &u, uint32_t &rel);
// Lowers the free mark to relative cluster rel.
void noteFree(Unit &u, uint32_t rel);
// Is relative cluster rel inside the card?
inline bool validCluster(const Unit &u, uint32_t rel) { return rel < u.fatEntries; }
// The next cluster of a chain. 1 with next set, 0 at the chain's end,
// R_UNFORMATTED for a link that is not an allocated cluster of the card.
int nextCluster(Unit &u, uint32_t rel, uint32_t &next);

int freeSpace(Unit &u);
int purge(Unit &u);

// The time stamp of now, in the card's 8-byte layout.
void timeNow(uint8_t out[8]);

// ---- folders and entries (folders.cpp) ---------------------------------------------------

// A folder as the lookups see it.
struct Folder {
    uint32_t first = 0;      // relative cluster
    uint32_t count = 0;      // entries, "." and ".." included
    uint32_t countPage = 0;  // page of the entry that holds the count
};

// Walks a folder's entries in order.
struct FolderCursor {
    Folder folder;
    uint32_t index = 0;
    uint32_t clusterIndex = 0;
    uint32_t cluster = 0;
    bool loaded = false;  // pages holds the cluster
    Entry pages[kPagesPerCluster];
    // The next entry; 1 with entry and its page, 0 after the last, negative on a broken chain.
    int next(Unit &u, Entry &entry, uint32_t &page);
};

// What a path names.
struct Found {
    Entry entry;
    uint32_t page = 0;   // the entry's page
    uint32_t index = 0;  // its index in the parent folder
    Folder parent;
    bool root = false;
};

// The root folder. 0, or R_UNFORMATTED when its "." entry is broken.
int rootFolder(Unit &u, Folder &out, Entry *dot = nullptr, uint32_t *dotPage = nullptr);
// The folder an existing folder entry stands for.
int folderOf(Unit &u, const Entry &entry, uint32_t page, Folder &out);
// Looks up an existing entry. 0, R_FAIL when not found.
int lookup(Unit &u, const char *path, Found &out);
// Splits off the last component: the folder it lies in, and the name.
// 0, R_FAIL when the folder is not found, R_NAME_TOO_LONG.
int lookupParent(Unit &u, const char *path, Folder &parent, char name[kNameSize + 1]);
// The entry of that name in a folder: 1 when an existing entry was found,
// 2 when only a removed one (its slot given), 0 when neither.
int findInFolder(Unit &u, const Folder &folder, const char *name, Found &out);
// Adds or reuses an entry slot in a folder for entry. 0 or negative.
int addEntry(Unit &u, Folder &parent, const Found *reuse, Entry &entry, uint32_t &page, uint32_t &index);
// Validates a chain from relative cluster first and counts it. 0 or R_UNFORMATTED.
int chainLength(Unit &u, uint32_t first, uint32_t &clusters);
// Marks a chain removed (links kept, bit 31 cleared). Validate it first.
int removeChain(Unit &u, uint32_t first);
// Marks a chain free at once.
int freeChain(Unit &u, uint32_t first);
// Removes an entry and, for a folder, everything inside it. Given a bitmap
// of clusters (one bit each), only checks that it can be done: every chain
// whole and no cluster reached twice.
int removeEntry(Unit &u, Entry &entry, uint32_t page, uint8_t *visited, int depth);

// ---- the device (device_ops.cpp, format.cpp) ---------------------------------------------

extern iop_device_t device;
int formatImage(int fd, int ecc);

}  // namespace vmc
