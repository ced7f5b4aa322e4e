// Times a 64 MB file written into a PFS volume in 128 KB requests and read
// back, against the same bytes through plain host file I/O. Prints
// milliseconds and the ratio.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_dir.h"
#include "core/console.h"
#include "hdd/apa.h"
#include "hdd/pfs_volume.h"

namespace fs = std::filesystem;
namespace pfs = sim::hdd::pfs;

static double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string scratch = makeBenchDir();
    if (scratch.empty())
        return 1;
    sim::setConsoleDir(scratch);
    sim::resetConsole();
    const size_t total = 64u << 20, chunk = 128u << 10;
    std::vector<uint8_t> data(total), back(total);
    for (size_t i = 0; i < total; i++)
        data[i] = (uint8_t)(i * 7 % 251);
    std::vector<pfs::PartRange> parts = {{2048, 0x40000}};
    if (!sim::hdd::makeBlankImage(sim::hdd::imagePath(), 130) || pfs::format(parts) < 0) {
        std::fprintf(stderr, "no volume\n");
        return 1;
    }
    int writes = 0;
    double pfsWrite = 1e30, pfsRead = 1e30, hostWrite = 1e30, hostRead = 1e30;
    for (int round = 0; round < rounds; round++) {
        std::unique_ptr<pfs::Volume> vol;
        if (pfs::Volume::mount(parts, false, vol) < 0)
            return 1;
        vol->remove("/big");
        pfs::Stat st;
        vol->create("/big", 0x21B6, st);
        pfs::setWriteBudget(-1);
        auto t0 = std::chrono::steady_clock::now();
        for (size_t at = 0; at < total; at += chunk) {
            if (vol->write(st.inode, at, data.data() + at, chunk) != (int)chunk)
                return 1;
        }
        pfsWrite = std::min(pfsWrite, msSince(t0));
        writes = pfs::writesDone();
        t0 = std::chrono::steady_clock::now();
        for (size_t at = 0; at < total; at += chunk) {
            if (vol->read(st.inode, at, back.data() + at, chunk) != (int)chunk)
                return 1;
        }
        pfsRead = std::min(pfsRead, msSince(t0));
        if (back != data)
            return 1;

        std::string host = scratch + "/host.bin";
        t0 = std::chrono::steady_clock::now();
        int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        for (size_t at = 0; at < total; at += chunk) {
            if (::pwrite(fd, data.data() + at, chunk, (off_t)at) != (ssize_t)chunk)
                return 1;
        }
        ::close(fd);
        hostWrite = std::min(hostWrite, msSince(t0));
        t0 = std::chrono::steady_clock::now();
        fd = ::open(host.c_str(), O_RDONLY);
        for (size_t at = 0; at < total; at += chunk) {
            if (::pread(fd, back.data() + at, chunk, (off_t)at) != (ssize_t)chunk)
                return 1;
        }
        ::close(fd);
        hostRead = std::min(hostRead, msSince(t0));
    }
    std::printf("pfs:  write %.1f ms, read %.1f ms\n", pfsWrite, pfsRead);
    std::printf("pfs:  %.1f disk writes per request\n", (double)writes / (total / chunk));
    std::printf("host: write %.1f ms, read %.1f ms\n", hostWrite, hostRead);
    std::printf("ratio: write %.2fx, read %.2fx, both %.2fx\n", pfsWrite / hostWrite, pfsRead / hostRead,
                (pfsWrite + pfsRead) / (hostWrite + hostRead));
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
