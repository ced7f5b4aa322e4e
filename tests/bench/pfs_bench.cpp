// Times a 64 MB file written into a PFS volume in 128 KB requests and read
// back, against the same bytes through plain host file I/O, and a folder of
// 2000 files listed through the pfs device (dopen, dread with each entry's
// status). Prints milliseconds and the ratio.
//   pfs_bench [ROUNDS]        both
//   pfs_bench list [ROUNDS]   the listing only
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
#include "core/device_table.h"
#include "hdd/apa.h"
#include "hdd/pfs_volume.h"

namespace fs = std::filesystem;
namespace pfs = sim::hdd::pfs;

// Wall time of the host, whatever the console's clock does.
static double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// 2000 files in one folder of a partition on "pfs0:", listed whole.
static int listBench(int rounds)
{
    const int files = 2000;
    const std::string scratch = makeBenchDir();
    if (scratch.empty())
        return 1;
    sim::setConsoleDir(scratch);
    sim::resetConsole();
    if (!sim::hdd::makeBlankImage(sim::hdd::imagePath(), 1024) || sim::hdd::formatDisk() < 0)
        return 1;
    uint32_t made = 0;
    if (sim::hdd::createPartition("LIST", 128, sim::hdd::kTypePfs, &made) < 0)
        return 1;
    for (const char *m : {"dev9", "atad", "hdd_driver", "pfs_driver"}) {
        if (sim::startBuiltinModule(m, 0, nullptr, "image") != 0)
            return 1;
    }
    // The order matters: the folder can be made only once the partition is mounted on pfs0:.
    if (sim::ioMount("pfs0:", "hdd0:LIST", 0) < 0 || sim::ioMkdir("pfs0:/D", 0777) < 0)
        return 1;
    char name[64];
    for (int i = 0; i < files; i++) {
        std::snprintf(name, sizeof name, "pfs0:/D/FILE%04d.BIN", i);
        int fd = sim::ioOpen(name, FIO_O_WRONLY | FIO_O_CREAT, 0666);
        // File i holds the first i % 40 bytes of the name buffer, so sizes cycle from 0 to 39 and
        // every fortieth file is empty. An empty file's write must return 0.
        if (fd < 0 || sim::ioWrite(fd, name, i % 40) != i % 40 || sim::ioClose(fd) < 0)
            return 1;
    }
    double best = 1e30;
    for (int round = 0; round < rounds; round++) {
        // The time covers opening the folder, reading every entry with its status, and closing it.
        auto t0 = std::chrono::steady_clock::now();
        int fd = sim::ioDopen("pfs0:/D");
        if (fd < 0)
            return 1;
        iox_dirent_t e;
        int n = 0;
        uint64_t bytes = 0;
        while (sim::ioDread(fd, &e) > 0) {
            n++;
            // The top four mode bits give the type, and 0x2000 is a regular file; folder sizes
            // stay out of the sum.
            if ((e.stat.mode & 0xF000) == 0x2000)
                bytes += e.stat.size;
        }
        sim::ioDclose(fd);
        best = std::min(best, msSince(t0));
        // Expects two entries beyond the files, so 2002. The bytes are 50 full cycles of 0 + 1 +
        // ... + 39 = 780, so 39000. This holds only while the file count is a multiple of 40.
        if (n != files + 2 || bytes != (uint64_t)(files / 40) * (39 * 40 / 2)) {
            std::fprintf(stderr, "listed %d entries, %llu bytes\n", n, (unsigned long long)bytes);
            return 1;
        }
    }
    std::printf("pfs:  listing of %d files %.1f ms\n", files, best);
    sim::ioUmount("pfs0:");
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}

int main(int argc, char **argv)
{
    bool listOnly = argc > 1 && std::string(argv[1]) == "list";
    if (listOnly) {
        argc--;
        argv++;
    }
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    // The listing runs in both modes and removes its folder; the transfer test below then starts
    // on a new one.
    if (listBench(rounds) != 0) {
        std::fprintf(stderr, "listing failed\n");
        return 1;
    }
    if (listOnly)
        return 0;
    const std::string scratch = makeBenchDir();
    if (scratch.empty())
        return 1;
    sim::setConsoleDir(scratch);
    sim::resetConsole();
    // 64 MiB in 128 KiB pieces makes 512 requests.
    const size_t total = 64u << 20, chunk = 128u << 10;
    std::vector<uint8_t> data(total), back(total);
    // The pattern repeats every 251 bytes, which does not divide the request size: the first
    // request starts with 0, the second with 99. Data from the neighbouring request would
    // therefore be noticed.
    for (size_t i = 0; i < total; i++)
        data[i] = (uint8_t)(i * 7 % 251);
    std::vector<pfs::PartRange> parts = {{2048, 0x40000}};
    // The volume is formatted straight onto this range, with no partition table made first.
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
        // In the first round there is nothing to remove, and the result is ignored. Later rounds
        // need it so that each write starts on a new file.
        vol->remove("/big");
        pfs::Stat st;
        // 0x21B6 is a regular file (0x2000) with permissions 0666 octal. The inode returned in st
        // addresses the reads and writes below.
        vol->create("/big", 0x21B6, st);
        pfs::setWriteBudget(-1);
        auto t0 = std::chrono::steady_clock::now();
        for (size_t at = 0; at < total; at += chunk) {
            if (vol->write(st.inode, at, data.data() + at, chunk) != (int)chunk)
                return 1;
        }
        pfsWrite = std::min(pfsWrite, msSince(t0));
        // Overwritten each round, so the count printed is the last round's, while the times are
        // the best of all rounds.
        writes = pfs::writesDone();
        t0 = std::chrono::steady_clock::now();
        for (size_t at = 0; at < total; at += chunk) {
            if (vol->read(st.inode, at, back.data() + at, chunk) != (int)chunk)
                return 1;
        }
        pfsRead = std::min(pfsRead, msSince(t0));
        // Checked after the clock was read, so the comparison costs no measured time.
        if (back != data)
            return 1;

        std::string host = scratch + "/host.bin";
        t0 = std::chrono::steady_clock::now();
        // A failed open needs no test of its own: the first pwrite on the bad descriptor fails and
        // ends the run.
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
    // Above 1 the PFS volume is slower than the host. Each best may come from a different round.
    std::printf("ratio: write %.2fx, read %.2fx, both %.2fx\n", pfsWrite / hostWrite, pfsRead / hostRead,
                (pfsWrite + pfsRead) / (hostWrite + hostRead));
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
