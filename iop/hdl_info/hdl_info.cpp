// The HDL game-information module: reads the APA partition headers and the
// game header of every HDL partition straight from the disk through the ATA
// driver, and answers the EE's two calls on a thread of its own.
#include <cstdio>
#include <cstring>

#include "iop/atad.h"
#include "iop/hdl_info/hdl_info_rpc.h"
#include "iop/intrman.h"
#include "iop/sifcmd.h"
#include "iop/sysmem.h"
#include "iop/thbase.h"

namespace {

constexpr uint32_t kHeaderBytes = 1024;  // two sectors
// Counted from the partition's first sector: 0x808 * 512 bytes is 1 MB plus 4 KB.
constexpr uint32_t kGameHeaderSector = 0x808;
constexpr uint16_t kTypeHdl = 0x1337;
constexpr int kMaxRetained = 10000;
// A chain of sound headers that never comes back to sector 0 is cut here.
constexpr int kMaxVisited = 16384;
constexpr int kStoreStep = 16;

// Copying the bytes lets b + at have any alignment; the value is taken in the CPU's own byte
// order.
uint32_t u32At(const uint8_t *b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b + at, 4);
    return v;
}
uint16_t u16At(const uint8_t *b, size_t at)
{
    uint16_t v;
    std::memcpy(&v, b + at, 2);
    return v;
}

// Interrupts stay off during the call so that nothing else can enter the allocator halfway. Null
// when there is no memory.
void *allocate(int size)
{
    int state;
    CpuSuspendIntr(&state);
    void *p = AllocSysMemory(ALLOC_FIRST, size, nullptr);
    CpuResumeIntr(state);
    return p;
}
// Null is accepted, so callers can release games or retained before anything was allocated.
void release(void *p)
{
    if (!p)
        return;
    int state;
    CpuSuspendIntr(&state);
    FreeSysMemory(p);
    CpuResumeIntr(state);
}

struct Disk {
    int unit;
    uint32_t totalSectors;
};

// start is kept beside the reply data because a rename needs it to find the game header again.
struct GameEntry {
    HdlGameInfo info;
    uint32_t start;
    uint32_t sizeKB;
};

// The last call's disk and game list, replaced by the next call.
bool diskOpen = false;
Disk disk;
GameEntry *games = nullptr;
int gameCount = 0;

// Headers kept by a walk, in disk order.
uint8_t *retained = nullptr;
// retained has space for retainedRoom headers, of which the first retainedCount are filled.
int retainedCount = 0;
int retainedRoom = 0;

void dropRetained()
{
    release(retained);
    retained = nullptr;
    retainedCount = retainedRoom = 0;
}

// Drops the previous game list before looking at the path, so a failed open leaves no old entries
// behind. Only "hdd", one digit and a colon pass: "hdd0:" gives unit 0.
int openDisk(const char *path)
{
    diskOpen = false;
    release(games);
    games = nullptr;
    gameCount = 0;
    if (std::strlen(path) != 5 || std::strncmp(path, "hdd", 3) != 0 || path[3] < '0' || path[3] > '9' ||
        path[4] != ':')
        return HDL_ERR_DISK;
    int unit = path[3] - '0';
    ata_devinfo_t *info = ata_get_devinfo(unit);
    if (!info || !info->exists)
        return HDL_ERR_DISK;
    disk.unit = unit;
    disk.totalSectors = info->total_sectors;
    diskOpen = true;
    return 0;
}

int readSectors(uint32_t lba, uint32_t count, void *buf)
{
    return ata_device_sector_io(disk.unit, buf, lba, count, ATA_DIR_READ);
}

// The first word must equal the sum of the other 255, modulo 2^32. The extent is added in 64 bits
// because a damaged length could wrap: 0x10 + 0xFFFFFFF8 would be 8 in 32 bits and pass. Needs
// disk.totalSectors, so openDisk has to succeed first.
bool soundHeader(const uint8_t *h)
{
    uint32_t sum = 0;
    for (uint32_t i = 4; i < kHeaderBytes; i += 4)
        sum += u32At(h, i);
    uint32_t start = u32At(h, 0x40), length = u32At(h, 0x44);
    return sum == u32At(h, 0) && std::memcmp(h + 4, "APA\0", 4) == 0 && start < disk.totalSectors &&
           (uint64_t)start + length < disk.totalSectors;
}

// The HDL main partitions' headers into retained. 0, -2 out of memory, or
// 20000 plus the headers retained when the table is damaged.
int walkTable()
{
    dropRetained();
    uint8_t *h = static_cast<uint8_t *>(allocate(kHeaderBytes));
    if (!h)
        return HDL_ERR_NO_MEMORY;
    int result = 0;
    uint32_t sector = 0;
    int visited = 0;
    do {
        // A failed read counts as a damaged table too: with three headers retained so far the
        // result is 20003.
        if (++visited > kMaxVisited || readSectors(sector, 2, h) < 0 || !soundHeader(h)) {
            result = HDL_ERR_TABLE_BASE + retainedCount;
            break;
        }
        // A non-zero word at 0x4A marks a sub-partition. It is skipped here because the main
        // header lists its size, which buildGameList adds.
        if (u16At(h, 0x4A) == 0 && u16At(h, 0x48) == kTypeHdl) {
            if (retainedCount >= kMaxRetained) {
                result = HDL_ERR_TABLE_BASE + retainedCount;
                break;
            }
            // A block cannot be extended in place, so the headers move to a larger one. Both exist
            // during the copy: growing from 16 to 32 headers takes 48 KB for a moment.
            if (retainedCount == retainedRoom) {
                int room = retainedRoom + kStoreStep;
                uint8_t *grown = static_cast<uint8_t *>(allocate(room * (int)kHeaderBytes));
                if (!grown) {
                    result = HDL_ERR_NO_MEMORY;
                    break;
                }
                if (retainedCount)
                    std::memcpy(grown, retained, (size_t)retainedCount * kHeaderBytes);
                release(retained);
                retained = grown;
                retainedRoom = room;
            }
            std::memcpy(retained + (size_t)retainedCount * kHeaderBytes, h, kHeaderBytes);
            retainedCount++;
        }
        // Link to the next header. The chain is a ring that began at sector 0, so coming back to 0
        // ends it.
        sector = u32At(h, 0x08);
    } while (sector != 0);
    release(h);
    if (result != 0) {
        // result already contains the count, so dropRetained may zero retainedCount.
        int kept = result;
        dropRetained();
        return kept;
    }
    return 0;
}

// Copies a text field of at most max characters, terminated.
void copyText(char *out, const uint8_t *in, size_t max)
{
    // out needs max + 1 bytes, as partitionName has 33 for a max of 32. The source may fill its
    // field without a terminator.
    size_t n = strnlen(reinterpret_cast<const char *>(in), max);
    std::memcpy(out, in, n);
    out[n] = '\0';
}

// The walk, then one entry per retained header.
int buildGameList()
{
    int r = walkTable();
    if (r != 0)
        return r;
    // The old list goes only after the walk has succeeded. gameCount then counts finished entries,
    // so an unreadable game header ends the list just before it.
    release(games);
    gameCount = 0;
    games = retainedCount ? static_cast<GameEntry *>(allocate(retainedCount * (int)sizeof(GameEntry))) : nullptr;
    if (retainedCount && !games) {
        dropRetained();
        return HDL_ERR_NO_MEMORY;
    }
    uint8_t *g = static_cast<uint8_t *>(allocate(kHeaderBytes));
    if (!g) {
        dropRetained();
        return HDL_ERR_NO_MEMORY;
    }
    for (int i = 0; i < retainedCount && r == 0; i++) {
        const uint8_t *h = retained + (size_t)i * kHeaderBytes;
        uint32_t start = u32At(h, 0x40);
        r = readSectors(start + kGameHeaderSector, 2, g);
        if (r < 0)
            break;
        GameEntry &e = games[gameCount];
        std::memset(&e, 0, sizeof e);
        copyText(e.info.partitionName, h + 0x10, 32);
        copyText(e.info.gameName, g + 8, sizeof e.info.gameName - 1);
        copyText(e.info.startup, g + 0xAC, sizeof e.info.startup - 1);
        e.info.compatFlags = g[0xA8];
        e.info.media = g[0xEC] == 0x14 ? 1 : 0;
        e.start = start;
        uint64_t sectors = u32At(h, 0x44);
        uint32_t subs = u32At(h, 0x4C);
        // Each sub-partition takes eight bytes from 0x200, with its length in the second word. The
        // limit of 64 keeps the reads inside the header: the last one is at 0x3FC.
        for (uint32_t s = 0; s < subs && s < 64; s++)
            sectors += u32At(h, 0x200 + 8 * s + 4);
        // Two 512-byte sectors make a KB: a main part and one sub-partition of 0x40000 sectors
        // each give 262144.
        e.sizeKB = (uint32_t)(sectors / 2);
        gameCount++;
    }
    release(g);
    dropRetained();
    return r;
}

// Reads the whole table again on every call, so the answer reflects the disk as it is now. out is
// written only on success.
int getGameInfo(const char *partition, HdlGameInfo *out)
{
    int r = openDisk("hdd0:");
    if (r == 0)
        r = buildGameList();
    if (r != 0)
        return r;
    for (int i = 0; i < gameCount; i++) {
        if (std::strcmp(games[i].info.partitionName, partition) == 0) {
            *out = games[i].info;
            return 0;
        }
    }
    return HDL_ERR_NOT_FOUND;
}

// Looks the game up by its title and changes the first one that matches, so of two equal titles
// only the earlier on the disk is renamed.
int renameGame(const char *oldName, const char *newName)
{
    int r = openDisk("hdd0:");
    if (r == 0)
        r = buildGameList();
    if (r != 0)
        return r;
    int found = -1;
    for (int i = 0; i < gameCount && found < 0; i++)
        if (std::strcmp(games[i].info.gameName, oldName) == 0)
            found = i;
    if (found < 0)
        return HDL_ERR_NOT_FOUND;
    std::printf("Renaming Game %s To %s.\n", oldName, newName);
    char partition[33];
    // Copied out because the next buildGameList releases games; the partition name then finds the
    // entry in the new list.
    std::memcpy(partition, games[found].info.partitionName, sizeof partition);
    std::snprintf(games[found].info.gameName, sizeof games[found].info.gameName, "%s", newName);

    if ((r = buildGameList()) != 0)
        return r;
    for (int i = 0; i < gameCount; i++) {
        if (std::strcmp(games[i].info.partitionName, partition) != 0)
            continue;
        uint8_t *g = static_cast<uint8_t *>(allocate(kHeaderBytes));
        if (!g)
            return HDL_ERR_NO_MEMORY;
        uint32_t lba = games[i].start + kGameHeaderSector;
        // The sectors are read first because the write puts back all 1024 bytes, and the fields
        // around the name must survive.
        r = readSectors(lba, 2, g);
        if (r >= 0) {
            // The whole field is cleared so that no tail of a longer old name remains; copying at
            // most 127 bytes keeps a terminator.
            std::memset(g + 8, 0, 128);
            std::memcpy(g + 8, newName, strnlen(newName, 127));
            r = ata_device_sector_io(disk.unit, g, lba, 2, ATA_DIR_WRITE);
        }
        release(g);
        return r;
    }
    return HDL_ERR_NOT_FOUND;
}

// The reply is written over the request in the same buffer, so each request is copied out first. A
// short request leaves zeros in the rest, a negative size counts as 0 and a longer one is cut. An
// unknown call number returns the buffer unchanged.
void *serve(int fno, void *buffer, int size)
{
    uint8_t *b = static_cast<uint8_t *>(buffer);
    if (fno == HDL_CALL_GET_GAME_INFO) {
        HdlGetInfoRequest request{};
        std::memcpy(&request, b, size < (int)sizeof request ? (size > 0 ? size : 0) : sizeof request);
        request.partitionName[32] = '\0';
        HdlGetInfoReply reply{};
        reply.result = getGameInfo(request.partitionName, &reply.info);
        std::memcpy(b, &reply, sizeof reply);
    } else if (fno == HDL_CALL_RENAME_GAME) {
        HdlRenameRequest request{};
        std::memcpy(&request, b, size < (int)sizeof request ? (size > 0 ? size : 0) : sizeof request);
        request.oldName[63] = request.newName[63] = '\0';
        HdlRenameReply reply{renameGame(request.oldName, request.newName)};
        std::memcpy(b, &reply, sizeof reply);
    }
    return buffer;
}

// The RPC layer keeps the addresses of these two records, so they must last as long as the
// service.
SifRpcDataQueue_t queue;
SifRpcServerData_t server;

// The queue is bound to the calling thread's id, so the thread that registers the server must also
// run the loop. The loop handles one call at a time, and those calls can share disk, games and
// retained without a lock.
void serverThread(void *)
{
    void *receive = allocate(HDL_INFO_RECEIVE_SIZE);
    if (!receive)
        return;
    sceSifInitRpc(0);
    sceSifSetRpcQueue(&queue, GetThreadId());
    sceSifRegisterRpc(&server, HDL_INFO_SERVER_ID, serve, receive, HDL_INFO_RECEIVE_SIZE, nullptr, nullptr, &queue);
    sceSifRpcLoop(&queue);
}

// Runs on the importing module's thread, not on the server thread. request must point to a full
// 128-byte HdlRenameRequest; it is copied, so the caller's names stay unchanged.
int renameExport(void *request)
{
    HdlRenameRequest r;
    std::memcpy(&r, request, sizeof r);
    r.oldName[63] = r.newName[63] = '\0';
    return renameGame(r.oldName, r.newName);
}

}  // namespace

// The export library "hdl_srv" 1.1; entry 4 renames a game from a call-5
// request. Nothing imports it.
extern "C" {
struct HdlSrvExports {
    char name[8];
    unsigned short version;
    void *entries[5];
};
HdlSrvExports hdl_srv = {"hdl_srv", 0x0101, {nullptr, nullptr, nullptr, nullptr, (void *)renameExport}};
}

// The service gets its own thread because sceSifRpcLoop does not return, while this function must
// for the module load to finish.
extern "C" int _start(int, char **)
{
    std::printf("Hdl Info: PS2 HDLoader Information Module v 0.1\n");
    std::printf("Hdl Info: game information of the disk's HDL partitions.\n");
    std::printf("Hdl Info: IOP RPC Initialization.\n");
    iop_thread_t t{TH_C, 0, serverThread, 2048, 40};
    int id = CreateThread(&t);
    if (id <= 0)
        return 1;  // not resident
    StartThread(id, nullptr);
    return 0;
}
