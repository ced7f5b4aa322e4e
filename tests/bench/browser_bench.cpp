// Times one browser rebuild of a full folder (list, titles, sort) and one
// frame of the browser, on a USB unit and a memory card of a scratch
// console. Prints milliseconds per rebuild and per frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_dir.h"
#include "core/console.h"
#include "core/memory_card.h"
#include "ee/fileXio_rpc.h"
#include "ee/libmc.h"
#include "filemanager/file_browser.h"
#include "filemanager/file_list.h"
#include "filemanager/folder_listing.h"
#include "launcher/iop_drivers.h"
#include "launcher/language.h"
#include "launcher/draw.h"
#include "launcher/settings.h"
#include "launcher/startup.h"

namespace fs = std::filesystem;

// The steady clock never steps backwards, so a change of the host's time can't distort an
// interval.
static double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Both figures are averages over the rounds, so rounds must be at least 1. The browser's list,
// sort and show settings are globals, and they keep the last pass's values on return.
static void timeRebuilds(const char *label, const char *path, int rounds)
{
    for (int sortMode : {1, 2, 3}) {
        browserSortMode = sortMode;
        // Show mode 2 is paired with sort mode 2; sort modes 1 and 3 run with show mode 1.
        browserShowMode = sortMode == 2 ? 2 : 1;
        int n = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; i++)
            n = buildFileList(path, "*", browserList, BROWSE_MANAGER);
        double rebuild = msSince(t0) / rounds;
        // The rebuild only returns its count, so the browser's own count is set here before frames
        // are drawn.
        browserEntryCount = n;
        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; i++) {
            drawBrowser(BROWSE_MANAGER);
            // Running the queue in every round counts the queued drawing in the frame time and
            // keeps it from piling up.
            gsKit_queue_exec(gsGlobal);
        }
        double frame = msSince(t0) / rounds;
        std::printf("%-6s sort %d: %4d entries, rebuild %.2f ms, frame %.2f ms\n", label, sortMode, n, rebuild,
                    frame);
    }
}

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::string scratch = makeBenchDir();
    if (scratch.empty())
        return 1;
    fs::path dir = scratch;
    fs::create_directories(dir / "mass0/BIG");
    for (int i = 0; i < 2046; i++) {
        char name[32];
        // 7919 shares no factor with 2046, so each number from 0 to 2045 comes up once, but out of
        // order, which gives the sort real work: i = 1 gives F1781_B.BIN, i = 2 gives F1516_C.BIN.
        std::snprintf(name, sizeof name, "F%04d_%c.BIN", (i * 7919) % 2046, 'A' + i % 26);
        std::ofstream(dir / "mass0/BIG" / name) << "x";
    }
    sim::setConsoleDir(dir.string());
    sim::resetConsole();
    sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image");
    romTvMode = 1;
    initConfig();
    initScreen();
    lngSetDefaults();
    initConfig();
    massUnitsScanned = 1;
    timeRebuilds("mass", "mass:/BIG/", rounds);

    fs::create_directories(dir / "mc0");
    sim::mc::startCardModules();
    // Starts as a failure, so the card part runs only if mcSync reports the folder's creation
    // finished and stores 0 here.
    int r = -1;
    if (mcInit(0) == 0 && mcMkDir(0, 0, "/BIG") == 0 && mcSync(0, nullptr, &r) == 1 && r == 0) {
        for (int i = 0; i < 2046; i++) {
            char name[40];
            std::snprintf(name, sizeof name, "mc0:/BIG/F%04d_%c", (i * 7919) % 2046, 'A' + i % 26);
            // Opening with create and closing at once leaves an empty file. A failed open is
            // skipped, so the printed entry count shows how many there really are.
            int fd = fileXioOpen(name, EE_O_WRONLY | EE_O_CREAT);
            if (fd >= 0)
                fileXioClose(fd);
        }
        timeRebuilds("mc", "mc0:/BIG/", rounds);
    }
    fs::remove_all(dir);
    return 0;
}
