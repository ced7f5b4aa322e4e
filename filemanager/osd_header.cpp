// Injection of the system menu's header into a partition's first 2 MB,
// read and written back sector by sector through the HDD driver.
#include "filemanager/osd_header.h"

#include <cstdio>
#include <cstring>

#include "ee/fileXio_rpc.h"
#include "ee/stream.h"

alignas(64) unsigned char osdHeaderArea[OSD_AREA_SECTORS * 512];
uint32_t osdPartitionStart = 0xFFFFFFFF;

namespace {

struct alignas(64) SectorRequest {
    uint32_t sector;
    uint32_t count;
    unsigned char data[512];
};
static_assert(offsetof(SectorRequest, data) == 8);
SectorRequest osdHeaderRequest;

struct Slot {
    uint32_t data;   // offset from the header start
    uint32_t entry;  // table entry
};
constexpr Slot kSlots[4] = {{0x200, 0x10}, {0x400, 0x18}, {0x800, 0x20}, {0x110000, 0x30}};
constexpr uint32_t kAreaBytes = OSD_AREA_SECTORS * 512;

void putU32(uint32_t at, uint32_t v) { std::memcpy(osdHeaderArea + OSD_HEADER_OFFSET + at, &v, 4); }

}  // namespace

uint32_t hdrSlotRoom(int slot)
{
    if (slot < 0 || slot > 3)
        return 0;
    uint32_t end = slot == 3 ? kAreaBytes - OSD_HEADER_OFFSET : kSlots[slot + 1].data;
    return end - kSlots[slot].data;
}

int hdrGetPartitionStart(const char *partitionPath)
{
    iox_stat_t st;
    int r = fileXioGetStat(partitionPath, &st);
    if (r >= 0)
        osdPartitionStart = st.private_5;
    return r;
}

int hdrReadArea()
{
    int r = 0;
    for (uint32_t i = 0; i < OSD_AREA_SECTORS; i++) {
        osdHeaderRequest.sector = osdPartitionStart + i;
        osdHeaderRequest.count = 1;
        r = fileXioDevctl("hdd0:", 0x6836, &osdHeaderRequest, 8, osdHeaderArea + 512 * i, 512);
        if (r < 0)
            return r;
    }
    return r;
}

int hdrWriteArea()
{
    int r = 0;
    for (uint32_t i = 0; i < OSD_AREA_SECTORS; i++) {
        osdHeaderRequest.sector = osdPartitionStart + i;
        osdHeaderRequest.count = 1;
        std::memcpy(osdHeaderRequest.data, osdHeaderArea + 512 * i, 512);
        r = fileXioDevctl("hdd0:", 0x6837, &osdHeaderRequest, sizeof osdHeaderRequest, nullptr, 0);
        if (r < 0)
            return r;
    }
    return r;
}

int hdrLoadFile(const char *path, int slot)
{
    if (slot < 0 || slot > 3)
        return -22;
    iox_stat_t st;
    int r = fileXioGetStat(path, &st);
    if (r < 0)
        return r;
    // Past its room a file would overwrite the next one, or leave the area.
    if (st.hisize != 0 || st.size > hdrSlotRoom(slot))
        return OSD_FILE_TOO_LARGE;
    FILE *f = ps2Fopen(path, "rb");
    if (!f)
        return -5;
    const Slot &s = kSlots[slot];
    size_t got = std::fread(osdHeaderArea + OSD_HEADER_OFFSET + s.data, 1, st.size, f);
    if (got < st.size) {
        std::fclose(f);
        return -5;
    }
    putU32(s.entry, s.data);
    putU32(s.entry + 4, st.size);
    if (slot == 2) {
        putU32(0x28, s.data);
        putU32(0x2C, st.size);
    }
    std::fclose(f);
    return r;
}

int injectOsdHeader(const char *systemCnf, const char *iconSys, const char *listIco, const char *bootKelf,
                    const char *hddPath)
{
    if (fileXioDevctl("hdd0:", 0x4807, nullptr, 0, nullptr, 0) != 0)
        return -5;
    int r = hdrGetPartitionStart(hddPath);
    if (r < 0)
        return r;
    iox_stat_t part;
    bool hdl = fileXioGetStat(hddPath, &part) >= 0 && part.mode == 0x1337;

    // Every present file is checked against its room before anything is
    // read, so a refusal leaves the disk as it was.
    const char *files[4] = {systemCnf, iconSys, listIco, bootKelf};
    bool present[4];
    int presentCount = 0;
    for (int slot = 0; slot < 4; slot++) {
        iox_stat_t st;
        present[slot] = fileXioGetStat(files[slot], &st) >= 0;
        if (!present[slot])
            continue;
        presentCount++;
        uint64_t size = ((uint64_t)st.hisize << 32) | st.size;
        if (size > hdrSlotRoom(slot))
            return OSD_FILE_TOO_LARGE;
        // On a game partition the list icon must stop short of the game header.
        if (hdl && OSD_HEADER_OFFSET + kSlots[slot].data < HDL_GAME_HEADER_OFFSET &&
            OSD_HEADER_OFFSET + kSlots[slot].data + size > HDL_GAME_HEADER_OFFSET)
            return OSD_FILE_TOO_LARGE;
    }
    if (presentCount == 0)
        return -2;

    if ((r = hdrReadArea()) < 0)
        return r;
    std::memcpy(osdHeaderArea + OSD_HEADER_OFFSET, "PS2ICON3D", 9);
    for (int slot = 0; slot < 4; slot++) {
        if (!present[slot])
            continue;
        int loaded = hdrLoadFile(files[slot], slot);
        if (loaded < 0)
            return loaded == -2 ? -5 : loaded;  // gone since the check, or unreadable
    }
    return hdrWriteArea();
}
