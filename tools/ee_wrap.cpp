// Wraps a host executable as an EE image: ee_wrap ADDRESS LIMIT IN OUT.
// The image's segment is loaded at ADDRESS and must end at or below LIMIT
// (0 for none).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include "core/ee_image.h"

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: ee_wrap ADDRESS LIMIT IN OUT\n");
        return 2;
    }
    unsigned long addr = std::strtoul(argv[1], nullptr, 0);
    unsigned long limit = std::strtoul(argv[2], nullptr, 0);
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "ee_wrap: cannot read %s\n", argv[3]);
        return 1;
    }
    std::vector<uint8_t> host((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint8_t> image = eeimg::wrap(host, (uint32_t)addr);
    if (image.empty()) {
        std::fprintf(stderr, "ee_wrap: cannot pack %s\n", argv[3]);
        return 1;
    }
    const unsigned long end = addr + (image.size() - 0x60);
    if ((limit && end > limit) || end > (32ul << 20)) {
        std::fprintf(stderr, "ee_wrap: %s needs 0x%lx..0x%lx, past 0x%lx\n", argv[3], addr, end,
                     limit ? limit : (32ul << 20));
        return 1;
    }
    std::ofstream out(argv[4], std::ios::binary);
    out.write(reinterpret_cast<const char *>(image.data()), (std::streamsize)image.size());
    return out ? 0 : 1;
}
