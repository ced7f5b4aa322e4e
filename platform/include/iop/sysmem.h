// IOP system memory: 2 MB shared by every module.
#pragma once

enum { ALLOC_FIRST = 0, ALLOC_LAST = 1, ALLOC_ADDRESS = 2 };

// size bytes of IOP memory, or nullptr when there is not enough.
void *AllocSysMemory(int mode, int size, void *ptr);
// 0, or negative for a block not allocated here.
int FreeSysMemory(void *ptr);
// Bytes still free.
int QueryTotalFreeMemSize(void);
