// The EE side of the HDL game-information service: one transfer buffer for
// the request and the reply of both calls.
#include "filemanager/hdl_info_client.h"

#include <cstdio>
#include <cstring>

#include "ee/sifrpc.h"

// Sends requests to the HDL module on the IOP and copies its replies back. hdlInfoBindRpc has to
// succeed first, since both calls return -1 until it sets hdlInfoBound. A call builds its request
// in a local struct and copies it into the shared buffer, where the reply then overwrites it, so
// two calls must not overlap.
int hdlInfoBound = 0;

namespace {

SifRpcClientData_t hdlInfoClient;
// The EE data cache has 64-byte lines; the alignment and the size of two lines keep other
// variables off the lines being transferred.
alignas(64) unsigned char hdlInfoBuffer[128];
static_assert(sizeof hdlInfoBuffer >= sizeof(HdlGetInfoReply) && sizeof hdlInfoBuffer >= sizeof(HdlRenameRequest));

constexpr int kNameTooLong = -91;

}  // namespace

int hdlInfoBindRpc(void)
{
    // A bind can succeed while the server is not registered yet, which leaves server null, so the
    // loop waits and asks again. Bound at the first try it returns 4095, at the last 0.
    for (int tries = 4096; tries > 0; tries--) {
        if (SifBindRpc(&hdlInfoClient, HDL_INFO_SERVER_ID, 0) < 0) {
            std::printf("Hdl Info: EE Bind RPC Error.\n");
            return -1;
        }
        if (hdlInfoClient.server) {
            std::printf("Hdl Info: EE Bind RPC Set.\n");
            hdlInfoBound = 1;
            return tries - 1;
        }
        // The empty asm statement keeps the compiler from removing the delay loop.
        for (int i = 0; i < 65536; i++)
            __asm__ volatile("" ::: "memory");
    }
    return -1;
}

int HdlGetGameInfo(const char *partitionName, HdlGameInfo *out)
{
    if (!hdlInfoBound)
        return -1;
    HdlGetInfoRequest request{};
    std::snprintf(request.partitionName, sizeof request.partitionName, "%s", partitionName);
    std::memcpy(hdlInfoBuffer, &request, sizeof request);
    // A call that never reached the module leaves the request in the buffer.
    if (SifCallRpc(&hdlInfoClient, HDL_CALL_GET_GAME_INFO, 0, hdlInfoBuffer, sizeof request, hdlInfoBuffer,
                   sizeof(HdlGetInfoReply), nullptr, nullptr) < 0)
        return -1;
    HdlGetInfoReply reply;
    std::memcpy(&reply, hdlInfoBuffer, sizeof reply);
    *out = reply.info;
    // out has been filled by now whatever result says; the -1 returns above leave it untouched.
    return reply.result;
}

int HdlRenameGame(const char *oldName, const char *newName)
{
    if (!hdlInfoBound)
        return -1;
    HdlRenameRequest request{};
    // A name without its terminator in the request would match nothing.
    if (std::strlen(oldName) >= sizeof request.oldName || std::strlen(newName) >= sizeof request.newName)
        return kNameTooLong;
    std::memcpy(request.oldName, oldName, std::strlen(oldName) + 1);
    std::memcpy(request.newName, newName, std::strlen(newName) + 1);
    std::memcpy(hdlInfoBuffer, &request, sizeof request);
    if (SifCallRpc(&hdlInfoClient, HDL_CALL_RENAME_GAME, 0, hdlInfoBuffer, sizeof request, hdlInfoBuffer,
                   sizeof(HdlRenameReply), nullptr, nullptr) < 0)
        return -1;
    HdlRenameReply reply;
    std::memcpy(&reply, hdlInfoBuffer, sizeof reply);
    return reply.result;
}

void resetHdlInfoClient()
{
    hdlInfoBound = 0;
    hdlInfoClient = SifRpcClientData_t{};
}
