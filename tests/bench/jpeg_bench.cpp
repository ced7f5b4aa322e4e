// Times one viewer picture load of a 4000 x 3000 photo: decode, the two
// resampling passes and the upload to the 640 x 512 texture, through the
// console's USB device. Against it, djpeg decoding the same file at full
// size to /dev/null: the decode alone is the floor. Prints both and their
// ratio (goal: within 1.5).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_dir.h"
#include "core/console.h"
#include "ee/stream.h"
#include "launcher/draw.h"
#include "launcher/jpeg_layer.h"
#include "launcher/settings.h"
#include "launcher/skin.h"
#include "launcher/startup.h"

namespace fs = std::filesystem;

static double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A photo-like picture: smooth shapes with grain, as a camera gives.
static bool writePhoto(const fs::path &ppm, int w, int h)
{
    // The stream writes a binary PPM: a text header with the size and the maximum sample value
    // 255, then three bytes a pixel, row after row.
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    // The fixed seed gives the same grain, and so the same picture, on every run.
    std::mt19937 rng(1);
    std::vector<unsigned char> row(size_t(w) * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int grain = int(rng() % 24);
            // The mask lets red wrap near the right edge: at x = 3999 the ramp gives 254, and a
            // grain of 23 makes 277, stored as 21.
            row[3 * x] = (unsigned char)((x * 255 / w + grain) & 0xFF);
            row[3 * x + 1] = (unsigned char)(((x + y) * 200 / (w + h) + grain) & 0xFF);
            // Cells of 97 by 61 pixels alternate between 180 and 60, which gives the picture hard
            // edges. With the largest grain the sum is 203, so blue needs no mask.
            row[3 * x + 2] = (unsigned char)(((x / 97 + y / 61) % 2 ? 180 : 60) + grain);
        }
        out.write(reinterpret_cast<const char *>(row.data()), std::streamsize(row.size()));
    }
    // A stream's failure state sticks, so this one test covers the writes of all rows before it.
    return bool(out);
}

// Makes the JPEG once, then takes the best of several rounds for each of four times: the viewer's
// load, djpeg as a separate process, the launcher's decoder reading through mass:, and the same
// decoder reading the host file. Comparing the last two shows the cost of the console's file path,
// while the first against the third shows what resampling and upload add.
int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::string scratch = makeBenchDir();
    if (scratch.empty())
        return 1;
    fs::path dir = scratch;
    fs::create_directories(dir / "mass0");
    const fs::path ppm = dir / "photo.ppm", jpg = dir / "mass0/PHOTO.JPG";
    std::string encode = "cjpeg -quality 90 -outfile '" + jpg.string() + "' '" + ppm.string() + "'";
    // The && keeps cjpeg from running on a picture that was not fully written.
    if (!writePhoto(ppm, 4000, 3000) || std::system(encode.c_str()) != 0) {
        std::fprintf(stderr, "could not make the picture (cjpeg)\n");
        return 1;
    }
    // The PPM takes about 36 MB (4000 * 3000 * 3 bytes) and is not needed once encoded.
    fs::remove(ppm);

    sim::setConsoleDir(dir.string());
    sim::resetConsole();
    sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image");
    romTvMode = 1;
    initConfig();
    initScreen();

    const std::string djpeg = "djpeg -outfile /dev/null '" + jpg.string() + "'";
    double best = 1e9, floor = 1e9;
    for (int i = 0; i < rounds; i++) {
        auto t0 = std::chrono::steady_clock::now();
        // Rotation and full screen are globals, reset before each load so that all rounds start
        // from the same view state.
        picRotation = 0;
        picFullScreen = 0;
        loadSkin(SKIN_VIEWER_PICTURE, "mass:/PHOTO.JPG", 0);
        best = std::min(best, msSince(t0));
        // Without this check a failed load could count as a very fast one.
        if (!viewerPictureLoaded) {
            std::fprintf(stderr, "the picture did not load\n");
            return 1;
        }
        // This time also includes starting a shell and the djpeg process.
        t0 = std::chrono::steady_clock::now();
        if (std::system(djpeg.c_str()) != 0)
            return 1;
        floor = std::min(floor, msSince(t0));
    }
    double decodeOnly = 1e9;
    for (int i = 0; i < rounds; i++) {
        auto t0 = std::chrono::steady_clock::now();
        FILE *f = ps2Fopen("mass:/PHOTO.JPG", "r");
        jpgData *j = jpgOpenFILE(f, 1);
        // The callback drops each row, so neither resampling nor upload is part of this time.
        jpgReadRows(j, [](void *, const uint8_t *) {}, nullptr);
        // The decoder is closed while its FILE is still open; the FILE is then closed separately.
        jpgClose(j);
        std::fclose(f);
        decodeOnly = std::min(decodeOnly, msSince(t0));
    }
    double hostDecode = 1e9;
    for (int i = 0; i < rounds; i++) {
        auto t0 = std::chrono::steady_clock::now();
        // Only the way of opening differs from the loop above: plain fopen on the host path
        // instead of ps2Fopen on mass:.
        FILE *f = std::fopen(jpg.c_str(), "rb");
        jpgData *j = jpgOpenFILE(f, 1);
        jpgReadRows(j, [](void *, const uint8_t *) {}, nullptr);
        jpgClose(j);
        std::fclose(f);
        hostDecode = std::min(hostDecode, msSince(t0));
    }
    std::printf("decode only %.1f, from a host file %.1f\n", decodeOnly, hostDecode);
    std::printf("4000x3000 to %dx%d: load %.1f ms, djpeg full decode %.1f ms, ratio %.2f\n", viewerPicture.Width,
                viewerPicture.Height, best, floor, best / floor);
    std::error_code ec;
    // With an error_code the removal reports failure without throwing, so leftover files do not
    // change the exit status.
    fs::remove_all(dir, ec);
    return 0;
}
