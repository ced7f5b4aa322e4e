// EE images that carry a host program: an ELF32 little-endian MIPS
// executable with one loadable segment. The segment starts with a 16-byte
// header and holds the host executable, zlib-packed. e_entry points 8 bytes
// into the segment, so the header sits just below the entry point.
// Shared by the build's wrapper tool and the console's ExecPS2.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace eeimg {

inline constexpr char kMagic[8] = {'V', 'E', 'L', 'H', 'O', 'S', 'T', '1'};
inline constexpr uint32_t kEntryOffset = 8;
inline constexpr uint32_t kHeaderSize = 16;

struct HostHeader {
    char magic[8];
    uint32_t hostSize;    // bytes of the host executable
    uint32_t packedSize;  // bytes of zlib data that follow; 0: stored raw
};
static_assert(sizeof(HostHeader) == kHeaderSize);

inline void put16(std::vector<uint8_t> &v, size_t at, uint16_t x)
{
    v[at] = x & 0xFF;
    v[at + 1] = x >> 8;
}
inline void put32(std::vector<uint8_t> &v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; i++) v[at + i] = (x >> (8 * i)) & 0xFF;
}

// The EE image of a host executable loaded at vaddr, packed at zlib level
// (1 fast to 9 small). Empty on failure.
inline std::vector<uint8_t> wrap(const std::vector<uint8_t> &host, uint32_t vaddr, int level = 9)
{
    uLongf packed = compressBound(host.size());
    std::vector<uint8_t> z(packed);
    if (compress2(z.data(), &packed, host.data(), host.size(), level) != Z_OK) return {};
    z.resize(packed);

    const uint32_t dataOff = 0x60;  // after the ELF and program headers, 16-aligned
    const uint32_t segSize = kHeaderSize + (uint32_t)z.size();
    std::vector<uint8_t> out(dataOff + segSize, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0};
    std::memcpy(out.data(), ident, sizeof ident);
    put16(out, 16, 2);       // e_type: executable
    put16(out, 18, 8);       // e_machine: MIPS
    put32(out, 20, 1);       // e_version
    put32(out, 24, vaddr + kEntryOffset);
    put32(out, 28, 52);      // e_phoff
    put32(out, 32, 0);       // e_shoff
    put32(out, 36, 0);       // e_flags
    put16(out, 40, 52);      // e_ehsize
    put16(out, 42, 32);      // e_phentsize
    put16(out, 44, 1);       // e_phnum
    put16(out, 46, 40);      // e_shentsize
    // program header
    put32(out, 52 + 0, 1);   // PT_LOAD
    put32(out, 52 + 4, dataOff);
    put32(out, 52 + 8, vaddr);
    put32(out, 52 + 12, vaddr);
    put32(out, 52 + 16, segSize);
    put32(out, 52 + 20, segSize);
    put32(out, 52 + 24, 7);  // rwx
    put32(out, 52 + 28, 16);

    HostHeader h;
    std::memcpy(h.magic, kMagic, 8);
    h.hostSize = (uint32_t)host.size();
    h.packedSize = (uint32_t)z.size();
    std::memcpy(out.data() + dataOff, &h, sizeof h);
    std::memcpy(out.data() + dataOff + kHeaderSize, z.data(), z.size());
    return out;
}

// The host executable carried by the image whose entry point is at entry in
// memory mem (size bytes). False when there is none. The program grows only
// as its packed data really unpacks, so a damaged size in the header costs
// no allocation.
inline bool unwrapAt(const uint8_t *mem, size_t size, uint32_t entry, std::vector<uint8_t> &host)
{
    host.clear();
    if (entry < kEntryOffset) return false;
    const size_t headerAt = (size_t)entry - kEntryOffset;
    if (headerAt > size || size - headerAt < kHeaderSize) return false;
    HostHeader h;
    std::memcpy(&h, mem + headerAt, sizeof h);
    if (std::memcmp(h.magic, kMagic, 8) != 0) return false;
    const size_t dataAt = headerAt + kHeaderSize;
    const size_t stored = h.packedSize ? h.packedSize : h.hostSize;
    if (stored > size - dataAt) return false;
    // No program is empty, and zlib packs at most 1032 bytes into one: a
    // size beyond that is a damaged header, never an allocation.
    if (h.hostSize == 0 || (h.packedSize && uint64_t(h.hostSize) > uint64_t(h.packedSize) * 1032 + 64))
        return false;
    if (!h.packedSize) {
        host.assign(mem + dataAt, mem + dataAt + h.hostSize);
        return true;
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef *>(mem + dataAt);
    zs.avail_in = h.packedSize;
    std::vector<uint8_t> chunk(1u << 16);
    int r;
    do {
        zs.next_out = chunk.data();
        zs.avail_out = (uInt)chunk.size();
        r = inflate(&zs, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) break;
        const size_t got = chunk.size() - zs.avail_out;
        if (got > h.hostSize - host.size()) {
            r = Z_DATA_ERROR;  // more than the header claims
            break;
        }
        host.insert(host.end(), chunk.begin(), chunk.begin() + got);
    } while (r == Z_OK);
    inflateEnd(&zs);
    if (r != Z_STREAM_END || host.size() != h.hostSize) {
        host.clear();
        host.shrink_to_fit();
        return false;
    }
    return true;
}

}  // namespace eeimg
