// Small tools on disk images: bytes in place, sparse copies, digests,
// random damage and the sample content.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "pfs_image.h"
#include "pfs_image_apa.h"

namespace pfsimg {

// Works on raw images by path, opening the image anew for each read, write, copy or digest and
// moving bytes at absolute offsets. Copies and digests share eachDataRun, which skips the holes of
// a sparse image. Random damage takes two steps: metadataRegions turns an opened Image into a list
// of places with the checksum that covers each, and damageRandomly picks its targets from that
// list and may mend the sums afterwards.
bool readAt(const std::string &imagePath, uint64_t offset, void *buf, size_t n)
{
    int fd = ::open(imagePath.c_str(), O_RDONLY);
    bool ok = fd >= 0 && preadAll(fd, offset, buf, n);
    if (fd >= 0) ::close(fd);
    return ok;
}

bool writeAt(const std::string &imagePath, uint64_t offset, const void *buf, size_t n)
{
    int fd = ::open(imagePath.c_str(), O_RDWR);
    bool ok = fd >= 0 && pwriteAll(fd, offset, buf, n);
    if (fd >= 0) ::close(fd);
    return ok;
}

bool fixBlockSum(const std::string &imagePath, uint64_t offset)
{
    uint8_t b[1024];
    if (!readAt(imagePath, offset, b, 1024)) return false;
    // blockSum leaves out the first word, so the stale checksum in b does not affect the new one.
    wr32(b, blockSum(b));
    return writeAt(imagePath, offset, b, 4);
}

// Calls f(offset, length) for each data run of the file.
template <class F> static bool eachDataRun(int fd, F f)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    off_t end = st.st_size, pos = 0;
    while (pos < end) {
        // SEEK_DATA fails when only a hole is left after pos, which ends the walk as a success.
        // The seeks move the descriptor's offset, so f has to read by absolute offset.
        off_t data = ::lseek(fd, pos, SEEK_DATA);
        if (data < 0) break;
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) hole = end;
        if (!f(uint64_t(data), uint64_t(hole - data))) return false;
        pos = hole;
    }
    return true;
}

bool copySparse(const std::string &from, const std::string &to)
{
    int in = ::open(from.c_str(), O_RDONLY);
    int out = ::open(to.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    struct stat st;
    // Setting the full length first makes the copy one large hole, so a hole at the end still
    // counts towards its size.
    bool ok = in >= 0 && out >= 0 && ::fstat(in, &st) == 0 && ::ftruncate(out, st.st_size) == 0;
    std::vector<uint8_t> buf(1 << 20);
    ok = ok && eachDataRun(in, [&](uint64_t off, uint64_t len) {
        while (len) {
            size_t k = (size_t)std::min<uint64_t>(len, buf.size());
            if (!preadAll(in, off, buf.data(), k) || !pwriteAll(out, off, buf.data(), k)) return false;
            off += k, len -= k;
        }
        return true;
    });
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return ok;
}

uint64_t imageDigest(const std::string &imagePath)
{
    int fd = ::open(imagePath.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    struct stat st;
    ::fstat(fd, &st);
    uint64_t sum = uint64_t(st.st_size) * 0x9E3779B97F4A7C15ull;
    std::vector<uint8_t> buf(4096);
    eachDataRun(fd, [&](uint64_t off, uint64_t len) {
        // Blocks lie on a fixed 4 KiB grid whatever the run boundaries: a run starting at 5000 is
        // hashed from 4096.
        for (uint64_t b = off / 4096 * 4096; b < off + len; b += 4096) {
            size_t k = (size_t)std::min<uint64_t>(4096, uint64_t(st.st_size) - b);
            // The last block may be short; a word that crosses the end of the file then reads
            // zeros there, not bytes of the block before.
            std::fill(buf.begin(), buf.end(), 0);
            if (!preadAll(fd, b, buf.data(), k)) return false;
            uint64_t h = 1469598103934665603ull;
            bool any = false;
            for (size_t i = 0; i < k; i += 8) {
                uint64_t w;
                std::memcpy(&w, buf.data() + i, 8);
                any |= w != 0;
                h = (h ^ w) * 1099511628211ull;
            }
            if (!any) continue;  // zeros count as a hole
            // The sum does not depend on order, so the block number is mixed in to tell swapped
            // blocks apart.
            h ^= (b / 4096 + 1) * 0xC2B2AE3D27D4EB4Full;
            h ^= h >> 29, h *= 0xBF58476D1CE4E5B9ull, h ^= h >> 32;
            sum += h;
        }
        return true;
    });
    ::close(fd);
    return sum;
}

std::vector<Region> metadataRegions(Image &img)
{
    std::vector<Region> out;
    const std::vector<Part> &parts = img.parts();
    for (const Part &p : parts) out.push_back({uint64_t(p.start) * 512, 1024, Region::Block});
    uint64_t sb = (uint64_t(parts[0].start) + kSuperSector) * 512;
    out.push_back({sb, 1024, Region::None});
    uint32_t per = img.zoneSize() / 512;
    for (uint16_t p = 0; p < parts.size(); p++) {
        // The bitmap starts one zone past the superblock's in the main part and in zone 1 of a
        // sub: 8 KiB zones give 0x2000 / 16 + 1 = 513.
        uint32_t first = p == 0 ? kSuperSector / per + 1 : 1;
        out.push_back({img.zoneOffset(p, first), bitmapSectors(img.zonesOf(p)) * 512u, Region::None});
    }
    out.push_back({img.zoneOffset(0, img.logExtent().zone), 1024, Region::Journal});
    for (const Node &n : img.list()) {
        uint64_t ino = img.zoneOffset(n.inode.part, n.inode.zone);
        out.push_back({ino, 1024, Region::Block});
        out.push_back({ino + 1024, 1024, Region::None});
        for (const Extent &b : n.blocks) out.push_back({img.zoneOffset(b.part, b.zone), 1024, Region::Block});
        if (n.folder())
            for (const Extent &e : n.data)
                out.push_back({img.zoneOffset(e.part, e.zone), size_t(e.count) * img.zoneSize(), Region::None});
    }
    return out;
}

// regions must not be empty and maxBytes must be at least 1, as both serve as divisors. The same
// rng state, regions and limit pick the same bytes again.
void damageRandomly(const std::string &imagePath, const std::vector<Region> &regions, std::mt19937 &rng,
                    int maxBytes)
{
    std::set<size_t> hit;
    for (int i = 0, n = 1 + int(rng() % unsigned(maxBytes)); i < n; i++) {
        size_t r = rng() % regions.size();
        const Region &g = regions[r];
        size_t at;
        switch (rng() % 3) {
        case 0: at = rng() % std::min<size_t>(g.length, 0x40); break;  // magic, links, first entries
        case 1: at = g.length == 1024 ? 0x3B8 + rng() % 0x48 : rng() % g.length; break;  // mode .. counts
        default: at = rng() % g.length;
        }
        uint8_t b = uint8_t(rng());
        writeAt(imagePath, g.offset + at, &b, 1);
        hit.insert(r);
    }
    if (rng() % 2) return;
    for (size_t r : hit) {
        const Region &g = regions[r];
        if (g.sum == Region::Block) {
            // A hit in the block's first four bytes is undone here, because the sum is written
            // over it.
            fixBlockSum(imagePath, g.offset);
        } else if (g.sum == Region::Journal) {
            uint8_t h[1024];
            if (!readAt(imagePath, g.offset, h, 1024)) continue;
            uint32_t sum = 0;
            // The journal header keeps only the low 16 bits of this sum, which starts at offset 8
            // and so leaves out the sum itself at offset 6.
            for (int k = 8; k < 1024; k += 4) sum += rd32(h + k);
            wr16(h + 6, uint16_t(sum));
            writeAt(imagePath, g.offset + 6, h + 6, 2);
        }
    }
}

std::string patternBytes(size_t n, size_t from)
{
    std::string s(n, '\0');
    // Any slice matches the whole pattern at that offset: byte 512 is 512 % 251 = 10, times 7 =
    // 70.
    for (size_t i = 0; i < n; i++) s[i] = char(((from + i) % 251) * 7 % 251);
    return s;
}

}  // namespace pfsimg
