// Writes and reads a 64 MB file on "mass:" through fileXio in 128 KB
// requests, and the same with plain host calls on the same disk; prints the
// times and their ratio (goal: within 1.3x).
//   file_io_bench [FOLDER]   (default: a new folder under /tmp)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_dir.h"
#include "core/console.h"
#include "ee/fileXio_rpc.h"

namespace {

// 64u << 20 is 67108864 bytes, exactly 512 requests of 131072. The write loops step by kChunk and
// compare only the running total, so a size that is not a multiple of kChunk would be rounded up
// to the next whole request.
constexpr size_t kFile = 64u << 20;
constexpr size_t kChunk = 128u << 10;

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds. The 1e9 start values lose to the first real measurement in std::min, and the write and
// read minima may come from different rounds.
struct Times {
    double write = 1e9, read = 1e9;
};

// The write half creates the file that the read half then reads, so their order matters. Both
// timings include the open and the close.
void viaDevice(std::vector<char> &buf, Times &best)
{
    auto t0 = std::chrono::steady_clock::now();
    int fd = fileXioOpen("mass:/bench.bin", 0x601, 0777);
    for (size_t done = 0; done < kFile; done += kChunk) fileXioWrite(fd, buf.data(), int(kChunk));
    fileXioClose(fd);
    best.write = std::min(best.write, seconds(t0));
    t0 = std::chrono::steady_clock::now();
    fd = fileXioOpen("mass:/bench.bin", 0, 0);
    // A return of zero at the end of the file or a negative error code ends the loop.
    while (fileXioRead(fd, buf.data(), int(kChunk)) > 0) {
    }
    fileXioClose(fd);
    best.read = std::min(best.read, seconds(t0));
}

// Mirrors viaDevice step by step with the same buffer and request size. There is no fsync, so the
// write time covers handing the data to the kernel, not its arrival on the disk.
void viaHost(const std::string &path, std::vector<char> &buf, Times &best)
{
    auto t0 = std::chrono::steady_clock::now();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    for (size_t done = 0; done < kFile; done += kChunk)
        if (::write(fd, buf.data(), kChunk) < 0) break;
    ::close(fd);
    best.write = std::min(best.write, seconds(t0));
    t0 = std::chrono::steady_clock::now();
    fd = ::open(path.c_str(), O_RDONLY);
    while (::read(fd, buf.data(), kChunk) > 0) {
    }
    ::close(fd);
    best.read = std::min(best.read, seconds(t0));
}

}  // namespace

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : makeBenchDir();
    if (dir.empty())
        return 1;
    // The file opened as mass:/bench.bin lands in this folder, which is also where the clean-up
    // below removes it.
    std::filesystem::create_directories(dir + "/mass0");
    sim::setConsoleDir(dir);
    sim::resetConsole();
    sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image");

    std::vector<char> buf(kChunk, 'v');
    Times dev, host;
    // Taking turns within a round exposes both paths to much the same machine load.
    for (int round = 0; round < 3; round++) {
        viaHost(dir + "/host_bench.bin", buf, host);
        viaDevice(buf, dev);
    }
    std::printf("64 MB in 128 KB requests, best of 3\n");
    std::printf("write: fileXio %.3f s, host %.3f s, ratio %.2f\n", dev.write, host.write, dev.write / host.write);
    std::printf("read:  fileXio %.3f s, host %.3f s, ratio %.2f\n", dev.read, host.read, dev.read / host.read);
    // Summing first weights each direction by its time: device 0.06 + 0.03 against host 0.05 +
    // 0.025 gives 0.09 / 0.075 = 1.20. The exit status does not depend on it.
    double ratio = (dev.write + dev.read) / (host.write + host.read);
    std::printf("total ratio %.2f (goal 1.30 or less)\n", ratio);
    std::filesystem::remove(dir + "/mass0/bench.bin");
    std::filesystem::remove(dir + "/host_bench.bin");
    // A folder named on the command line stays and loses only the two bench files; a generated one
    // goes completely.
    if (argc <= 1) std::filesystem::remove_all(dir);
    return 0;
}
