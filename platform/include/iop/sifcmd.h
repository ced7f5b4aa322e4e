// IOP side of the SIF remote-call link: a module serves calls from the EE.
#pragma once
#include "ee/sifrpc.h"

// Serves one call: fno the call number, buffer the request (size bytes, in
// the server's receive buffer). Returns the reply to copy back to the EE.
typedef void *(*SifRpcFunc_t)(int fno, void *buffer, int size);

struct SifRpcDataQueue_t;

struct SifRpcServerData_t {
    int sid;
    SifRpcFunc_t func;
    void *buf;        // receive buffer
    int size;         // its size in bytes (requests are cut to it)
    SifRpcFunc_t cfunc;  // cancel function, unused here
    void *cbuf;
    SifRpcDataQueue_t *queue;
    SifRpcServerData_t *link;  // next server on the queue
};

struct SifRpcDataQueue_t {
    int threadId;
    SifRpcServerData_t *first;
    void *pending;  // the console's request slot
};

// Starts the IOP's side of the link.
void sceSifInitRpc(int mode);
// Makes q the request queue of thread threadId (the caller's own).
void sceSifSetRpcQueue(SifRpcDataQueue_t *q, int threadId);
// Registers server sid; calls arrive through q. Receive buffer buf of
// bufSize bytes. Returns sd.
SifRpcServerData_t *sceSifRegisterRpc(SifRpcServerData_t *sd, int sid, SifRpcFunc_t func, void *buf,
                                      int bufSize, SifRpcFunc_t cfunc, void *cbuf, SifRpcDataQueue_t *q);
// Serves the calls of q's servers, one at a time; does not return.
void sceSifRpcLoop(SifRpcDataQueue_t *q);
