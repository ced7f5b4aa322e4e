// Client of the HDL game-information service on the IOP.
#pragma once
#include "iop/hdl_info/hdl_info_rpc.h"

// 1 once the client is bound.
extern int hdlInfoBound;

// Binds the service once its module runs: tries left (>= 0) when bound, -1
// when it could not be bound.
int hdlInfoBindRpc(void);
// The game information of an HDL partition: the module's result (0 found),
// or -1 while unbound.
int HdlGetGameInfo(const char *partitionName, HdlGameInfo *out);
// Gives the first game named oldName the name newName: the module's result,
// -1 while unbound, -91 when a name does not fit the request.
int HdlRenameGame(const char *oldName, const char *newName);
// Unbound, as at power-on (tests).
void resetHdlInfoClient();
