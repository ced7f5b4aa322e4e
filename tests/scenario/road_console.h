// The launcher road's console on the scenario harness, and the images its
// runs start or read.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"

namespace road {

namespace fs = std::filesystem;

// An ELF32 little-endian header with one loadable segment; e_type 2 is an
// executable.
inline std::string elfImage(uint16_t type = 2, uint32_t entry = 0x00100008)
{
    std::string b(0x54 + 16, '\0');
    auto put16 = [&](size_t at, uint16_t v) { b[at] = (char)v; b[at + 1] = (char)(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = (char)(v >> (8 * i));
    };
    b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F';
    b[4] = 1, b[5] = 1, b[6] = 1;
    put16(16, type);
    put16(18, 8);  // MIPS
    put32(20, 1);
    put32(24, entry);
    put32(28, 52);  // e_phoff
    put16(40, 52);
    put16(42, 32);
    put16(44, 1);
    // The program header: PT_LOAD of the 16 bytes after the headers.
    put32(52, 1);
    put32(56, 0x54);
    put32(60, 0x00100000);
    put32(64, 0x00100000);
    put32(68, 16);
    put32(72, 16);
    put32(76, 7);
    put32(80, 16);
    return b;
}

inline std::string cnfText(const std::vector<std::string> &lines)
{
    std::string t = "CNF_version = 3\r\n";
    for (const auto &l : lines)
        t += l + "\r\n";
    return t;
}

// A console with card 0 and a ROM version: what a launcher start needs.
class Console : public scenario::Console {
public:
    Console()
    {
        mkdir("mc0");
        write("rom0/ROMVER", "0160EC20040614");
    }
    // The launcher's CNF in the folder the default argument starts it from.
    void cnf(const std::vector<std::string> &lines) const { write("mc0/BOOT/VELMORANT.CNF", cnfText(lines)); }
    // The CNF of a launcher started as "host:VELMORANT.ELF" (runFromHost).
    void hostCnf(const std::vector<std::string> &lines) const { write("host/VELMORANT.CNF", cnfText(lines)); }
    scenario::RunResult runFromHost(const std::string &script) const { return run(script, {"host:VELMORANT.ELF"}); }
};

// Builds an ISO 9660 image of a staging folder with xorriso; the disc type
// goes into the sidecar beside it.
inline bool makeIso(const fs::path &staging, const fs::path &iso, const std::string &type)
{
    fs::create_directories(staging);
    std::string cmd = "xorriso -as mkisofs -quiet -o '" + iso.string() + "' '" + staging.string() +
                      "' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(iso))
        return false;  // xorriso makes no image of an empty folder
    fs::path t = iso;
    t.replace_extension(".type");
    std::ofstream(t, std::ios::binary) << type << "\n";
    return true;
}

// Writes "+NSR" at bytes 25-28 of sector 14 of an image.
inline void markEsr(const fs::path &iso)
{
    std::fstream f(iso, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(14 * 2048 + 25);
    f.write("+NSR", 4);
}

}  // namespace road
