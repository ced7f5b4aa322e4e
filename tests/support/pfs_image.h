// PFS partitions inside a raw disk image, for tests: a reader, a checker and
// a maker of our own, written from the public on-disk layout alone, so that
// a fault shared with the console's driver cannot hide behind it.
#pragma once
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace pfsimg {

constexpr uint32_t kSuperMagic = 0x50465300;
constexpr uint32_t kInodeMagic = 0x53454744;  // "SEGD"
constexpr uint32_t kContMagic = 0x53454749;   // "SEGI"
constexpr uint32_t kLogMagic = 0x5046534C;    // "PFSL"
constexpr uint32_t kSuperSector = 0x2000;     // in the main partition

struct Extent {
    uint32_t zone = 0;
    uint16_t part = 0;
    uint16_t count = 0;
    bool operator==(const Extent &o) const { return zone == o.zone && part == o.part && count == o.count; }
};

// One part of the file system: absolute start and length in sectors.
struct Part {
    uint32_t start = 0;
    uint32_t length = 0;
};

// A folder or file as its inode gives it.
struct Node {
    std::string path;  // "/" for the root, "/A/b.bin" below it
    uint16_t mode = 0, attr = 0, uid = 0, gid = 0;
    uint8_t atime[8] = {}, ctime[8] = {}, mtime[8] = {};
    uint64_t size = 0;
    Extent inode;                // (zone, part, 1)
    std::vector<Extent> data;    // data extents in file order
    std::vector<Extent> blocks;  // continuation blocks in chain order
    bool folder() const { return (mode & 0xF000) == 0x1000; }
};

uint32_t rd32(const uint8_t *p);
uint16_t rd16(const uint8_t *p);
void wr32(uint8_t *p, uint32_t v);
void wr16(uint8_t *p, uint16_t v);
// Sum of the 255 words after the first of a 1 KiB block.
uint32_t blockSum(const uint8_t *block);

class Image {
public:
    Image() = default;
    ~Image();
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

    // Finds the partition in the APA chain and reads the superblock. 0, or
    // negative with the reason in error().
    int open(const std::string &imagePath, const std::string &partition);
    const std::string &error() const { return error_; }

    const std::vector<Part> &parts() const { return parts_; }  // the ones the FS uses
    uint32_t apaSubs() const { return apaSubs_; }
    uint32_t zoneSize() const { return zoneSize_; }
    uint32_t zonesOf(uint16_t part) const;
    Extent logExtent() const { return log_; }
    Extent rootExtent() const { return root_; }
    // Byte offset in the image of a zone's first byte.
    uint64_t zoneOffset(uint16_t part, uint32_t zone) const;

    // Every folder and file, parents before children; walk problems (which
    // stop the walk below the damage) go to problems when given.
    std::vector<Node> list(std::vector<std::string> *problems = nullptr);
    // A file's bytes; negative when it is missing or cannot be read.
    int readFile(const std::string &path, std::string &out);
    // Streams a file in pieces of at most a zone.
    int readFile(const std::string &path, const std::function<void(const uint8_t *, size_t)> &sink);
    // Zones whose bit is clear among the first zones of every part.
    uint64_t freeZones();
    // Everything the layout's checker looks at; empty when the FS is sound.
    std::vector<std::string> check();

    bool readBytes(uint64_t offset, void *buf, size_t n) const;

private:
    void walk(std::vector<Node> &nodes, std::vector<std::string> &problems, bool deep);
    bool readInode(const Extent &at, Node &out, std::vector<uint8_t> *dir, std::string &why);
    bool readBitmap(uint16_t part, std::vector<uint8_t> &bits) const;
    bool readData(const Node &n, const std::function<bool(const uint8_t *, size_t)> &sink, std::string &why);

    int fd_ = -1;
    uint64_t imageBytes_ = 0;
    std::string error_;
    std::vector<Part> parts_;
    uint32_t apaSubs_ = 0;
    uint32_t zoneSize_ = 0;
    Extent log_, root_;
    uint8_t super_[512] = {};
};

// Bitmap sectors the format writes for a part of this many zones, and the
// zones they take.
uint32_t bitmapSectors(uint32_t zones);
uint32_t bitmapZones(uint32_t zones, uint32_t zoneSize);

// What the maker writes: folders and files, parents first ("/A", "/A/x").
struct MakeEntry {
    std::string path;
    bool folder = false;
    std::string data;
};

// Odd but legal layouts.
struct MakeOptions {
    uint32_t zoneSize = 8192;
    // >0: every extent holds at most this many zones and a free zone is left
    // after it, so files fragment (and need continuation blocks when long).
    uint32_t fragment = 0;
    // Every record of a folder gets a 512-byte sector of its own, so folders
    // of a few dozen names spread over several zones.
    bool sectorPerRecord = false;
    // Part for the inodes of everything below the root, and for data; -1 =
    // the main part.
    int inodePart = -1;
    int dataPart = -1;
    // Sub-partitions the file system takes (-1 all); fewer leaves some for
    // the next mount to add.
    int subs = -1;
    uint8_t time[8] = {0, 5, 4, 18, 1, 1, 0xEA, 0x07};
};

// Formats the partition in the steps of the layout's own format
// and writes the tree into it. 0, or negative with a reason in *error.
int makePfs(const std::string &imagePath, const std::string &partition, const std::vector<MakeEntry> &tree,
            const MakeOptions &opt = {}, std::string *error = nullptr);

// Rewrites the checksum of the 1 KiB block at this byte offset of the image.
bool fixBlockSum(const std::string &imagePath, uint64_t offset);
// Reads / writes bytes of an image in place.
bool readAt(const std::string &imagePath, uint64_t offset, void *buf, size_t n);
bool writeAt(const std::string &imagePath, uint64_t offset, const void *buf, size_t n);
// Copies a sparse image, keeping its holes.
bool copySparse(const std::string &from, const std::string &to);
// A digest of the image's bytes that holes and written zeros give alike.
uint64_t imageDigest(const std::string &imagePath);

// Where a file system keeps its metadata, for random damage: the APA
// headers, superblocks, bitmaps, the journal header, inode zones (inode and
// attribute area), continuation blocks and folder zones.
struct Region {
    enum Sum { None, Block, Journal };  // the checksum that covers it
    uint64_t offset = 0;
    size_t length = 0;
    Sum sum = None;
};
std::vector<Region> metadataRegions(Image &img);
// Writes 1..maxBytes random bytes into the regions, favouring the heads and
// the counts of blocks; about half the time the checksums of the blocks hit
// are made good again, so the damage reaches past the checksum test.
void damageRandomly(const std::string &imagePath, const std::vector<Region> &regions, std::mt19937 &rng,
                    int maxBytes);

// The sample files' content: byte i = (i*7) mod 251.
std::string patternBytes(size_t n, size_t from = 0);
class Sha256 {
public:
    Sha256();
    void add(const void *data, size_t n);
    std::string hex();  // ends the digest

private:
    void block(const uint8_t *p);
    uint32_t h_[8];
    uint8_t buf_[64];
    size_t used_ = 0;
    uint64_t total_ = 0;
};
std::string sha256Hex(const std::string &bytes);

}  // namespace pfsimg
