// Client of the HDL game-information service on the IOP.
#pragma once

// Binds the service once its module runs: tries left (>= 0) when bound, -1
// when it could not be bound.
int hdlInfoBindRpc(void);
