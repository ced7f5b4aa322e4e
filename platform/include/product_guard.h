// Force-included into product code: the system reaches the host only through
// the console's devices, so host file, process and environment calls are
// poisoned here. Standard headers that mention them are included first.
#pragma once
#ifdef __cplusplus
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#else
#include <stdio.h>
#include <stdlib.h>
#endif
#pragma GCC poison fopen freopen tmpfile popen system getenv opendir readdir exit _exit
