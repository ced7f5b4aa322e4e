// Declarations of names other units of the system define, used here until
// their headers land.
#pragma once

// HDL information client.
int hdlInfoBindRpc(void);
