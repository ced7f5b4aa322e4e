// Printable ASCII to full-width Shift-JIS (JIS X 0208 row 1 and row 3).
#include "ee/sjis.h"

namespace {

// Second bytes of the row-1 codes (first byte 0x81) for ' ' .. '/', ':' .. '@',
// '[' .. '`' and '{' .. '~'.
const unsigned char punct1[] = {0x40, 0x49, 0x68, 0x94, 0x90, 0x93, 0x95, 0x66,
                                0x69, 0x6A, 0x96, 0x7B, 0x43, 0x7C, 0x44, 0x5E};
const unsigned char punct2[] = {0x46, 0x47, 0x83, 0x81, 0x84, 0x48, 0x97};
const unsigned char punct3[] = {0x6D, 0x5F, 0x6E, 0x4F, 0x51, 0x4D};
const unsigned char punct4[] = {0x6F, 0x62, 0x70, 0x60};

// Returns the two-byte code with the first byte in the high half. Digits and letters follow each
// other without gaps, so 'C' is 0x8260 + 2 = 0x8262; punctuation goes through the tables.
unsigned fullWidth(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return 0x824F + (c - '0');
    if (c >= 'A' && c <= 'Z')
        return 0x8260 + (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 0x8281 + (c - 'a');
    if (c >= ' ' && c <= '/')
        return 0x8100 | punct1[c - ' '];
    if (c >= ':' && c <= '@')
        return 0x8100 | punct2[c - ':'];
    if (c >= '[' && c <= '`')
        return 0x8100 | punct3[c - '['];
    if (c >= '{' && c <= '~')
        return 0x8100 | punct4[c - '{'];
    // Control characters and bytes above '~' get the same code that '?' finds in punct2.
    return 0x8148;
}

}  // namespace

// dst needs two bytes for each source byte plus one for the end. "AB" becomes 82 60 82 61 00.
char *strcpy_sjis(char *dst, const char *src)
{
    char *out = dst;
    for (const unsigned char *s = (const unsigned char *)src; *s; s++) {
        // Shifting writes the first byte of the code first, whatever the host's byte order.
        unsigned code = fullWidth(*s);
        *out++ = (char)(code >> 8);
        *out++ = (char)(code & 0xFF);
    }
    *out = 0;
    return dst;
}
