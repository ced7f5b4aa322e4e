// The HDL game-information service between the EE client and the IOP
// module: server id, call numbers and the request and reply layouts.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int { HDL_INFO_SERVER_ID = 0x0D0D0D0D };
enum HdlInfoCall : int { HDL_CALL_GET_GAME_INFO = 4, HDL_CALL_RENAME_GAME = 5 };

// Results of both calls besides 0 and a failed disk request's own.
enum : int {
    HDL_ERR_DISK = -1,        // the disk cannot be opened, or a short read
    HDL_ERR_NO_MEMORY = -2,
    HDL_ERR_NOT_FOUND = -3,
    HDL_ERR_TABLE_BASE = 20000,  // + the HDL partitions found before the walk failed
};

struct HdlGameInfo {
    char partitionName[33];
    char gameName[65];
    char startup[13];
    uint8_t compatFlags;
    uint32_t media;  // 1 DVD, 0 CD
};
static_assert(sizeof(HdlGameInfo) == 116 && offsetof(HdlGameInfo, gameName) == 33 &&
              offsetof(HdlGameInfo, startup) == 98 && offsetof(HdlGameInfo, compatFlags) == 111 &&
              offsetof(HdlGameInfo, media) == 112);

// Call 4: 33 bytes sent, 120 received.
struct HdlGetInfoRequest {
    char partitionName[33];
};
struct HdlGetInfoReply {
    int32_t result;
    HdlGameInfo info;
};
static_assert(sizeof(HdlGetInfoRequest) == 33 && sizeof(HdlGetInfoReply) == 120 &&
              offsetof(HdlGetInfoReply, info) == 4);

// Call 5: 128 bytes sent, 4 received. Each name NUL-terminated in its half.
struct HdlRenameRequest {
    char oldName[64];
    char newName[64];
};
struct HdlRenameReply {
    int32_t result;
};
static_assert(sizeof(HdlRenameRequest) == 128 && offsetof(HdlRenameRequest, newName) == 64 &&
              sizeof(HdlRenameReply) == 4);

// The module's receive buffer.
enum : int { HDL_INFO_RECEIVE_SIZE = 4096 };
