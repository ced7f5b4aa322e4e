// The ELF loader program: its argument check, the memory it clears and the
// IOP reboot it gives HDD targets only.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/console.h"
#include "ee/kernel.h"
#include "loader/loader.h"
#include "sim_console_fixture.h"

namespace {

// An executable with one loadable segment of 16 bytes at 0x100000.
std::string targetElf()
{
    // The 52-byte ELF header and one 32-byte program header end at 84, which is 0x54; the 16
    // segment bytes follow there.
    std::string b(0x54 + 16, '\0');
    auto put16 = [&](size_t at, uint16_t v) { b[at] = (char)v, b[at + 1] = (char)(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = (char)(v >> (8 * i));
    };
    b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = 1, b[5] = 1, b[6] = 1;
    // Type 2 is an executable and machine 8 is MIPS. The entry 0x100008 lies inside the segment.
    put16(16, 2), put16(18, 8), put32(20, 1), put32(24, 0x100008), put32(28, 52);
    put16(40, 52), put16(42, 32), put16(44, 1);
    // One PT_LOAD header. File size and memory size are both 16, so no zero-filled tail is needed.
    put32(52, 1), put32(56, 0x54), put32(60, 0x100000), put32(64, 0x100000), put32(68, 16), put32(72, 16);
    return b;
}

class Loader : public ConsoleFolder {};

TEST_F(Loader, WrongArgumentCountAndUnloadableTarget)
{
    char a0[] = "host:X.ELF";
    char a1[] = "host:X.ELF";
    char *one[] = {a0, nullptr};
    EXPECT_EQ(loaderMain(1, one), -22);
    char *two[] = {a0, a1, nullptr};
    EXPECT_EQ(loaderMain(2, two), -2);  // no such file
}

TEST_F(Loader, ClearsMemoryFromTheLauncherUp)
{
    // The three bytes sit on the edges of the wiped range. They start non-zero, so both a missed
    // byte and one wiped too many show up.
    u8 *below = (u8 *)eeAddr(LOADER_WIPE_START - 1);
    u8 *first = (u8 *)eeAddr(LOADER_WIPE_START);
    u8 *last = (u8 *)eeAddr(GetMemorySize() - 1);
    ASSERT_TRUE(below && first && last);
    *below = 0xAA, *first = 0xBB, *last = 0xCC;
    wipeUserMemory();
    EXPECT_EQ(*below, 0xAA);
    EXPECT_EQ(*first, 0);
    EXPECT_EQ(*last, 0);
}

TEST_F(Loader, RebootsTheIopForHddTargetsOnly)
{
    struct Case {
        const char *arg1;
        bool reboot;
    };
    // "hddx:" starts like an HDD path but must not count as one.
    const Case cases[] = {
        {"hdd0:PART:pfs:/X.ELF", true},
        {"hdd:PART:pfs:/X.ELF", true},
        {"host:X.ELF", false},
        {"hddx:X.ELF", false},
    };
    put("host/X.ELF", targetElf());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arg1);
        // EXPECT_EXIT runs the loader in a child process, whose variables are lost to the parent.
        // A file on disk carries the news of the reboot across, and it is removed first so an
        // earlier case cannot answer for this one.
        std::string marker = at("iop_reset").string();
        std::remove(marker.c_str());
        sim::onIopReset([marker] { std::ofstream(marker) << "reset"; });
        std::string a1 = c.arg1;
        char a0[] = "host:X.ELF";
        // argv[0] names the same file in each case, so a difference in the outcome comes from
        // argv[1].
        char *argv[] = {a0, a1.data(), nullptr};
        EXPECT_EXIT(loaderMain(2, argv), ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(std::filesystem::exists(marker), c.reboot);
    }
}

}  // namespace
