// Start-up to the first drawn frame of the main menu, in wall time: runs
// velmorant on a small console whose script takes one shot a few vsyncs in and
// ends; the whole run, checked to have shown the menu, bounds the time to its
// first frame. Prints the median of several runs; fails above 200 ms.
//   startup_bench [VELMORANT_BINARY]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gs/gs_sim.h"

namespace fs = std::filesystem;

int main(int argc, char **argv)
{
    fs::path bin = argc > 1 ? fs::path(argv[1]) : fs::read_symlink("/proc/self/exe").parent_path().parent_path() /
                                                       "launcher" / "velmorant";
    fs::path dir = fs::temp_directory_path() / ("vel_startup_bench_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "mc0" / "BOOT");
    fs::create_directories(dir / "rom0");
    fs::create_directories(dir / "mass0");
    std::ofstream(dir / "rom0" / "ROMVER") << "0160EC20040614";
    std::ofstream(dir / "mc0" / "BOOT" / "VELMORANT.CNF")
        << "CNF_version = 3\r\nLK_Square_E1 = mc0:/APPS/X.ELF\r\nLK_Cross_E1 = mass:/APPS/Y.ELF\r\n";
    const int shots = 1;
    {
        std::ofstream script(dir / "run.script");
        for (int i = 0; i < shots; i++)
            script << "wait 50\nshot f" << i << ".png\n";
    }
    // A shot shows the menu once its frame has text on it.
    auto menuShown = [&] {
        for (int i = 0; i < shots; i++) {
            sim::gs::Image img;
            if (!sim::gs::readPng((dir / ("f" + std::to_string(i) + ".png")).string(), img))
                continue;
            for (uint32_t px : img.px)
                if (px & 0xFFFFFF)
                    return true;
        }
        return false;
    };

    const int runs = 7;
    std::vector<double> ms;
    for (int i = 0; i < runs; i++) {
        for (int k = 0; k < shots; k++)
            fs::remove(dir / ("f" + std::to_string(k) + ".png"));
        std::string cmd = "'" + bin.string() + "' --console '" + dir.string() + "' --headless --script '" +
                          (dir / "run.script").string() + "' > /dev/null 2>&1";
        auto t0 = std::chrono::steady_clock::now();
        int st = std::system(cmd.c_str());
        auto t1 = std::chrono::steady_clock::now();
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0 || !menuShown()) {
            std::fprintf(stderr, "startup_bench: run %d did not reach a drawn frame\n", i);
            fs::remove_all(dir);
            return 2;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    fs::remove_all(dir);
    std::sort(ms.begin(), ms.end());
    double median = ms[runs / 2];
    std::printf("start-up to the first menu frame: median %.1f ms, best %.1f ms, worst %.1f ms (%d runs)\n", median,
                ms.front(), ms.back(), runs);
    return median < 200.0 ? 0 : 1;
}
