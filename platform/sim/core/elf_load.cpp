// SifLoadElf: the IOP reads an ELF file from a device into EE memory.
#include <cstring>
#include "core/iop_sim.h"
#include "core/kernel_sim.h"
#include "ee/kernel.h"
#include "ee/loadfile.h"

namespace {

// Places the loadable segments of a 32-bit little-endian ELF executable in EE memory and reports
// its entry point. SifLoadElf fetches the file's bytes, and loadElfImage checks them, copies the
// segments and records the load. Numbers are put together byte by byte, so neither alignment nor
// the host's byte order matters; callers check bounds first.
u32 le32(const std::string &b, size_t at)
{
    return (u32)(uint8_t)b[at] | (u32)(uint8_t)b[at + 1] << 8 | (u32)(uint8_t)b[at + 2] << 16 |
           (u32)(uint8_t)b[at + 3] << 24;
}
u16 le16(const std::string &b, size_t at) { return (u16)((uint8_t)b[at] | (uint8_t)b[at + 1] << 8); }

}  // namespace

int sim::loadElfImage(const std::string &f, const char *path, t_ExecData *data)
{
    // 52 bytes is the full ELF32 header, so the header reads below stay inside f.
    if (f.size() < 52 || le32(f, 0) != 0x464C457Fu || f[4] != 1 || f[5] != 1 || le16(f, 16) != 2) return -3;
    const u32 entry = le32(f, 24), phoff = le32(f, 28);
    const u16 phentsize = le16(f, 42), phnum = le16(f, 44);
    if (phentsize < 32 || (uint64_t)phoff + (uint64_t)phnum * phentsize > f.size()) return -3;
    const uint64_t memEnd = GetMemorySize();
    // Every segment is checked before any byte is written.
    for (int pass = 0; pass < 2; pass++) {
        for (u16 i = 0; i < phnum; i++) {
            size_t h = phoff + (size_t)i * phentsize;
            if (le32(f, h) != 1) continue;
            u32 off = le32(f, h + 4), vaddr = le32(f, h + 8), filesz = le32(f, h + 16), memsz = le32(f, h + 20);
            if (pass == 0) {
                // Sums are 64-bit: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass.
                if (filesz > memsz || (uint64_t)off + filesz > f.size() || (uint64_t)vaddr + memsz > memEnd)
                    return -4;
                continue;
            }
            if (memsz == 0) continue;  // nothing to place, wherever it says
            u8 *dst = static_cast<u8 *>(eeAddr(vaddr));
            std::memcpy(dst, f.data() + off, filesz);
            // Memory beyond the file's bytes is zeroed: filesz 0x100 with memsz 0x180 clears 0x80
            // bytes.
            std::memset(dst + filesz, 0, memsz - filesz);
        }
    }
    if (data) {
        data->epc = entry;
        data->gp = 0;
        data->sp = 0;
        data->dummy = 0;
    }
    sim::noteElfLoaded(entry, path);
    return 0;
}

int SifLoadElf(const char *path, t_ExecData *data)
{
    if (!path) return -1;
    std::string f;
    if (sim::readIopFile(path, f) < 0) return -2;
    return sim::loadElfImage(f, path, data);
}
