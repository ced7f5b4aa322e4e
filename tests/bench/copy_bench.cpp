// Copies a 256 MB file and a tree of 2000 small files from one USB unit to
// another through copyEntry, headless on the virtual clock, and the same
// trees with cp -r in the same run; prints the times and their ratios
// (goal for the large file: within 1.2x).
//   copy_bench [FOLDER]   (default: a new folder under /tmp)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_dir.h"
#include "core/console.h"
#include "core/run_state.h"
#include "filemanager/copy_engine.h"
#include "filemanager/folder_listing.h"
#include "gs/gs_sim.h"
#include "launcher/draw.h"
#include "launcher/input.h"
#include "launcher/language.h"
#include "launcher/settings.h"
#include "launcher/startup.h"

namespace fs = std::filesystem;

namespace {

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

DirEntry listed(const char *folder, const char *name)
{
    // Static keeps the whole table off the stack. Each call overwrites it, which is harmless
    // because the match is returned by value.
    static DirEntry all[MAX_LISTED];
    int n = listDir(folder, all);
    for (int i = 0; i < n; i++)
        if (std::string(all[i].name) == name)
            return all[i];
    std::fprintf(stderr, "%s not in %s\n", name, folder);
    // A missing name ends the run, as there would be nothing to time; a negative count from
    // listDir skips the loop and ends here too.
    std::exit(1);
}

// Finding the entry and resetting the copy state happen before the clock starts, so only copyEntry
// itself is timed.
double viaEngine(const char *name)
{
    DirEntry e = listed("mass0:/", name);
    // These globals are set anew for every copy, so no total or level state carries over from the
    // run before.
    pasteMode = PASTE_PLAIN;
    copyWrittenTotal = 0;
    copyLevelFd[0] = -1;
    copyLevelMode[0] = 0;
    auto t0 = std::chrono::steady_clock::now();
    int r = copyEntry("mass1:/", "mass0:/", e, 0);
    double t = seconds(t0);
    if (r < 0) {
        std::fprintf(stderr, "copyEntry of %s: %d\n", name, r);
        std::exit(1);
    }
    return t;
}

// The time includes starting the shell and cp, not just the copying.
double viaCp(const std::string &from, const std::string &to)
{
    auto t0 = std::chrono::steady_clock::now();
    std::string cmd = "cp -r '" + from + "' '" + to + "'";
    if (std::system(cmd.c_str()) != 0)
        std::exit(1);
    return seconds(t0);
}

}  // namespace

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : makeBenchDir();
    if (dir.empty())
        return 1;
    for (const char *f : {"/mass0/TREE", "/mass1", "/cp"})
        fs::create_directories(dir + f);
    {
        std::vector<char> block(1 << 20, 'b');
        // The stream stays open until the enclosing block ends, which writes out its last bytes
        // before the console starts.
        std::ofstream big(dir + "/mass0/BIG.BIN", std::ios::binary);
        for (int i = 0; i < 256; i++)
            big.write(block.data(), (std::streamsize)block.size());
        for (int i = 0; i < 2000; i++) {
            // A hundred files go in each of 20 folders, D0 to D19: file 1234 lands in D12 with
            // 1000 + 1234 = 2234 bytes.
            std::string sub = dir + "/mass0/TREE/D" + std::to_string(i / 100);
            fs::create_directories(sub);
            std::ofstream(sub + "/F" + std::to_string(i) + ".BIN", std::ios::binary)
                << std::string(1000 + i % 3000, 'f');
        }
    }
    sim::setConsoleDir(dir);
    sim::resetConsole();
    sim::gs::setWindowAllowed(false);
    // The console runs on virtual time, but the measurements read the host's steady clock and so
    // stay real.
    sim::setVirtualClock(true);
    sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image");
    lngSetDefaults();
    initConfig();
    romTvMode = 1;
    initScreen();
    initPads();

    // Larger than any real run, so the first round always replaces these and the minimum of three
    // remains.
    double bigCp = 1e9, bigEngine = 1e9, treeCp = 1e9, treeEngine = 1e9;
    for (int round = 0; round < 3; round++) {
        bigCp = std::min(bigCp, viaCp(dir + "/mass0/BIG.BIN", dir + "/cp/BIG.BIN"));
        bigEngine = std::min(bigEngine, viaEngine("BIG.BIN"));
        // Each round needs a new target name, because cp -r into an existing folder would put the
        // tree inside it.
        treeCp = std::min(treeCp, viaCp(dir + "/mass0/TREE", dir + "/cp/TREE" + std::to_string(round)));
        // The engine always writes to the same TREE, so the last round's copy goes first; in round
        // 0 there is none and this does nothing.
        fs::remove_all(dir + "/mass1/TREE");
        treeEngine = std::min(treeEngine, viaEngine("TREE"));
        // Without these two removals the next round would overwrite existing big files instead of
        // creating them.
        fs::remove(dir + "/cp/BIG.BIN");
        fs::remove(dir + "/mass1/BIG.BIN");
    }
    std::printf("best of 3, mass0: to mass1:\n");
    // A ratio above 1 means copyEntry was slower: 0.30 s against 0.25 s prints 1.20.
    std::printf("256 MB file: copyEntry %.3f s, cp %.3f s, ratio %.2f (goal 1.20 or less)\n", bigEngine, bigCp,
                bigEngine / bigCp);
    std::printf("2000 files:  copyEntry %.3f s, cp %.3f s, ratio %.2f\n", treeEngine, treeCp, treeEngine / treeCp);
    // Only a folder made by this run is deleted; one named on the command line keeps its trees.
    if (argc <= 1) fs::remove_all(dir);
    return 0;
}
