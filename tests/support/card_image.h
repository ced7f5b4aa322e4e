// Memory-card images from the public layout, for tests: a reader and a maker
// of our own (no code shared with the card module) and the page ECC as the
// layout describes it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace card {

constexpr uint32_t kPage = 512;
constexpr uint32_t kPagesStd = 16384;
constexpr size_t kPlainSize = 8388608;
constexpr size_t kEccSize = 8650752;

inline uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline void wr32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
inline void wr16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

inline int parityOf(unsigned v) { return __builtin_popcount(v) & 1; }

// The three stored bytes of one 128-byte chunk: line parities over the byte
// index of every byte of odd parity, column parities over the bits.
inline void eccChunk(const uint8_t *chunk, uint8_t out[3])
{
    uint8_t cp = 0, lp0 = 0, lp1 = 0;
    for (int i = 0; i < 128; i++) {
        uint8_t b = chunk[i];
        if (parityOf(b)) {
            lp0 ^= uint8_t(~i & 0x7F);
            lp1 ^= uint8_t(i);
        }
        cp ^= uint8_t(parityOf(b & 0x55) | parityOf(b & 0x33) << 1 | parityOf(b & 0x0F) << 2 | parityOf(b & 0xAA) << 4 |
                      parityOf(b & 0xCC) << 5 | parityOf(b & 0xF0) << 6);
    }
    out[0] = cp ^ 0x77;
    out[1] = lp0 ^ 0x7F;
    out[2] = lp1 ^ 0x7F;
}

struct Entry {
    uint16_t mode = 0;
    uint32_t length = 0;
    uint32_t cluster = 0;
    uint8_t ctime[8] = {};
    uint8_t mtime[8] = {};
    uint32_t attr = 0;
    std::string name;
    bool exists() const { return mode & 0x8000; }
    bool folder() const { return mode & 0x20; }
};

// Reads an image of either form straight from its bytes.
struct Reader {
    std::vector<uint8_t> b;
    bool ecc = false;
    explicit Reader(const std::string &bytes) : b(bytes.begin(), bytes.end()) { ecc = b.size() == kEccSize; }
    size_t stride() const { return ecc ? kPage + 16 : kPage; }
    const uint8_t *page(uint32_t p) const { return b.data() + p * stride(); }
    uint32_t sb(size_t off) const { return rd32(b.data() + off); }
    uint32_t allocOffset() const { return sb(0x34); }
    uint8_t clusterByte(uint32_t c, uint32_t off) const { return page(c * 2 + off / kPage)[off % kPage]; }
    uint32_t cluster32(uint32_t c, uint32_t index) const
    {
        uint32_t off = index * 4;
        return rd32(page(c * 2 + off / kPage) + off % kPage);
    }
    uint32_t fat(uint32_t n) const
    {
        uint32_t ifc = sb(0x50 + 4 * (n / 65536));
        uint32_t fatCluster = cluster32(ifc, (n / 256) % 256);
        return cluster32(fatCluster, n % 256);
    }
    // Relative clusters of a chain; empty and a failure when it is broken.
    std::vector<uint32_t> chain(uint32_t first) const
    {
        std::vector<uint32_t> out;
        if (first == 0xFFFFFFFF) return out;
        uint32_t c = first;
        while (out.size() < 9000) {
            out.push_back(c);
            uint32_t v = fat(c);
            if (v == 0xFFFFFFFF) return out;
            EXPECT_TRUE(v & 0x80000000) << "cluster " << c << " links through a free entry";
            if (!(v & 0x80000000)) return {};
            c = v & 0x7FFFFFFF;
        }
        ADD_FAILURE() << "chain from " << first << " does not end";
        return {};
    }
    Entry entryAt(uint32_t p) const
    {
        const uint8_t *e = page(p);
        Entry r;
        r.mode = uint16_t(e[0] | e[1] << 8);
        r.length = rd32(e + 4);
        std::memcpy(r.ctime, e + 8, 8);
        r.cluster = rd32(e + 0x10);
        std::memcpy(r.mtime, e + 0x18, 8);
        r.attr = rd32(e + 0x20);
        r.name.assign(reinterpret_cast<const char *>(e + 0x40), strnlen(reinterpret_cast<const char *>(e + 0x40), 32));
        return r;
    }
    Entry root() const { return entryAt(allocOffset() * 2); }
    // Every entry of a folder, removed ones included.
    std::vector<Entry> folder(const Entry &dir, uint32_t count) const
    {
        std::vector<Entry> out;
        std::vector<uint32_t> cl = chain(dir.cluster);
        for (uint32_t i = 0; i < count && i / 2 < cl.size(); i++)
            out.push_back(entryAt((allocOffset() + cl[i / 2]) * 2 + i % 2));
        return out;
    }
    std::vector<Entry> folder(const Entry &dir) const { return folder(dir, dir.length); }
    std::vector<Entry> rootFolder() const
    {
        Entry r = root();
        return folder(r, r.length);
    }
    // The existing entry of a path ("A/B"); mode 0 when not found.
    Entry find(const std::string &path) const
    {
        std::vector<Entry> cur = rootFolder();
        Entry found;
        size_t at = 0;
        while (at <= path.size()) {
            size_t slash = path.find('/', at);
            std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            found = Entry{};
            for (const Entry &e : cur)
                if (e.exists() && e.name == part) found = e;
            if (!found.mode || slash == std::string::npos) return found;
            cur = folder(found);
            at = slash + 1;
        }
        return found;
    }
    std::string data(const Entry &file) const
    {
        std::string out;
        for (uint32_t c : chain(file.cluster))
            for (uint32_t i = 0; i < 1024 && out.size() < file.length; i++) out += char(clusterByte(allocOffset() + c, i));
        return out;
    }
    // Pages whose spare area does not hold their ECC.
    int badEccPages() const
    {
        int bad = 0;
        for (uint32_t p = 0; p < b.size() / stride(); p++) {
            const uint8_t *pg = page(p);
            for (int q = 0; q < 4; q++) {
                uint8_t e[3];
                eccChunk(pg + 128 * q, e);
                if (std::memcmp(e, pg + kPage + 3 * q, 3) != 0) {
                    bad++;
                    break;
                }
            }
        }
        return bad;
    }
};

// An 8 MB card made byte by byte: superblock, indirect FAT at 8, FAT at
// 9-40, root folder at cluster 41, every other byte 0xFF.
struct Maker {
    std::vector<uint8_t> b = std::vector<uint8_t>(kPlainSize, 0xFF);
    static constexpr uint32_t kAlloc = 41;
    Maker()
    {
        uint8_t *s = b.data();
        std::memset(s, 0, kPage);
        std::memcpy(s, "Sony PS2 Memory Card Format 1.2.0.0", 35);
        wr16(s + 0x28, 512);
        wr16(s + 0x2A, 2);
        wr16(s + 0x2C, 16);
        wr32(s + 0x30, 8192);
        wr32(s + 0x34, kAlloc);
        wr32(s + 0x38, 8135);
        wr32(s + 0x40, 1023);
        wr32(s + 0x44, 1022);
        wr32(s + 0x50, 8);
        s[0x150] = 2;
        s[0x151] = 0x2B;
        for (uint32_t i = 0; i < 32; i++) wr32(cl(8) + 4 * i, 9 + i);
        for (uint32_t n = 0; n < 8192; n++) setFat(n, n < 8135 ? 0x7FFFFFFF : 0xFFFFFFFF);
    }
    uint8_t *cl(uint32_t abs) { return b.data() + abs * 1024; }
    void setFat(uint32_t n, uint32_t v) { wr32(cl(9 + n / 256) + 4 * (n % 256), v); }
    // Links the relative clusters into one chain.
    void chain(const std::vector<uint32_t> &cs)
    {
        for (size_t i = 0; i < cs.size(); i++) setFat(cs[i], i + 1 < cs.size() ? 0x80000000 | cs[i + 1] : 0xFFFFFFFF);
    }
    // Entry slot `index` of a folder whose chain is cs.
    uint8_t *slot(const std::vector<uint32_t> &cs, uint32_t index) { return cl(kAlloc + cs[index / 2]) + 512 * (index % 2); }
    void entry(uint8_t *e, uint16_t mode, uint32_t length, uint32_t cluster, const char *name, uint8_t stampSecond = 1)
    {
        std::memset(e, 0, 512);
        wr16(e, mode);
        wr32(e + 4, length);
        const uint8_t t[8] = {0, stampSecond, 2, 3, 4, 5, 0xE3, 0x07};  // 2019-05-04 03:02:ss
        std::memcpy(e + 8, t, 8);
        wr32(e + 0x10, cluster);
        std::memcpy(e + 0x18, t, 8);
        e[0x18 + 1] = uint8_t(stampSecond + 1);
        std::memcpy(e + 0x40, name, std::strlen(name));
    }
    // File bytes laid over the chain cs.
    void fill(const std::vector<uint32_t> &cs, const std::string &data)
    {
        for (size_t i = 0; i < data.size(); i++) cl(kAlloc + cs[i / 1024])[i % 1024] = uint8_t(data[i]);
    }
    std::string bytes() const { return std::string(b.begin(), b.end()); }
    // The same card with a spare area after every page: its ECC, then four
    // bytes of the erase value.
    std::string withSpare(uint8_t erase) const
    {
        std::string out;
        out.reserve(kEccSize);
        for (uint32_t p = 0; p < kPagesStd; p++) {
            const uint8_t *pg = b.data() + p * kPage;
            out.append(reinterpret_cast<const char *>(pg), kPage);
            uint8_t spare[16];
            for (int q = 0; q < 4; q++) eccChunk(pg + 128 * q, spare + 3 * q);
            std::memset(spare + 12, erase, 4);
            out.append(reinterpret_cast<const char *>(spare), 16);
        }
        return out;
    }
};

}  // namespace card

// A string of n bytes that differ from one position to the next.
inline std::string pattern(size_t n, unsigned seed = 1)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        s[i] = char(x >> 16);
    }
    return s;
}
