// Starts a memory card whose journal holds N entries for files that are no
// longer in the card folder, and times the start and first listing, which
// repair the journal (goal: under 100 ms for 20,000).
//   card_journal_bench [N]   (default 20000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_dir.h"
#include "core/console.h"
#include "core/memory_card.h"
#include "ee/libmc.h"

namespace fs = std::filesystem;

namespace {

unsigned crc32(const std::string &s)
{
    unsigned c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

}  // namespace

int main(int argc, char **argv)
{
    int n = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::string scratch = makeBenchDir();
    if (scratch.empty())
        return 1;
    fs::path dir = scratch;
    fs::create_directories(dir / "mc0");
    std::ofstream(dir / "mc0" / "KEPT") << "kept";
    std::string text = "VELCARD 1\n";
    for (int i = 0; i < n; i++) {
        char body[160];
        std::snprintf(body, sizeof body, "E F 8417 0000000000000000 0000000000000000 0000 00000000 00000000 GONE%05d",
                      i);
        char line[200];
        std::snprintf(line, sizeof line, "%08x %s\n", crc32(body), body);
        text += line;
    }
    std::ofstream(dir / "mc0.meta") << text;

    sim::setConsoleDir(dir.string());
    sim::resetConsole();
    auto t0 = std::chrono::steady_clock::now();
    sim::mc::startCardModules();
    sceMcTblGetDir table[8];
    int listed = sim::mc::listEntries(0, "/*", 8, table);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("journal of %d missing entries: start and first listing %.1f ms (%d listed)\n", n, ms, listed);
    fs::remove_all(dir);
    return 0;
}
