// The HDL game-information module is not carried yet, so there is no server
// to bind; its callers treat -1 as "no game information".
#include "filemanager/hdl_info_client.h"

int hdlInfoBindRpc(void) { return -1; }
