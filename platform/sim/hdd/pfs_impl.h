// The parts of a mounted PFS volume shared by its source files: sector I/O
// and the journal, the zone bitmaps, inodes with their extent lists, and
// folder records.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hdd/pfs_layout.h"
#include "hdd/pfs_volume.h"

namespace sim::hdd::pfs {

// Disk writes of the PFS layer, counted so that a test can cut the power.
int diskWrite(uint32_t lba, uint32_t count, const void *buf);
int diskRead(uint32_t lba, uint32_t count, void *buf);
void nowTime(uint8_t out[8]);
// Writes a part's bitmap as format leaves it: the first `reserved` zones
// used, every other bit of the written sectors clear.
int writeFreshBitmap(const PartRange &part, uint32_t sector, uint32_t zones, uint32_t reserved);

// A data extent and the file zone it starts at.
struct Run {
    Extent e;
    uint64_t fileZone;
};

// An inode as loaded: its block, its continuation blocks in chain order and
// the logical extent list they hold together.
struct Node {
    InodeRef ref;
    Inode ino{};
    std::vector<Segi> segi;
    std::vector<bool> segiDirty;  // its chain links changed
    std::vector<Extent> list;  // entry 0 = the inode, then data and descriptors
    std::vector<Run> runs;     // data extents only
    uint64_t dataZones = 0;

    bool isDir() const { return (ino.mode & kModeType) == kModeDir; }
    bool isFile() const { return (ino.mode & kModeType) == kModeFile; }
    bool isLink() const { return (ino.mode & kModeType) == kModeLink; }
    void rebuildRuns();
};

// The order of blocks in a commit too large for one journal round: zones
// taken, then blocks nothing refers to yet, then what refers to them;
// frees last. Each round then leaves a file system that mounts, at worst
// with zones marked used that nothing owns.
enum Prio { PRIO_TAKEN = 0, PRIO_NEW = 1, PRIO_BLOCK = 2, PRIO_INODE = 3, PRIO_FREED = 4 };

struct Volume::Impl {
    std::vector<PartRange> parts;  // the file system's parts only
    uint32_t zs = 0, spz = 0;
    bool readOnly = false;
    bool broken = false;  // a write failed: the disk may differ from memory
    Superblock sb{};

    // Zone bitmaps, in memory while mounted.
    std::vector<std::vector<uint8_t>> bitmap;
    std::vector<uint32_t> zones, freeCount, bitmapSector;
    std::map<std::pair<uint16_t, uint32_t>, bool> dirtyChunks;  // -> a zone was freed

    struct Dirty {
        std::array<uint8_t, kBlock> data;
        int prio;
    };
    std::map<uint64_t, Dirty> dirty;                         // (part, sector) of 1 KiB blocks
    std::map<uint64_t, std::array<uint8_t, 512>> overlay;   // a pending log on a read-only mount
    std::map<uint64_t, std::unique_ptr<Node>> nodes;

    static uint64_t key(uint16_t part, uint32_t n) { return (uint64_t)part << 32 | n; }

    // pfs_io.cpp
    int readRaw(uint16_t part, uint32_t sector, uint32_t count, void *buf);
    int writeData(uint16_t part, uint32_t sector, uint32_t count, const void *buf);
    void putBlock(uint16_t part, uint32_t sector, const void *data, int prio);
    int commit();
    void rollback();
    bool inPart(uint16_t part, uint64_t sector, uint64_t count) const;

    // pfs_alloc.cpp
    int loadBitmaps();
    bool used(uint16_t part, uint32_t zone) const;
    void setBits(const Extent &e, bool used);
    int search(uint16_t part, uint32_t start, uint32_t n, uint32_t m, Extent &out);
    uint64_t totalFree() const;
    uint16_t folderPart(Node &parent);

    // pfs_node.cpp
    int loadNode(const InodeRef &ref, Node *&out);
    void storeNode(Node &n);
    bool checkExtent(const Extent &e) const;
    int growZones(Node &n, uint32_t want, uint32_t &got);
    void shrinkZones(Node &n, uint64_t keep);
    int newInode(Node &parentHint, bool folder, uint16_t mode, const InodeRef &parent, Node *&out);
    void dropNode(const InodeRef &ref) { nodes.erase(key(ref.part, ref.zone)); }
    int readBytes(Node &n, uint64_t offset, void *buf, uint32_t size);
    int writeBytes(Node &n, uint64_t offset, const void *buf, uint32_t size);

    // pfs_dir.cpp
    int readFolder(Node &dir, std::vector<uint8_t> &out);
    int findName(Node &dir, const std::string &name, InodeRef &ref, uint32_t *offset = nullptr);
    int listFolder(Node &dir, std::vector<DirEntry> &out);
    int addName(Node &dir, const std::string &name, const InodeRef &ref, uint16_t type);
    int removeName(Node &dir, const std::string &name);
    int setParentLink(Node &dir, const InodeRef &parent);
    void writeDirSector(Node &dir, uint64_t offset, const uint8_t *sector512);
    void touch(Node &n);

    // pfs_volume.cpp
    int resolve(const std::string &path, Node *&out, std::vector<InodeRef> *chain = nullptr);
    int resolveParent(const std::string &path, Node *&parent, std::string &leaf, std::vector<InodeRef> *chain = nullptr);
    int writable() const { return broken ? -5 : readOnly ? -30 : 0; }
    int finish(int r);      // ends a change: commits it, or drops it on failure
    int finishRead(int r);  // ends a look that changed nothing
};

}  // namespace sim::hdd::pfs
