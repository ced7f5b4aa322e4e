// Times the HDD manager's table read of a disk with 100 partitions (each
// PFS one mounted for its figures) and the HDL module's game list of a disk
// with 50 games, on a scratch console with the virtual clock. Prints
// milliseconds per read, and how much of it the read's closing pause (1.5 s
// of console time, a busy wait on the clock) takes.
//   hdd_bench [ROUNDS]
//   hdd_bench copy [ROUNDS]   a 64 MB file through the copy engine from a USB
//                             unit into a PFS partition and back, against the
//                             same copies between two USB units (goal for the
//                             partition's: within 1.5x)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_dir.h"
#include "bench_listed.h"
#include "core/console.h"
#include "core/run_state.h"
#include "filemanager/copy_engine.h"
#include "filemanager/folder_listing.h"
#include "filemanager/hdd_info.h"
#include "filemanager/hdl_info_client.h"
#include "gs/gs_sim.h"
#include "hdd/apa.h"
#include "hdd/host_transfer.h"
#include "launcher/mount_table.h"
#include "launcher/draw.h"
#include "launcher/input.h"
#include "launcher/iop_drivers.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "launcher/startup.h"

namespace fs = std::filesystem;

// Host time, not console time: with the virtual clock on, it still tells how long the work really
// took.
static double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

namespace {

// Like the timed part of a paste: the entry is found first, the engine's globals are set for a
// fresh top-level copy, and only copyEntry itself is timed. A negative result ends the program, so
// callers need not check.
double copySeconds(const char *to, const char *from, const char *name)
{
    DirEntry e = listed(from, name);
    pasteMode = PASTE_PLAIN;
    copyWrittenTotal = 0;
    copyLevelFd[0] = -1;
    copyLevelMode[0] = 0;
    auto t0 = std::chrono::steady_clock::now();
    int r = copyEntry(to, from, e, 0);
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r < 0) {
        std::fprintf(stderr, "copy of %s from %s to %s: %d\n", name, from, to, r);
        std::exit(1);
    }
    return t;
}

// 64 MB from mass0: into +DATA and back to mass1:, and the same two copies
// between the USB units.
int copyBench(const std::string &dir, int rounds)
{
    for (const char *f : {"/mass0", "/mass1", "/mass2"})
        fs::create_directories(dir + f);
    {
        std::vector<char> block(1 << 20);
        // The low byte of i * 7 repeats every 256 bytes; adding i >> 12 shifts each 4096-byte
        // piece by one. Byte 0 is 0 and byte 4096 is 1, so swapped neighbouring pieces would fail
        // the comparison below.
        for (size_t i = 0; i < block.size(); i++)
            block[i] = (char)(i * 7 + (i >> 12));
        std::ofstream big(dir + "/mass0/BIG.BIN", std::ios::binary);
        for (int i = 0; i < 64; i++)
            big.write(block.data(), (std::streamsize)block.size());
    }
    sim::gs::setWindowAllowed(false);
    for (const char *m : {"usbhdfsd", "dev9", "atad", "hdd_driver", "pfs_driver"})
        sim::startBuiltinModule(m, 0, nullptr, "image");
    sim::hdd::makeBlankImage(sim::hdd::imagePath(), 4096);
    sim::hdd::formatDisk();
    uint32_t made;
    if (sim::hdd::createPartition("+DATA", 512, sim::hdd::kTypePfs, &made) < 0) {
        std::fprintf(stderr, "no partition\n");
        return 1;
    }
    initPads();
    // Start values far above a real time, so the first round replaces them.
    double usb = 1e9, pfs = 1e9;
    for (int i = 0; i < rounds; i++) {
        double a = copySeconds("mass1:/", "mass0:/", "BIG.BIN");
        double b = copySeconds("mass2:/", "mass1:/", "BIG.BIN");
        // The best is taken over the sum of both directions, so the two halves come from the same
        // round.
        usb = std::min(usb, a + b);
        // mass1 is the stopover here and the destination of the copy back below, so it has to be
        // emptied in between for that copy to create its file anew.
        fs::remove(dir + "/mass1/BIG.BIN");
        fs::remove(dir + "/mass2/BIG.BIN");
        double c = copySeconds("hdd0:/+DATA/", "mass0:/", "BIG.BIN");
        double d = copySeconds("mass1:/", "hdd0:/+DATA/", "BIG.BIN");
        pfs = std::min(pfs, c + d);
        std::ifstream in0(dir + "/mass0/BIG.BIN", std::ios::binary), in1(dir + "/mass1/BIG.BIN", std::ios::binary);
        // The file on mass1 came out of the partition, so comparing it with the source on mass0
        // checks both directions at once. It runs after the timed copies.
        if (std::string(std::istreambuf_iterator<char>(in0), {}) != std::string(std::istreambuf_iterator<char>(in1), {})) {
            std::fprintf(stderr, "the copy back is not whole\n");
            return 1;
        }
        fs::remove(dir + "/mass1/BIG.BIN");
        // The launcher's mounts are dropped before the volume is opened directly to delete the
        // file. The volume object v lives until the end of the round, so it is gone before the
        // next copies begin.
        unmountAllDevices();
        std::unique_ptr<sim::hdd::pfs::Volume> v;
        // The remove runs only after a successful mount; otherwise v would hold no volume.
        if (sim::hdd::mountPartition("+DATA", false, v) < 0 || v->remove("/BIG.BIN") < 0) {
            std::fprintf(stderr, "the copy in the partition cannot be removed\n");
            return 1;
        }
        std::printf("round %d: USB to USB and back %.3f s, into the partition and back %.3f s\n", i, a + b, c + d);
    }
    std::printf("best of %d, 64 MB there and back: USB units %.3f s, PFS partition %.3f s, ratio %.2f (goal 1.50 "
                "or less)\n",
                rounds, usb, pfs, pfs / usb);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    bool copy = argc > 1 && std::string(argv[1]) == "copy";
    // Dropping the mode word puts ROUNDS at argv[1] in both modes.
    if (copy) {
        argv++;
        argc--;
    }
    int rounds = argc > 1 ? std::atoi(argv[1]) : (copy ? 3 : 10);
    const std::string scratch = makeBenchDir();
    if (scratch.empty())
        return 1;
    fs::path dir = scratch;
    sim::setConsoleDir(dir.string());
    sim::resetConsole();
    sim::setVirtualClock(true);
    if (copy) {
        lngSetDefaults();
        initConfig();
        romTvMode = 1;
        initScreen();
        int r = copyBench(scratch, rounds);
        // The console is reset before the folder holding its disk image is deleted.
        sim::resetConsole();
        fs::remove_all(dir);
        return r;
    }
    for (const char *m : {"dev9", "atad", "hdd_driver", "pfs_driver"})
        sim::startBuiltinModule(m, 0, nullptr, "image");
    // The modules were started directly above, so the launcher's flag for them is set by hand.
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
    // The table is read back because the headers below are written relative to each partition's
    // start sector.
    sim::hdd::readTable(table);
    for (const sim::hdd::Entry &e : table) {
        if (e.header.type != sim::hdd::kTypeHdl)
            continue;
        // Two zeroed sectors of 512 bytes. The title at 8 ends by 0xA8 and the id at 0xAC ends by
        // 0xE8, so neither reaches the next field.
        char g[1024] = {};
        std::snprintf(g + 8, 160, "Game of %s", e.name().c_str());
        std::snprintf(g + 0xAC, 60, "SLUS_209.99");
        g[0xEC] = 0x14;
        // 0x808 is 2056 sectors, which puts the header 1 MiB and 4 KiB past the partition's start.
        sim::hdd::writeSectors(e.header.start + 0x808, 2, g);
    }

    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++)
        readHddInfo();
    // An average over the rounds, unlike the best-of figures of the copy mode.
    double read = msSince(t0) / rounds;
    t0 = std::chrono::steady_clock::now();
    // The pause is timed alone, over as many rounds. Its figure is a share of the read time above,
    // not an addition to it.
    for (int i = 0; i < rounds; i++)
        hddResultPause();
    double pause = msSince(t0) / rounds;
    std::printf("readHddInfo: %d partitions, %.2f ms per read (of which %.2f ms the result pause)\n",
                partitionInfoCount, read, pause);

    // Done before the clock starts, so loading the driver is not part of the call's time.
    ensureHdlInfoDriver();
    HdlGameInfo info;
    int r = 0;
    t0 = std::chrono::steady_clock::now();
    // Every round asks for the last game created. The result and title of the last call are
    // printed, so a failed lookup shows in the output rather than stopping the run.
    for (int i = 0; i < rounds; i++)
        r = HdlGetGameInfo("PP.GAME49", &info);
    double list = msSince(t0) / rounds;
    std::printf("HDL game list of 50 games: %.2f ms per call (result %d, \"%s\")\n", list, r, info.gameName);
    sim::resetConsole();
    fs::remove_all(dir);
    return 0;
}
