// Damaged ELF files on their way into EE memory and out again as host
// programs: the loader's segment checks and the unwrap of a carried program.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "core/ee_image.h"
#include "core/iop_sim.h"
#include "core/kernel_sim.h"
#include "ee/kernel.h"
#include "ee/loadfile.h"
#include "bounded_memory.h"

namespace {

constexpr size_t kMem = 32u << 20;

std::string fixture(const char *name)
{
    std::ifstream f(std::string(VEL_FIXTURES) + "/fuzz/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

TEST(DamagedElf, FoundInputsAreRefusedWithoutAllocatingTheirClaims)
{
    struct Case {
        const char *file;
        const char *what;
    } cases[] = {
        {"elf-1.bin", "carried program claims 0xFFFFFF00 bytes from 34 packed"},
        {"elf-2.bin", "carried program of no bytes"},
        {"elf-3.bin", "empty segment at the end of EE memory"},
    };
    for (const auto &c : cases) {
        std::string f = fixture(c.file);
        ASSERT_FALSE(f.empty()) << c.file;
        sim::resetEeMemory();
        t_ExecData d{};
        ASSERT_EQ(sim::loadElfImage(f, "mc0:/APPS/X.ELF", &d), 0) << c.what;
        EXPECT_TRUE(testsupport::withinMemory(1u << 20, [&] {
            std::vector<uint8_t> host;
            return !eeimg::unwrapAt(eeMemory(), kMem, d.epc, host);
        })) << c.what;
    }
}

TEST(DamagedElf, UnwrapRefusesHeadersThatDisagreeWithTheData)
{
    std::vector<uint8_t> program(70000);
    for (size_t i = 0; i < program.size(); i++) program[i] = (uint8_t)(i * 13 / 7);
    const std::vector<uint8_t> img = eeimg::wrap(program, 0x100000);
    ASSERT_FALSE(img.empty());
    const size_t seg = img.size() - 0x60;

    struct Case {
        const char *what;
        uint32_t hostSize, packedSize;  // ~0u: as wrapped
        size_t memSize;
        bool found;
    } cases[] = {
        {"as wrapped", ~0u, ~0u, kMem, true},
        {"one byte more than packs out", (uint32_t)program.size() + 1, ~0u, kMem, false},
        {"one byte less than packs out", (uint32_t)program.size() - 1, ~0u, kMem, false},
        {"packed data past the end of memory", ~0u, ~0u, 0x100000 + seg - 1, false},
        {"packed size past the end of memory", ~0u, 0xFFFFFFF0u, kMem, false},
        {"stored raw, longer than memory", 0x02000000u, 0, kMem, false},
        {"stored raw, empty", 0, 0, kMem, false},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> mem(kMem, 0);
        std::copy(img.begin() + 0x60, img.end(), mem.begin() + 0x100000);
        if (c.hostSize != ~0u) eeimg::put32(mem, 0x100000 + 8, c.hostSize);
        if (c.packedSize != ~0u) eeimg::put32(mem, 0x100000 + 12, c.packedSize);
        std::vector<uint8_t> host;
        EXPECT_EQ(eeimg::unwrapAt(mem.data(), c.memSize, 0x100008, host), c.found) << c.what;
        if (c.found) EXPECT_EQ(host, program);
        else EXPECT_TRUE(host.empty()) << c.what;
    }
    // A claim of 4 GB over packed data that backs a few megabytes: the
    // program grows only as far as the data unpacks, and is then refused.
    std::vector<uint8_t> noise(4600000);
    std::mt19937 rng(3);
    for (auto &b : noise) b = (uint8_t)rng();
    const std::vector<uint8_t> big = eeimg::wrap(noise, 0x100000, 1);
    EXPECT_TRUE(testsupport::withinMemory(64u << 20, [&] {
        std::vector<uint8_t> m(kMem, 0);
        std::copy(big.begin() + 0x60, big.end(), m.begin() + 0x100000);
        eeimg::put32(m, 0x100000 + 8, 0xFFFFFF00u);
        std::vector<uint8_t> h;
        return !eeimg::unwrapAt(m.data(), m.size(), 0x100008, h);
    }));
    // A program stored raw comes out whole.
    std::vector<uint8_t> mem(0x1000, 0);
    std::memcpy(mem.data() + 0x100, eeimg::kMagic, 8);
    eeimg::put32(mem, 0x108, 5);
    eeimg::put32(mem, 0x10C, 0);
    std::memcpy(mem.data() + 0x110, "HELLO", 5);
    std::vector<uint8_t> host;
    ASSERT_TRUE(eeimg::unwrapAt(mem.data(), mem.size(), 0x108, host));
    EXPECT_EQ(std::string(host.begin(), host.end()), "HELLO");
    // Entries near the top of the address space do not wrap round to memory.
    for (uint32_t entry : {0xFFFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFFCu, 0u, 7u})
        EXPECT_FALSE(eeimg::unwrapAt(mem.data(), mem.size(), entry, host)) << entry;
}

// Random ELF files: damaged copies of a wrapped program and plain noise,
// loaded and then unwrapped at their entry the way the hand-over does.
TEST(DamagedElf, RandomFilesLoadAndUnwrapWithinTheirBounds)
{
    std::mt19937 rng(11);
    std::vector<uint8_t> program(3000);
    for (auto &b : program) b = (uint8_t)rng();
    const std::vector<uint8_t> good = eeimg::wrap(program, 0x100000, 1);
    sim::resetEeMemory();
    for (int round = 0; round < 3000; round++) {
        std::string f(good.begin(), good.end());
        if (round % 10 == 9) {
            f.resize(rng() % 300);
            for (auto &ch : f) ch = (char)rng();
        } else {
            int flips = 1 + (int)(rng() % 6);
            for (int i = 0; i < flips; i++) {
                size_t at = rng() % (0x60 + 24);  // headers and the carried header
                f[at] = (char)(rng() % 3 == 0 ? 0xFF : rng() % 3 == 1 ? 0 : rng());
            }
            if (rng() % 4 == 0) f.resize(rng() % f.size());
        }
        t_ExecData d{};
        if (sim::loadElfImage(f, "mc0:/R.ELF", &d) != 0) continue;
        std::vector<uint8_t> host;
        if (eeimg::unwrapAt(eeMemory(), kMem, d.epc, host)) {
            uint32_t claimed;
            std::memcpy(&claimed, eeMemory() + d.epc, 4);
            EXPECT_EQ(host.size(), claimed);
        }
        EXPECT_LE(host.capacity(), kMem * 2);
    }
    sim::resetEeMemory();
}

}  // namespace
