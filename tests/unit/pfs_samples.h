// The sample PFS disks made by an independent tool: what each holds, and a
// scratch copy of one to work on.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pfs_image.h"
#include "scratch_dir.h"

namespace pfssample {

// Lists what each sample disk must contain and unpacks a chosen one into a folder. A Sample ties
// an archive name to the function that returns its entries and to its free-zone count; passing the
// same name to unpack gives the path of the image. The entry lists are built on first call and
// live until the program ends, so the references handed out can be kept.
struct Entry {
    const char *path;
    bool folder;
    uint64_t size;
    const char *sha256;  // files only
};

// 2026-01-01 18:04:05 as the tool stored it.
constexpr uint8_t kStamp[8] = {0, 5, 4, 18, 1, 1, 0xEA, 0x07};

// A named object because filesEntries() stores its c_str() pointer, which must stay valid as long
// as that list does.
inline const std::string kLongName =
    "/nabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij"
    "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcde.txt";

inline const std::vector<Entry> &minEntries()
{
    static const std::vector<Entry> e{{"/", true, 512, nullptr}};
    return e;
}

inline const std::vector<Entry> &filesEntries()
{
    // The sizes sit on edges: 511 is a byte short of a sector, 8192 fills one zone and 8193 needs
    // a second. Files of equal size share a hash, as the two one.bin do.
    static const std::vector<Entry> e{
        {"/", true, 512, nullptr},
        {"/empty.bin", false, 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"/one.bin", false, 1, "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
        {"/s511.bin", false, 511, "98a32bd66c8e9b2a3858c7b4fc83141d63b09a37d141ff502a7d7437bb6e11d2"},
        {"/z8192.bin", false, 8192, "1c3fdaf62acfdf875b687f17bf904ff52517bc2231e7b490437ac00c3ce3b81e"},
        {"/z8193.bin", false, 8193, "c40e19879d4cb3f2c58a0446dc53a1b7b03ee558c6348df14dff8565eb167751"},
        {"/k100000.bin", false, 100000, "96ad0ddabe9c733d4550fde750255a94806811029be67504bd9bd68e556686b9"},
        {"/m3.bin", false, 3145728, "f1c2e3c1532b6207595095f73b96401568e74d75c9120a35217b357263370960"},
        {kLongName.c_str(), false, 200, "fcfa8eb2ae47de09df3e42e48371d9ea7446fb378097f8ef9bf743d9856f50b6"},
        {"/DIR1", true, 512, nullptr},
        {"/DIR1/one.bin", false, 1, "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
        {"/DIR1/z8193.bin", false, 8193, "c40e19879d4cb3f2c58a0446dc53a1b7b03ee558c6348df14dff8565eb167751"},
        {"/A", true, 512, nullptr},
        {"/A/B", true, 512, nullptr},
        {"/A/B/C", true, 512, nullptr},
        {"/A/B/C/deep.bin", false, 12345, "8f50ee73cda29657e5869e0e27fd26671fb3d8bb8de9919955e1cc094b66be91"},
    };
    return e;
}

inline const std::vector<Entry> &subsEntries()
{
    // span.bin is 130 MiB, more than the 128 MiB main part, so its data must run on into the sub.
    static const std::vector<Entry> e{
        {"/", true, 512, nullptr},
        {"/s511.bin", false, 511, "98a32bd66c8e9b2a3858c7b4fc83141d63b09a37d141ff502a7d7437bb6e11d2"},
        {"/SUBDIR", true, 512, nullptr},
        {"/SUBDIR/z8193.bin", false, 8193, "c40e19879d4cb3f2c58a0446dc53a1b7b03ee558c6348df14dff8565eb167751"},
        {"/span.bin", false, 136314880, "d3c9ca26965cca7e3197a9bf22659df77d5c170f077c0aa4585b4af6c84e41dd"},
    };
    return e;
}

struct Sample {
    const char *name;
    const std::vector<Entry> &(*entries)();
    uint64_t freeZones;
};

// Free zones: the layout's reserved zones and each file's inode and data
// zones taken from a 128 MiB main part (and a 128 MiB sub).
inline const std::vector<Sample> &samples()
{
    // For pfs-files, 11 files and 4 folders below the root take 15 inode zones, the folders 4 data
    // zones and the files 408: 15852 - 427 = 15425.
    static const std::vector<Sample> s{
        {"pfs-min", minEntries, 15852}, {"pfs-files", filesEntries, 15425}, {"pfs-subs", subsEntries, 15586}};
    return s;
}

// Unpacks NAME.tar.xz into dir; the image's path, "" on failure.
inline std::string unpack(const std::string &name, const std::string &dir)
{
    // The quotes keep spaces in dir intact; neither name nor dir may itself hold a single quote.
    std::string cmd = "tar xJf '" + std::string(VEL_FIXTURES) + "/pfs/" + name + ".tar.xz' -C '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) return "";
    return dir + "/" + name + ".img";
}

}  // namespace pfssample
