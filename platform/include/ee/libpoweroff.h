// Power-off client: the power button and switching the console off.
#pragma once

typedef void (*poweroff_callback)(void *arg);

// Binds to the power-off handler module. 0 on success, negative when the
// module was not started.
int poweroffInit(void);
// cb runs on the library's own thread when the power button is pressed.
void poweroffSetCallback(poweroff_callback cb, void *arg);
// Switches the console off; does not return.
[[noreturn]] void poweroffShutdown(void);
