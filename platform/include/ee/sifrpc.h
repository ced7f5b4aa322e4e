// SIF remote-call link between EE and IOP.
#pragma once
#include "ee/types.h"

struct SifRpcServerData_t;
struct SifRpcClientData_t {
    u32 command;
    void *buf;
    void *cbuf;
    // Non-null once bound to a server.
    SifRpcServerData_t *server;
    int serverId;
};

// Starts the link; safe to call more than once.
void SifInitRpc(int mode);
// Closes the link.
void SifExitRpc(void);

enum { SIF_RPC_M_NOWAIT = 1, SIF_RPC_M_NOWBDC = 2 };

// Binds a client to server sid. 0 on a sent request (client->server is set
// when the server exists), negative on failure.
int SifBindRpc(SifRpcClientData_t *client, int sid, int mode);
// Calls function fno of the bound server; blocks until it replies. 0 or
// negative.
int SifCallRpc(SifRpcClientData_t *client, int fno, int mode, void *send, int ssize,
               void *receive, int rsize, void (*endFunc)(void *), void *endParam);
