/*
 * Bounded copying, joining and printf-style formatting into buffers of cap bytes; joining is two
 * copies, so truncation is detected in one place.
 */
#include "launcher/paths.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Length of s, but no more than cap - 1.
size_t boundedLength(const char *s, size_t cap)
{
    const void *end = std::memchr(s, 0, cap - 1);
    return end ? size_t(static_cast<const char *>(end) - s) : cap - 1;
}

}  // namespace

bool copyPath(char *dst, size_t cap, const char *src)
{
    if (cap == 0)
        return src[0] == '\0';
    size_t n = boundedLength(src, cap);
    // memmove allows dst == src; the cut test must read src[n] before the NUL lands there.
    std::memmove(dst, src, n);
    bool whole = src[n] == '\0';
    dst[n] = '\0';
    return whole;
}

bool joinPath(char *dst, size_t cap, const char *a, const char *b)
{
    if (cap == 0)
        return a[0] == '\0' && b[0] == '\0';
    bool whole = copyPath(dst, cap, a);
    size_t used = std::strlen(dst);
    // After a cut, used is cap - 1 and nothing but an empty b fits.
    return copyPath(dst + used, cap - used, b) && whole;
}

bool formatPath(char *dst, size_t cap, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(dst, cap, fmt, ap);
    va_end(ap);
    return n >= 0 && size_t(n) < cap;
}
