// The IOP side: module images, real modules with RPC servers and devices,
// the IOP reset, system memory and the ELF loader.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <atomic>
#include <thread>
#include "core/console.h"
#include "core/iop_sim.h"
#include "core/kernel_sim.h"
#include "ee/iopcontrol.h"
#include "ee/kernel.h"
#include "ee/loadfile.h"
#include "ee/sifrpc.h"
#include "iop/iomanX.h"
#include "iop/sysmem.h"

namespace {

// A file that cannot be opened gives an empty vector, not an error, so a caller has to check for
// that itself.
std::vector<char> readBytes(const char *path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(f)), {});
}

TEST(IopModules, RealModuleServesRpcOnItsOwnThread)
{
    auto image = readBytes(VEL_ECHO_MODULE);
    ASSERT_FALSE(image.empty());
    // The literal is split after each \0 because a digit straight behind it would be read as part
    // of an octal escape: "\04" is one character, not a NUL and a 4.
    const char args[] = "-o\0" "4\0" "-n\0" "20";  // 11 bytes, every NUL counted
    int modResult = -99;
    int id = SifExecModuleBuffer(image.data(), (u32)image.size(), sizeof args, args, &modResult);
    ASSERT_GE(id, 0);
    EXPECT_EQ(modResult, 0);
    EXPECT_TRUE(sim::moduleLoaded("echo_module"));

    // The module's server thread ran up to its request loop before the
    // module's start returned, so the first bind finds it.
    SifRpcClientData_t c{};
    // A result of 0 says only that the request went through. Whether a server was found shows in
    // c.server, which stays null when nobody serves that number.
    ASSERT_EQ(SifBindRpc(&c, 0x0E0E0E0E, 0), 0);
    ASSERT_NE(c.server, nullptr);
    alignas(64) char buf[64] = "abcdef";
    // Function 1 sends the bytes back reversed, here into the buffer they came from. No NUL is
    // sent, so the result is compared by length.
    ASSERT_EQ(SifCallRpc(&c, 1, 0, buf, 6, buf, 6, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(buf, 6), "fedcba");

    char reply[64] = {};
    int ended = 0;
    auto endFunc = [](void *p) { ++*static_cast<int *>(p); };
    // Function 2 answers with the module's name and its arguments joined by bars, which shows that
    // the block was split at its NULs. The end function has already run once when the call
    // returns.
    ASSERT_EQ(SifCallRpc(&c, 2, 0, buf, 4, reply, sizeof reply, endFunc, &ended), 0);
    EXPECT_STREQ(reply, "echo_module|-o|4|-n|20");
    EXPECT_EQ(ended, 1);

    int ids[2] = {};
    ASSERT_EQ(SifCallRpc(&c, 3, 0, buf, 0, ids, sizeof ids, nullptr, nullptr), 0);
    EXPECT_EQ(ids[0], 1);
    EXPECT_GT(ids[1], 1);

    // Calls from several EE threads are served one at a time, none lost.
    std::vector<std::thread> callers;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; t++)
        callers.emplace_back([&c, &good, t] {
            for (int i = 0; i < 50; i++) {
                // The pair names its sender and round: thread 2 in round 5 sends 'c', 5 and must
                // get 5, 'c' back. A reply meant for another thread would not match. Four threads
                // of 50 calls give the 200 expected below.
                char b[2] = {(char)('a' + t), (char)i};
                if (SifCallRpc(&c, 1, 0, b, 2, b, 2, nullptr, nullptr) == 0 && b[0] == (char)i &&
                    b[1] == (char)('a' + t))
                    good++;
            }
        });
    for (auto &th : callers) th.join();
    EXPECT_EQ(good.load(), 200);

    // The device it registered answers the IOP's file calls.
    int fd = iomanX_open("echo:hello", FIO_O_RDONLY);
    ASSERT_GE(fd, 0);
    char got[16] = {};
    // The device serves the name after the colon as the file's content, so "echo:hello" reads as
    // five bytes. The zeroed buffer supplies the NUL for the comparison.
    EXPECT_EQ(iomanX_read(fd, got, sizeof got), 5);
    EXPECT_STREQ(got, "hello");
    iomanX_close(fd);

    // After an IOP reset the server and the device are gone, and no module
    // is started, until the module is started again.
    ASSERT_NE(SifIopReset("", 0), 0);
    ASSERT_NE(SifIopSync(), 0);
    EXPECT_TRUE(sim::loadedModules().empty());
    EXPECT_LT(iomanX_open("echo:hello", FIO_O_RDONLY), 0);
    // The client bound before the reset is used again on purpose: a binding does not survive it,
    // and the call must fail instead of reaching the old server.
    EXPECT_LT(SifCallRpc(&c, 1, 0, buf, 6, buf, 6, nullptr, nullptr), 0);
    SifRpcClientData_t again{};
    EXPECT_EQ(SifBindRpc(&again, 0x0E0E0E0E, 0), 0);
    EXPECT_EQ(again.server, nullptr);
}

TEST(IopModules, EachModuleImageIsItsOwn)
{
    auto echo = readBytes(VEL_ECHO_MODULE);
    auto answer = readBytes(VEL_ANSWER_MODULE);
    int r1 = -1, r2 = -1, r3 = -1;
    EXPECT_GE(SifExecModuleBuffer(echo.data(), (u32)echo.size(), 0, nullptr, &r1), 0);
    EXPECT_GE(SifExecModuleBuffer(answer.data(), (u32)answer.size(), 0, nullptr, &r2), 0);
    // The same image is started a second time and must run again with the same result. The return
    // value is the module's id, while 42 is what its start function returned.
    EXPECT_GE(SifExecModuleBuffer(answer.data(), (u32)answer.size(), 0, nullptr, &r3), 0);
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 42);
    EXPECT_EQ(r3, 42);
    EXPECT_TRUE(sim::moduleLoaded("answer_module"));
    // Leaves no module running for the tests that follow.
    SifIopReset("", 0);
}

TEST(IopModules, UnboundClientIsRefused)
{
    SifRpcClientData_t c{};
    char b[4];
    // Refused both before a bind and after a bind that found no server.
    EXPECT_LT(SifCallRpc(&c, 1, 0, b, 4, b, 4, nullptr, nullptr), 0);
    EXPECT_EQ(SifBindRpc(&c, 0x7777, 0), 0);
    EXPECT_EQ(c.server, nullptr);
    EXPECT_LT(SifCallRpc(&c, 1, 0, b, 4, b, 4, nullptr, nullptr), 0);
}

TEST(IopModules, StandInImagesStartTheirService)
{
    std::string seen;
    sim::registerBuiltinModule("test.service", [&seen](int len, const char *a) {
        // The arguments may be absent. Otherwise they are copied by length, because the block
        // holds NULs and a plain string copy would stop after "-m".
        seen.assign(a ? a : "", a ? (size_t)len : 0);
        return 7;
    });
    const char image[] = "SIMMOD:test.service";
    const char args[] = "-m\0" "4";
    int modResult = 0;
    int id = SifExecModuleBuffer(const_cast<char *>(image), sizeof image, sizeof args, args, &modResult);
    EXPECT_GE(id, 0);
    EXPECT_EQ(modResult, 7);
    EXPECT_EQ(seen, std::string(args, sizeof args));

    // A marker naming an unregistered service and bytes that are no module at all both give a
    // negative id.
    const char unknown[] = "SIMMOD:no.such.service";
    EXPECT_LT(SifExecModuleBuffer(const_cast<char *>(unknown), sizeof unknown, 0, nullptr, &modResult), 0);
    const char junk[] = "not a module at all";
    EXPECT_LT(SifExecModuleBuffer(const_cast<char *>(junk), sizeof junk, 0, nullptr, &modResult), 0);
}

TEST(IopModules, ModuleFilesLoadFromDevices)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char t[] = "/tmp/velmodXXXXXX";
    std::string dir = mkdtemp(t);
    // Removed however the test ends, an assertion's early return included.
    struct RemoveAtEnd {
        std::string dir;
        ~RemoveAtEnd()
        {
            std::error_code ec;
            // The error_code form reports failure without throwing, which matters inside a
            // destructor.
            std::filesystem::remove_all(dir, ec);
        }
    } removeAtEnd{dir};
    for (const char *sub : {"/rom0", "/rom1", "/host"}) std::filesystem::create_directories(dir + sub);
    auto put = [&](const std::string &rel, const std::string &bytes) {
        std::ofstream(dir + "/" + rel, std::ios::binary) << bytes;
    };
    put("rom0/ADDDRV", "opaque ROM module");
    put("rom1/EROMDRVE", "opaque ROM module");
    // 7 characters of marker, 17 of name and the NUL make 25 bytes.
    put("host/SVC.IRX", std::string("SIMMOD:test.file.service", 25));
    auto echo = readBytes(VEL_ECHO_MODULE);
    put("host/ECHO.IRX", std::string(echo.begin(), echo.end()));
    sim::setConsoleDir(dir);
    sim::resetConsole();
    int started = 0;
    sim::registerBuiltinModule("test.file.service", [&started](int, const char *) {
        started++;
        return 0;
    });

    // The ROM files hold no marker and no real module, yet they load by being there, and are
    // recorded under their full path.
    EXPECT_GE(SifLoadModule("rom0:ADDDRV", 0, nullptr), 0);
    EXPECT_TRUE(sim::moduleLoaded("rom0:ADDDRV"));
    EXPECT_LT(SifLoadModule("rom0:NOSUCH", 0, nullptr), 0);
    EXPECT_GE(SifLoadModuleEncrypted("rom1:EROMDRVE", 0, nullptr), 0);
    EXPECT_LT(SifLoadModuleEncrypted("rom1:EROMDRVJ", 0, nullptr), 0);
    EXPECT_GE(SifLoadModule("host:SVC.IRX", 0, nullptr), 0);
    EXPECT_EQ(started, 1);
    // Five bytes with the final NUL, giving the two arguments "x" and "yz".
    const char args[] = "x\0yz";
    EXPECT_GE(SifLoadModule("host:ECHO.IRX", sizeof args, args), 0);
    SifRpcClientData_t c{};
    ASSERT_EQ(SifBindRpc(&c, 0x0E0E0E0E, 0), 0);
    ASSERT_NE(c.server, nullptr);
    char reply[64] = {};
    ASSERT_EQ(SifCallRpc(&c, 2, 0, reply, 0, reply, sizeof reply, nullptr, nullptr), 0);
    EXPECT_STREQ(reply, "echo_module|x|yz");
    SifIopReset("", 0);
}

TEST(IopMemory, TwoMegabytesShared)
{
    int before = QueryTotalFreeMemSize();
    void *a = AllocSysMemory(ALLOC_FIRST, 1 << 20, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
    // Asks for all that was free before the first block was taken, which cannot fit while that
    // block is held.
    EXPECT_EQ(AllocSysMemory(ALLOC_FIRST, before, nullptr), nullptr);
    EXPECT_EQ(FreeSysMemory(a), 0);
    // Freeing the same block twice is reported and must not add to the free total checked next.
    EXPECT_EQ(FreeSysMemory(a), -1);
    EXPECT_EQ(QueryTotalFreeMemSize(), before);
}

// An ELF32 executable with the given loadable segments (vaddr, filesz, memsz).
std::string elfWith(std::vector<std::array<u32, 3>> segs, u16 type = 2)
{
    std::string f(52 + 32 * segs.size(), '\0');
    // Values are copied in the host's byte order, which has to be little-endian to agree with the
    // identification bytes below.
    auto put32 = [&f](size_t at, u32 v) { std::memcpy(&f[at], &v, 4); };
    auto put16 = [&f](size_t at, u16 v) { std::memcpy(&f[at], &v, 2); };
    const char id[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    std::memcpy(&f[0], id, sizeof id);
    put16(16, type);
    put16(18, 8);
    put32(24, 0x100010);
    put32(28, 52);
    put16(42, 32);
    put16(44, (u16)segs.size());
    for (size_t i = 0; i < segs.size(); i++) {
        size_t h = 52 + 32 * i;
        put32(h, 1);
        // The current size is the segment's file offset, so it must be read before the data is
        // appended at the end of the loop body.
        put32(h + 4, (u32)f.size());
        put32(h + 8, segs[i][0]);
        put32(h + 16, segs[i][1]);
        put32(h + 20, segs[i][2]);
        // Segment 0 is filled with 'A', segment 1 with 'B', so a test can tell which one reached
        // memory.
        f += std::string(segs[i][1], (char)('A' + i));
    }
    return f;
}

TEST(ElfLoad, SegmentsGoIntoEeMemory)
{
    sim::resetEeMemory();
    // Marks 32 bytes so that three outcomes show: the first 8 become 'B', the next 16 are cleared,
    // and the byte at offset 24 keeps its 0x55.
    std::memset(eeAddr(0x200000), 0x55, 32);
    t_ExecData d{};
    ASSERT_EQ(sim::loadElfImage(elfWith({{0x100000, 16, 16}, {0x200000, 8, 24}}), "mc0:/A.ELF", &d), 0);
    EXPECT_EQ(d.epc, 0x100010u);
    auto *m = static_cast<u8 *>(eeAddr(0));
    EXPECT_EQ(std::string((char *)m + 0x100000, 16), std::string(16, 'A'));
    EXPECT_EQ(std::string((char *)m + 0x200000, 8), std::string(8, 'B'));
    EXPECT_EQ(std::string((char *)m + 0x200008, 16), std::string(16, '\0'));  // memsz beyond filesz cleared
    EXPECT_EQ(m[0x200018], 0x55);
}

// An empty segment places nothing, even at the very end of memory.
TEST(ElfLoad, EmptySegmentAtTheEndOfMemory)
{
    sim::resetEeMemory();
    t_ExecData d{};
    // 0x2000000 is 32 MB, one past the last byte. With no size the segment ends there too, so it
    // is accepted; one byte further is refused in the next test.
    EXPECT_EQ(sim::loadElfImage(elfWith({{0x100000, 16, 16}, {0x2000000, 0, 0}}), "mc0:/C.ELF", &d), 0);
    EXPECT_EQ(static_cast<u8 *>(eeAddr(0x100000))[0], 'A');
}

TEST(ElfLoad, RefusedFilesLeaveMemoryAlone)
{
    // The first file ends at 0x1FFFFF0 + 32 = 0x2000010, 16 bytes too far, though its first
    // segment is good: all segments must be checked before one is copied. In the second,
    // 0xFFFFFFF0 + 32 wraps to 0x10 in 32 bits and would look in range. The cut file keeps 60 of
    // its 100 bytes, ending inside the program header.
    struct Case {
        const char *why;
        std::string file;
    } cases[] = {
        {"second segment past 32 MB", elfWith({{0x100000, 16, 16}, {0x1FFFFF0, 8, 32}})},
        {"address wraps", elfWith({{0xFFFFFFF0, 8, 32}})},
        {"filesz over memsz", elfWith({{0x100000, 16, 8}})},
        {"not an executable", elfWith({{0x100000, 16, 16}}, 3)},
        {"cut short", elfWith({{0x100000, 16, 16}}).substr(0, 60)},
        {"not an ELF", std::string(100, 'x')},
        {"empty segment past the end", elfWith({{0x100000, 16, 16}, {0x2000001, 0, 0}})},
    };
    for (auto &c : cases) {
        sim::resetEeMemory();
        t_ExecData d{};
        EXPECT_LT(sim::loadElfImage(c.file, "mc0:/B.ELF", &d), 0) << c.why;
        EXPECT_EQ(static_cast<u8 *>(eeAddr(0x100000))[0], 0) << c.why;
    }
}

}  // namespace
