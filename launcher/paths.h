// Bounded copy, join and formatting of paths into fixed buffers. Each cuts
// what does not fit (always NUL-terminated) and tells whether all of it fit.
#pragma once
#include <cstddef>

// dst := src; dst and src may be the same buffer.
bool copyPath(char *dst, size_t cap, const char *src);
// dst := a followed by b; dst may be a, b must not overlap dst.
bool joinPath(char *dst, size_t cap, const char *a, const char *b);
// dst := the printf formatting of fmt.
bool formatPath(char *dst, size_t cap, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

template <size_t N>
bool copyPath(char (&dst)[N], const char *src)
{
    return copyPath(dst, N, src);
}
template <size_t N>
bool joinPath(char (&dst)[N], const char *a, const char *b)
{
    return joinPath(dst, N, a, b);
}
