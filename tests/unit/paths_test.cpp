/*
 * Checks how paths are joined, copied and formatted into buffers of a fixed size: what fits is
 * kept and terminated, and the bool result tells whether anything was cut. It also checks which
 * text uiText gives for slots without one. The tests share no state except the language table,
 * which the last one resets first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/language.h"
#include "launcher/paths.h"

namespace {

struct JoinCase {
    const char *a;
    const char *b;
    size_t cap;
    const char *joined;
    bool whole;
};

TEST(Paths, JoinCutsToTheBufferAndTellsWhetherAllFit)
{
    const JoinCase cases[] = {
        {"mc0:/", "BOOT", 16, "mc0:/BOOT", true},
        {"mc0:/", "BOOT", 10, "mc0:/BOOT", true},   // exactly full
        {"mc0:/", "BOOT", 9, "mc0:/BOO", false},    // one short
        {"mc0:/BOOT/", "X", 6, "mc0:/", false},     // a alone overflows
        {"", "", 1, "", true},
        {"", "x", 1, "", false},
    };
    for (const auto &c : cases) {
        char out[32];
        // With the buffer filled, out[c.cap] is the first byte the call must leave alone.
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(joinPath(out, c.cap, c.a, c.b), c.whole) << c.a << c.b << c.cap;
        EXPECT_STREQ(out, c.joined) << c.a << c.b << c.cap;
        EXPECT_EQ(out[c.cap], '#') << "wrote past the buffer";
    }
}

TEST(Paths, CopyAndFormatCutAndReport)
{
    // "mass0:/" is seven characters and fills the buffer with its terminator.
    char out[8];
    EXPECT_TRUE(copyPath(out, "mc0:/A"));
    EXPECT_STREQ(out, "mc0:/A");
    EXPECT_FALSE(copyPath(out, "mass0:/LONG"));
    EXPECT_STREQ(out, "mass0:/");
    EXPECT_TRUE(formatPath(out, sizeof out, "mc%d:/", 1));
    EXPECT_STREQ(out, "mc1:/");
    EXPECT_FALSE(formatPath(out, sizeof out, "%s/%s", "mass0:", "LONG"));
    EXPECT_STREQ(out, "mass0:/");
}

TEST(Paths, DestinationMayBeTheSource)
{
    char path[16] = "mc0:/BOOT/";
    // The result is 15 characters and fills path exactly.
    EXPECT_TRUE(joinPath(path, path, "X.ELF"));
    EXPECT_STREQ(path, "mc0:/BOOT/X.ELF");
    EXPECT_TRUE(copyPath(path, sizeof path, path));
    EXPECT_STREQ(path, "mc0:/BOOT/X.ELF");
}

TEST(UiText, EmptySlotsAndOutsideNumbersGiveTheFallback)
{
    resetLanguage();
    EXPECT_STREQ(uiText(LANG_SLOTS - 1), "");  // the closing null slot
    EXPECT_STREQ(uiText(-1, "x"), "x");
    EXPECT_STREQ(uiText(LANG_SLOTS, "x"), "x");
    EXPECT_STREQ(uiText(55, "x"), langTable[55]);
}

}  // namespace
