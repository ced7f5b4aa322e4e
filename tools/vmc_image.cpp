// Makes a blank virtual memory card: an 8 MB card image, formatted by the
// system's own vmc_fs module, on a USB unit or host/ of a console folder.
//   velmorant-vmc DIR mass0/CARD.BIN [--ecc] [--force]
// --ecc adds the 16 spare bytes after each page; --force replaces a file.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/device_table.h"
#include "launcher/iop_drivers.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: velmorant-vmc DIR massN/FILE|host/FILE [--ecc] [--force]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    const std::string dir = argv[1], rel = argv[2];
    bool ecc = false, force = false;
    for (int i = 3; i < argc; i++) {
        if (std::strcmp(argv[i], "--ecc") == 0)
            ecc = true;
        else if (std::strcmp(argv[i], "--force") == 0)
            force = true;
        else
            return usage();
    }
    // massN/... or host/...: the device the console sees it on.
    const size_t slash = rel.find('/');
    const std::string unit = slash == std::string::npos ? "" : rel.substr(0, slash);
    const bool mass = unit.size() == 5 && unit.compare(0, 4, "mass") == 0 && unit[4] >= '0' && unit[4] <= '9';
    if ((!mass && unit != "host") || slash + 1 >= rel.size())
        return usage();
    struct stat st;
    if (::stat((dir + "/" + unit).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "velmorant-vmc: %s/%s is not a folder of the console\n", dir.c_str(), unit.c_str());
        return 1;
    }
    if (!force && ::stat((dir + "/" + rel).c_str(), &st) == 0) {
        std::fprintf(stderr, "velmorant-vmc: %s/%s is there already (--force replaces it)\n", dir.c_str(), rel.c_str());
        return 1;
    }
    sim::setConsoleDir(dir);
    sim::resetConsole();
    if (mass && sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image") < 0)
        return 1;
    ensureVmcDriver();
    iop_device_t *vmc = sim::findDevice("vmc");
    if (!vmc)
        return 1;
    const std::string path = unit + ":/" + rel.substr(slash + 1);
    iop_file_t f{};
    f.device = vmc;
    int arg = ecc ? 1 : 0;
    if (vmc->ops->format(&f, "vmc0:", path.c_str(), &arg, sizeof arg) != 0) {
        std::fprintf(stderr, "velmorant-vmc: %s could not be written\n", path.c_str());
        return 1;
    }
    std::printf("%s: a blank virtual memory card; in the file browser, R1 on it and Mount vmc0:\n", path.c_str());
    return 0;
}
