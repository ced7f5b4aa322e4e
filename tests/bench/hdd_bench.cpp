// Times the HDD manager's table read of a disk with 100 partitions (each
// PFS one mounted for its figures) and the HDL module's game list of a disk
// with 50 games, on a scratch console with the virtual clock, so the read's
// result pause costs no host time. Prints milliseconds per read.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_dir.h"
#include "core/console.h"
#include "core/run_state.h"
#include "filemanager/hdd_info.h"
#include "filemanager/hdl_info_client.h"
#include "hdd/apa.h"
#include "launcher/draw.h"
#include "launcher/iop_drivers.h"
#include "launcher/language.h"
#include "launcher/settings.h"

namespace fs = std::filesystem;

static double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::string scratch = makeBenchDir();
    if (scratch.empty())
        return 1;
    fs::path dir = scratch;
    sim::setConsoleDir(dir.string());
    sim::resetConsole();
    sim::setVirtualClock(true);
    for (const char *m : {"dev9", "atad", "hdd_driver", "pfs_driver"})
        sim::startBuiltinModule(m, 0, nullptr, "image");
    LoadFlags[LF_HDD_STACK] = 1;
    initConfig();
    initScreen();
    lngSetDefaults();

    // 100 partitions: the five of the system, 45 PFS and 50 HDL games.
    sim::hdd::makeBlankImage(sim::hdd::imagePath(), 65536);
    sim::hdd::formatDisk();
    uint32_t made;
    for (int i = 0; i < 45; i++)
        sim::hdd::createPartition("+DATA" + std::to_string(i), 128, sim::hdd::kTypePfs, &made);
    std::vector<sim::hdd::Entry> table;
    for (int i = 0; i < 50; i++)
        sim::hdd::createPartition("PP.GAME" + std::to_string(i), 128, sim::hdd::kTypeHdl, &made);
    sim::hdd::readTable(table);
    for (const sim::hdd::Entry &e : table) {
        if (e.header.type != sim::hdd::kTypeHdl)
            continue;
        char g[1024] = {};
        std::snprintf(g + 8, 160, "Game of %s", e.name().c_str());
        std::snprintf(g + 0xAC, 60, "SLUS_209.99");
        g[0xEC] = 0x14;
        sim::hdd::writeSectors(e.header.start + 0x808, 2, g);
    }

    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++)
        readHddInfo();
    double read = msSince(t0) / rounds;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++)
        hddResultPause();
    double pause = msSince(t0) / rounds;
    std::printf("readHddInfo: %d partitions, %.2f ms per read (of which %.2f ms the result pause)\n",
                partitionInfoCount, read, pause);

    ensureHdlInfoDriver();
    HdlGameInfo info;
    int r = 0;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++)
        r = HdlGetGameInfo("PP.GAME49", &info);
    double list = msSince(t0) / rounds;
    std::printf("HDL game list of 50 games: %.2f ms per call (result %d, \"%s\")\n", list, r, info.gameName);
    sim::resetConsole();
    fs::remove_all(dir);
    return 0;
}
