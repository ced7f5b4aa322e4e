// Copies between two USB units through copyEntry, headless, against the
// host's own tools on the same folders in the same run; prints medians of
// several rounds and their ratios:
//   a 256 MB file against dd bs=128K, on the virtual clock and on the real
//   one (paced to the video rate as a window run is);
//   2000 small files in 20 folders, and 2000 in one folder, against cp -r;
//   the 256 MB file onto a unit with a size limit that holds 2000 files,
//   against the same copy without the limit.
//   copy_bench [ROUNDS [FOLDER [CASES]]]   (default: 5 rounds, a new folder under
//   /tmp, all cases "vrtfl": virtual, real-time, tree, flat, limit)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_dir.h"
#include "bench_listed.h"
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
#include "launcher/timer.h"

namespace fs = std::filesystem;

namespace {

// Host folder that serves as the console's; main sets it before anything else reads it. It is
// joined to paths without a slash, so each suffix brings its own.
std::string dir;

// Reads the host's steady clock, which setVirtualClock does not touch, so virtual and real-time
// copies are measured in the same seconds.
double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Takes its own copy, so the sort leaves the row's samples in round order. An even count averages
// the middle two: 1, 2, 4, 9 gives 3. The list must not be empty, which main ensures by printing
// only rows that have samples.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Copies one entry of mass0 and returns its seconds. The entry is looked up before the clock
// starts, so the listing is not counted. The copy engine keeps its state in globals, so they are
// set afresh for every call. A failed copy ends the program and leaves no time in the medians.
double viaEngine(const char *to, const char *name)
{
    DirEntry e = listed("mass0:/", name);
    pasteMode = PASTE_PLAIN;
    copyWrittenTotal = 0;
    copyStartTime = timerMs();
    copyLevelFd[0] = -1;
    copyLevelMode[0] = 0;
    auto t0 = std::chrono::steady_clock::now();
    int r = copyEntry(to, "mass0:/", e, 0);
    double t = seconds(t0);
    if (r < 0) {
        std::fprintf(stderr, "copyEntry of %s: %d\n", name, r);
        std::exit(1);
    }
    return t;
}

// The time includes starting the shell and the tool. A non-zero exit status ends the benchmark, so
// a failed host copy never becomes a sample.
double viaShell(const std::string &cmd)
{
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0)
        std::exit(1);
    return seconds(t0);
}

// Compares contents with diff for a folder and cmp for a file. Callers run it outside the timed
// part and before they remove the copy.
void same(const std::string &a, const std::string &b)
{
    std::string cmd = fs::is_directory(a) ? "diff -r -q '" + a + "' '" + b + "' >/dev/null" : "cmp -s '" + a + "' '" + b + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "copy differs: %s %s\n", a.c_str(), b.c_str());
        std::exit(1);
    }
}

// File i goes to folder D(i % folders) and has 1000 + i % 3000 bytes: of 2000 files in 20 folders,
// F0 and F20 share D0, each folder gets 100, and sizes run from 1000 to 2999. With one folder the
// files lie directly in root.
void tree(const std::string &root, int files, int folders)
{
    for (int i = 0; i < files; i++) {
        std::string sub = root + (folders > 1 ? "/D" + std::to_string(i % folders) : "");
        fs::create_directories(sub);
        std::ofstream(sub + "/F" + std::to_string(i) + ".BIN", std::ios::binary) << std::string(1000 + i % 3000, 'f');
    }
}

// Samples are in seconds, one per round in each list. The goal is the highest wanted engine/host
// ratio, and 0 means none. For the limited row, host holds engine copies too, made without the
// limit.
struct Row {
    const char *what;
    std::vector<double> engine, host;
    const char *against;
    double goal;
};

void print(const Row &r)
{
    double e = median(r.engine), h = median(r.host);
    std::printf("%-46s %8.3f s  %-10s %8.3f s  ratio %6.2f", r.what, e, r.against, h, e / h);
    // Without a goal the format has no conversion; printf then ignores the extra argument.
    std::printf(r.goal > 0 ? "  (goal %.1f)\n" : "\n", r.goal);
}

}  // namespace

int main(int argc, char **argv)
{
    // Text that is no number reads as 0 and is raised to one round.
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    dir = argc > 2 && *argv[2] ? argv[2] : makeBenchDir();
    const std::string cases = argc > 3 ? argv[3] : "vrtfl";
    auto wanted = [&](char c) { return cases.find(c) != std::string::npos; };
    if (dir.empty())
        return 1;
    for (const char *f : {"/mass0", "/mass1", "/mass2", "/cp"})
        fs::create_directories(dir + f);
    {
        std::vector<char> block(1 << 20);
        std::ofstream big(dir + "/mass0/BIG.BIN", std::ios::binary);
        for (int i = 0; i < 256; i++) {
            // Marks the first byte of each 512-byte sector with block plus sector number, cut to a
            // byte: block 2, sector 3 starts with 5. Neighbouring sectors differ, so the
            // comparison notices a sector that slipped by one.
            for (size_t j = 0; j < block.size(); j += 512) block[j] = char(i + j / 512);
            big.write(block.data(), (std::streamsize)block.size());
        }
    }
    tree(dir + "/mass0/TREE", 2000, 20);
    tree(dir + "/mass0/FLAT", 2000, 1);
    tree(dir + "/mass2/HELD", 2000, 20);

    sim::setConsoleDir(dir);
    sim::resetConsole();
    sim::gs::setWindowAllowed(false);
    sim::setVirtualClock(true);
    sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image");
    lngSetDefaults();
    initConfig();
    romTvMode = 1;
    initScreen();
    initPads();

    // The command stops inside an open quote; each use appends the output path and the closing
    // quote.
    const std::string big = dir + "/mass0/BIG.BIN", dd = "dd bs=128K status=none if='" + big + "' of='";
    Row bigVirtual{"256 MB file, virtual clock", {}, {}, "dd bs=128K", 1.3};
    Row bigReal{"256 MB file, real-time clock", {}, {}, "dd bs=128K", 1.5};
    Row spread{"2000 small files in 20 folders", {}, {}, "cp -r", 2.5};
    Row flat{"2000 small files in one folder", {}, {}, "cp -r", 3.0};
    Row limited{"256 MB file onto a limited unit of 2000 files", {}, {}, "no limit", 1.2};
    Row limitedDd{"the same", {}, {}, "dd bs=128K", 0};
    for (int round = 0; round < rounds; round++) {
        if (wanted('v')) {
            bigVirtual.host.push_back(viaShell(dd + dir + "/cp/BIG.BIN'"));
            bigVirtual.engine.push_back(viaEngine("mass1:/", "BIG.BIN"));
            if (round == 0) same(big, dir + "/mass1/BIG.BIN");
            fs::remove(dir + "/mass1/BIG.BIN");
        }
        if (wanted('r')) {
            // Only the two timed copies run on the real clock; the virtual one is back before the
            // comparison.
            sim::setVirtualClock(false);
            bigReal.host.push_back(viaShell(dd + dir + "/cp/BIG.BIN'"));
            bigReal.engine.push_back(viaEngine("mass1:/", "BIG.BIN"));
            sim::setVirtualClock(true);
            if (round == 0) same(big, dir + "/mass1/BIG.BIN");
            fs::remove(dir + "/mass1/BIG.BIN");
        }
        for (Row *r : {&spread, &flat}) {
            if (!wanted(r == &spread ? 't' : 'f')) continue;
            const char *name = r == &spread ? "TREE" : "FLAT";
            // cp -r would merge into a folder left by the round before, so the old copy goes
            // first.
            fs::remove_all(dir + "/cp/" + name);
            r->host.push_back(viaShell("cp -r '" + dir + "/mass0/" + name + "' '" + dir + "/cp/'"));
            r->engine.push_back(viaEngine("mass1:/", name));
            if (round == 0) same(dir + "/mass0/" + name, dir + "/mass1/" + name);
            fs::remove_all(dir + "/mass1/" + name);
        }

        // mass2 holds 2000 files; with and without a size far above them.
        if (!wanted('l')) continue;
        // The two copies take turns at going first.
        for (int turn = 0; turn < 2; turn++) {
            // Round 0 starts without the limit, round 1 with it, and so on.
            bool withLimit = (turn + round) % 2 == 1;
            if (withLimit) {
                // The limit lives in a file beside the unit's folder, here 1099511627776. It is
                // removed after the copy so that the next unlimited turn finds none.
                std::ofstream(dir + "/mass2.limit") << (1LL << 40) << "\n";
                limitedDd.host.push_back(viaShell(dd + dir + "/cp/BIG.BIN'"));
                limited.engine.push_back(viaEngine("mass2:/", "BIG.BIN"));
                // One engine time serves two rows: against the unlimited copy and against dd.
                limitedDd.engine.push_back(limited.engine.back());
                if (round == 0) same(big, dir + "/mass2/BIG.BIN");
                fs::remove(dir + "/mass2.limit");
                fs::remove(dir + "/cp/BIG.BIN");
            } else {
                limited.host.push_back(viaEngine("mass2:/", "BIG.BIN"));
            }
            // Both turns must begin with the same 2000 files on the unit.
            fs::remove(dir + "/mass2/BIG.BIN");
        }
    }
    std::printf("mass0: to another unit through copyEntry, medians of %d rounds\n", rounds);
    for (const Row *r : {&bigVirtual, &bigReal, &spread, &flat, &limited, &limitedDd})
        if (!r->engine.empty()) print(*r);
    // A folder named on the command line stays, with the files made in it.
    if (argc <= 2) fs::remove_all(dir);
    return 0;
}
