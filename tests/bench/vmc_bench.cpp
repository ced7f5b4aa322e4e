// Writes a 4 MB tree of save files (32 save folders of four 32 KB files)
// into a card image on "mass:" mounted as "vmc0:", and reads it back; then
// the same tree as plain host files in the same run. Prints the times and
// their ratios as medians of several rounds (goal: within 2x each).
//   vmc_bench [ROUNDS [FOLDER]]   (default: 7 rounds, a new folder under /tmp)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench_dir.h"
#include "core/console.h"
#include "core/device_table.h"
#include "ee/fileXio_rpc.h"
#include "launcher/iop_drivers.h"

namespace {

// Each round in main writes and reads the tree on the host first, then through the card driver,
// with both passes sharing one 32 KB buffer. Each pass appends one write time and one read time to
// its own Times, and main compares the medians of these lists. The drivers must be started before
// the first round, because the card pass looks its device up by name and keeps its image on
// mass0:. Failures are gathered in a flag that decides the exit status.
constexpr int kSaves = 32;
constexpr int kFilesPerSave = 4;
constexpr size_t kFile = 32u << 10;

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Times {
    std::vector<double> write, read;
};

// Takes a copy, so sorting leaves the caller's round order alone. An even count averages the
// middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Saves 0 to 31 give BESLES-10000 to BESLES-10031, so all names have the same length.
std::string saveName(int s) { return "BESLES-" + std::to_string(10000 + s); }

bool viaCard(std::vector<char> &buf, Times &times)
{
    iop_device_t *vmc = sim::findDevice("vmc");
    iop_file_t f{};
    f.device = vmc;
    int ecc = 1;
    // Formatting goes straight to the driver's ops and comes before the mount; both stay outside
    // the timed part.
    if (!vmc || vmc->ops->format(&f, "vmc0:", "mass0:/bench.ps2", &ecc, sizeof ecc) != 0) return false;
    if (fileXioMount("vmc0:", "mass0:/bench.ps2", 0) != 0) return false;
    bool ok = true;
    auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < kSaves; s++) {
        std::string folder = "vmc0:/" + saveName(s);
        ok = ok && fileXioMkdir(folder.c_str()) == 0;
        for (int i = 0; i < kFilesPerSave; i++) {
            int fd = fileXioOpen((folder + "/F" + std::to_string(i)).c_str(), 0x601, 0666);
            // Once ok is false the && skips further transfers, though the loops still run on and a
            // time is still recorded.
            ok = ok && fd >= 0 && fileXioWrite(fd, buf.data(), int(kFile)) == int(kFile);
            fileXioClose(fd);
        }
    }
    times.write.push_back(seconds(t0));
    t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < kSaves; s++)
        for (int i = 0; i < kFilesPerSave; i++) {
            int fd = fileXioOpen(("vmc0:/" + saveName(s) + "/F" + std::to_string(i)).c_str(), 0, 0);
            ok = ok && fd >= 0 && fileXioRead(fd, buf.data(), int(kFile)) == int(kFile);
            fileXioClose(fd);
        }
    times.read.push_back(seconds(t0));
    fileXioUmount("vmc0:");
    return ok;
}

bool viaHost(const std::string &dir, std::vector<char> &buf, Times &times)
{
    // The previous round's tree has to go, since mkdir below fails on a folder that already
    // exists. The clock starts after this.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    bool ok = true;
    auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < kSaves; s++) {
        std::string folder = dir + "/" + saveName(s);
        ok = ok && ::mkdir(folder.c_str(), 0777) == 0;
        for (int i = 0; i < kFilesPerSave; i++) {
            int fd = ::open((folder + "/F" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            // A short write counts as a failure, as it does in the card pass.
            ok = ok && fd >= 0 && ::write(fd, buf.data(), kFile) == ssize_t(kFile);
            ::close(fd);
        }
    }
    times.write.push_back(seconds(t0));
    t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < kSaves; s++)
        for (int i = 0; i < kFilesPerSave; i++) {
            int fd = ::open((dir + "/" + saveName(s) + "/F" + std::to_string(i)).c_str(), O_RDONLY);
            ok = ok && fd >= 0 && ::read(fd, buf.data(), kFile) == ssize_t(kFile);
            ::close(fd);
        }
    times.read.push_back(seconds(t0));
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    // Zero, negative or non-numeric text becomes one round, so the loop always runs.
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::string dir = argc > 2 ? argv[2] : makeBenchDir();
    if (dir.empty())
        return 1;
    std::filesystem::create_directories(dir + "/mass0");
    sim::setConsoleDir(dir);
    sim::resetConsole();
    sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image");
    ensureVmcDriver();

    std::vector<char> buf(kFile);
    // The low byte repeats every 256 bytes, starting 3, 10, 17.
    for (size_t i = 0; i < kFile; i++) buf[i] = char(i * 7 + 3);
    Times card, host;
    bool ok = true;
    for (int round = 0; round < rounds; round++) {
        // The call stands before && ok so that a failed round doesn't keep later ones from
        // running.
        ok = viaHost(dir + "/host_tree", buf, host) && ok;
        ok = viaCard(buf, card) && ok;
    }
    double cw = median(card.write), cr = median(card.read), hw = median(host.write), hr = median(host.read);
    std::printf("4 MB tree: %d saves of %d files of %zu KB, card image with spare areas, medians of %d\n", kSaves,
                kFilesPerSave, kFile >> 10, rounds);
    std::printf("write: vmc0: %.4f s, host %.4f s, ratio %.2f (goal 2.00 or less)\n", cw, hw, cw / hw);
    std::printf("read:  vmc0: %.4f s, host %.4f s, ratio %.2f (goal 2.00 or less)%s\n", cr, hr, cr / hr,
                ok ? "" : "; SOME REQUESTS FAILED");
    std::filesystem::remove_all(dir + "/host_tree");
    std::filesystem::remove(dir + "/mass0/bench.ps2");
    // A folder named by the caller is kept, minus the tree and image removed above.
    if (argc <= 2) std::filesystem::remove_all(dir);
    // Only failed requests change the status; a ratio above the goal is just printed.
    return ok ? 0 : 1;
}
