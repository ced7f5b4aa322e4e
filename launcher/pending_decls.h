// Declarations of names other units of the system define, used here until
// their headers land.
#pragma once

// Message line (drawing layer).
void showMessage(const char *text);
// HDL information client.
int hdlInfoBindRpc(void);
