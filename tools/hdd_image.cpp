// Makes and edits the simulated console's hard disk image (DIR/hdd0.img):
//   velmorant-hdd DIR create SIZE_MB [--force]  blank image with a fresh APA
//                                           table; over an image only with --force
//   velmorant-hdd DIR format                fresh table on the image there
//   velmorant-hdd DIR add NAME SIZE_MB [pfs|hdl]
//   velmorant-hdd DIR remove NAME
//   velmorant-hdd DIR rename NAME NEWNAME
//   velmorant-hdd DIR list
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/console.h"
#include "hdd/apa.h"

using namespace sim::hdd;

namespace {

// Returns 2, which keeps a malformed command line apart from the 1 given when an operation fails.
int usage()
{
    std::fprintf(stderr,
                 "usage: velmorant-hdd DIR create SIZE_MB [--force] | format | add NAME SIZE_MB [pfs|hdl] |\n"
                 "                     remove NAME | rename NAME NEWNAME | list\n");
    return 2;
}

// Expects the negative codes that report() filters out; a code without a case gets the general
// wording.
const char *resultWords(int r)
{
    switch (r) {
    case -2: return "there is no partition of that name";
    case -5: return "the image cannot be read or its partition table is damaged";
    case -13: return "the system partitions cannot be changed";
    case -17: return "a partition of that name already exists";
    case -19: return "the console folder holds no hdd0.img";
    case -22: return "the name or size is not valid (names: 1 to 32 characters that can name a folder)";
    case -28: return "there is not enough free space on the disk";
    default: return "the disk could not be changed";
    }
}

// Turns a result into an exit status: zero and above is silent success, while a negative one is
// explained on stderr. For example, -28 from "add" prints the free space message after "add:" and
// returns 1.
int report(int r, const char *what)
{
    if (r < 0)
        std::fprintf(stderr, "velmorant-hdd: %s: %s\n", what, resultWords(r));
    return r < 0 ? 1 : 0;
}

// The table can hold types that "add" cannot create, so "list" needs the system and fallback names
// too.
const char *typeName(uint16_t t)
{
    switch (t) {
    case kTypeMbr: return "system";
    case kTypePfs: return "pfs";
    case kTypeHdl: return "hdl";
    default: return "other";
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    // Comes before any command because the disk calls below take no folder argument.
    sim::setConsoleDir(argv[1]);
    std::string cmd = argv[2];
    // A fifth word other than --force fails this test and ends at the usage text, so a mistyped
    // flag never replaces a disk.
    if (cmd == "create" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "--force"))) {
        // Here argc of 5 already means --force was given.
        if (imagePresent() && argc != 5) {
            std::fprintf(stderr, "velmorant-hdd: %s already holds a disk; create --force replaces it and all it holds\n",
                         argv[1]);
            return 1;
        }
        // Text without a leading number reads as 0 and is turned away by the minimum below. The
        // signed type lets a negative size be caught there too, before the cast to uint64_t could
        // make it huge.
        long mb = std::strtol(argv[3], nullptr, 10);
        if (mb < 1024) {
            std::fprintf(stderr, "velmorant-hdd: a disk needs at least 1024 MB\n");
            return 1;
        }
        // This call gives only true or false, so a failure borrows -5 to get its wording from
        // resultWords().
        if (!makeBlankImage(imagePath(), (uint64_t)mb))
            return report(-5, "create");
        return report(formatDisk(), "format");
    }
    if (cmd == "format" && argc == 3)
        return report(formatDisk(), "format");
    if (cmd == "add" && (argc == 5 || argc == 6)) {
        std::string kind = argc == 6 ? argv[5] : "pfs";
        // The match is exact: "PFS" gets the usage text and nothing is created.
        if (kind != "pfs" && kind != "hdl")
            return usage();
        // Filled in by createPartition() and printed only on success. The size is not checked
        // here; a refusal comes back as a negative result.
        uint32_t made = 0;
        int r = createPartition(argv[3], (uint32_t)std::strtoul(argv[4], nullptr, 10),
                                kind == "pfs" ? kTypePfs : kTypeHdl, &made);
        if (r == 0)
            std::printf("%s: %u MB\n", argv[3], made);
        return report(r, "add");
    }
    if (cmd == "remove" && argc == 4)
        return report(removePartition(argv[3]), "remove");
    if (cmd == "rename" && argc == 5)
        return report(renamePartition(argv[3], argv[4]), "rename");
    if (cmd == "list" && argc == 3) {
        std::vector<Entry> table;
        int r = readTable(table);
        // Rows are printed before the result is judged, so entries handed back along with an error
        // still show. Lengths are divided down to whole MB: two and a half times kSectorsPerMB
        // prints as 2.
        for (const Entry &e : table)
            std::printf("%-32s %-6s %s start 0x%08X %6u MB\n", e.name().c_str(), typeName(e.header.type),
                        e.isSub() ? "sub " : "main", e.header.start, e.header.length / kSectorsPerMB);
        return report(r, "list");
    }
    // Also reached by a known command with the wrong number of words, such as "list" with a name
    // after it.
    return usage();
}
