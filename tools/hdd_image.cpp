// Makes and edits the simulated console's hard disk image (DIR/hdd0.img).
// Run with no arguments or --help for the commands and exit codes.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "hdd/apa.h"
#include "hdd/host_transfer.h"
#include "hdd/old_folders.h"

using namespace sim::hdd;

namespace {

// Exit codes.
constexpr int kDone = 0, kFailed = 1, kUsage = 2, kNoDisk = 3, kHostError = 4;

// The system partitions take 768 MB, so the smallest disk leaves 256 MB, two steps of 128 MB.
constexpr long kMinDiskMB = 1024;
// The table's sector numbers are 32 bits wide.
constexpr long kMaxDiskMB = 2097151;

// The limits and exit codes appear here as plain text, so a change to the constants above has to
// be made here too.
const char kHelp[] =
    "velmorant-hdd: makes and edits a console's hard disk, DIR/hdd0.img\n"
    "\n"
    "usage: velmorant-hdd DIR COMMAND [ARGUMENTS]\n"
    "\n"
    "  create SIZE_MB [--force]  a new disk of SIZE_MB with a fresh partition table;\n"
    "                            over a disk already there only with --force, which\n"
    "                            replaces it and all it holds\n"
    "  format                    a fresh partition table on the disk there: every\n"
    "                            partition and its files go\n"
    "  add NAME SIZE_MB [pfs|hdl]  a partition (pfs by default: an empty PFS file\n"
    "                            system), its size rounded up to 128 MB steps\n"
    "  remove NAME               removes a partition and its files\n"
    "  rename NAME NEWNAME       renames a partition\n"
    "  list                      every entry of the partition table\n"
    "  ls PART [PATH]            one folder of a PFS partition (default its root):\n"
    "                            mode, size, time (console time) and name\n"
    "  put PART HOSTPATH [PATH]  copies a host file or folder tree into a PFS\n"
    "                            partition, to PATH (default: /NAME of HOSTPATH;\n"
    "                            into PATH when that is a folder); times are kept\n"
    "  get PART PATH [HOSTPATH]  copies a file or folder tree of a partition to\n"
    "                            the host (default: its name in the current folder;\n"
    "                            into HOSTPATH when that is a folder)\n"
    "\n"
    "A disk has at least 1024 MB and at most 2097151 MB. create and format make\n"
    "the five system partitions, 768 MB in all:\n"
    "  __mbr 128 MB, __net 128 MB (PFS), __system 256 MB (PFS),\n"
    "  __sysconf 128 MB (PFS), __common 128 MB (PFS)\n"
    "and leave the rest of the disk for partitions of your own.\n"
    "Partition names: 1 to 32 characters, no '/', '\\' or ','.\n"
    "A PFS partition's files live inside hdd0.img, where other PS2 hard-disk\n"
    "tools read them too. A console folder from before that keeps them in\n"
    "hdd0.pfs/NAME/: ls, put and get (and the console's next start) first move\n"
    "them into the image and the old folders to hdd0.pfs.moved/.\n"
    "\n"
    "exit codes:\n"
    "  0  done\n"
    "  1  the disk refused the request (the message says why)\n"
    "  2  the command line is wrong (this text is shown)\n"
    "  3  the console folder or its hdd0.img is missing\n"
    "  4  a host file or folder could not be read or written\n";

// Help that was asked for goes to stdout and exits 0. The same text after a wrong command line
// goes to stderr and exits 2, so it does not mix with output being piped.
int usage(bool asked)
{
    std::fputs(kHelp, asked ? stdout : stderr);
    return asked ? kDone : kUsage;
}

// Words for results of the partition table calls, which are negative errno-style numbers. Errors
// from mounting and copying files go through transferFailed and transferWords instead.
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

// Turns a partition call's result into an exit code: 0 is done, -19 (no image) is 3, anything else
// is 1. Only negative results print a message.
int report(int r, const char *what)
{
    if (r < 0)
        std::fprintf(stderr, "velmorant-hdd: %s: %s\n", what, resultWords(r));
    return r == 0 ? kDone : r == -19 ? kNoDisk : kFailed;
}

const char *typeName(uint16_t t)
{
    switch (t) {
    case kTypeMbr: return "system";
    case kTypePfs: return "pfs";
    case kTypeHdl: return "hdl";
    default: return "other";
    }
}

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be read
// counts as no folder.
bool isFolder(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A whole number of MB, or -1.
long sizeArg(const char *s)
{
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    long v = std::strtol(s, &end, 10);
    // end == s catches text with no digits, and *end catches a tail such as the "x" of "12x". Zero
    // passes, and the callers decide whether it is a usable size.
    if (errno != 0 || end == s || *end != '\0' || v < 0)
        return -1;
    return v;
}

// Checks the size and the --force rule before anything is written, then makes the blank image and
// formats it. The console folder must already be set, since the image functions take no folder;
// dir serves only the message. A size that is no number exits 2, one out of range exits 1.
int create(const std::string &dir, const char *size, bool force)
{
    long mb = sizeArg(size);
    if (mb < 0) {
        std::fprintf(stderr, "velmorant-hdd: create: SIZE_MB must be a whole number of MB, not \"%s\"\n", size);
        return kUsage;
    }
    if (mb < kMinDiskMB) {
        std::fprintf(stderr,
                     "velmorant-hdd: create: a disk needs at least %ld MB: the five system partitions take 768 MB\n"
                     "  (__mbr 128, __net 128, __system 256, __sysconf 128, __common 128) and the rest holds\n"
                     "  partitions of your own, in steps of 128 MB\n",
                     kMinDiskMB);
        return kFailed;
    }
    if (mb > kMaxDiskMB) {
        std::fprintf(stderr, "velmorant-hdd: create: a disk has at most %ld MB, all the partition table can reach\n",
                     kMaxDiskMB);
        return kFailed;
    }
    if (imagePresent() && !force) {
        std::fprintf(stderr, "velmorant-hdd: %s already holds a disk; create --force replaces it and all it holds\n",
                     dir.c_str());
        return kFailed;
    }
    if (!makeBlankImage(imagePath(), (uint64_t)mb)) {
        std::fprintf(stderr, "velmorant-hdd: create: cannot make %s: %s\n", imagePath().c_str(), std::strerror(errno));
        return kFailed;
    }
    // The new image has no partition table until this step, so a failure here is reported as
    // "format" although the command was create.
    return report(formatDisk(), "format");
}

// Last part of a path, ignoring slashes at its end: "/a/b/" gives "b". The loop stops at one
// character, so "/" is not emptied there, but the part after its slash is, and the result is an
// empty string. get relies on that to recognise the root.
std::string baseName(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Adds a slash only where one is needed: "/" and "x" give "/x", not "//x". An empty first part
// gives the second unchanged.
std::string joinPath(const std::string &a, const std::string &b)
{
    return a.empty() || a.back() == '/' ? a + b : a + "/" + b;
}

// Prints why a mount or copy failed and picks the exit code: 4 when the host side failed, 3 for a
// missing image, otherwise 1. where is the path at fault and may be empty, which drops its
// separator.
int transferFailed(const char *what, int r, const std::string &where)
{
    std::fprintf(stderr, "velmorant-hdd: %s: %s%s%s\n", what, where.c_str(), where.empty() ? "" : ": ",
                 transferWords(r).c_str());
    return r == kHostFailed ? kHostError : r == -19 ? kNoDisk : kFailed;
}

// Mounts a partition for ls, put or get. It returns an exit code, not the mount's own result, and
// prints the message itself, so a caller just returns any nonzero value.
int mountFor(const char *what, const std::string &part, bool readOnly, std::unique_ptr<sim::hdd::pfs::Volume> &v)
{
    // Must come before the mount, so that files still in the old folders are in the image when the
    // volume is read. It runs for read-only commands as well.
    moveOldPartitionFolders();
    int r = mountPartition(part, readOnly, v);
    if (r == -2) {
        std::fprintf(stderr, "velmorant-hdd: %s: there is no partition %s\n", what, part.c_str());
        return kFailed;
    }
    return r < 0 ? transferFailed(what, r, part) : kDone;
}

// These are PFS mode bits, not the host's: 0x1000 is a folder here, while in POSIX modes on Linux
// that value is a FIFO and 0x4000 a folder. S_ISDIR must therefore not be used on them.
char typeChar(uint16_t mode)
{
    switch (mode & 0xF000) {
    case 0x1000: return 'd';
    case 0x2000: return '-';
    case 0x4000: return 'l';
    default: return '?';
    }
}

void printEntry(const sim::hdd::pfs::Stat &st, const std::string &name)
{
    char bits[10];
    // Walks from bit 8 down to bit 0, three per group: permission bits 0x1A4 (octal 644) give
    // "rw-r--r--".
    for (int i = 0; i < 9; i++)
        bits[i] = (st.mode >> (8 - i)) & 1 ? "rwx"[i % 3] : '-';
    bits[9] = '\0';
    const uint8_t *t = st.mtime;
    // The year is stored low byte first: 0xD4, 0x07 is 0x07D4, or 2004. The time is printed as
    // stored, with no change of time zone.
    unsigned year = t[6] | (t[7] << 8);
    std::printf("%c%s %12llu %04u-%02u-%02u %02u:%02u:%02u %s%s\n", typeChar(st.mode), bits,
                (unsigned long long)st.size, year, t[5], t[4], t[3], t[2], t[1], name.c_str(),
                (st.mode & 0xF000) == 0x1000 ? "/" : "");
}

int listFolder(const std::string &part, const std::string &path)
{
    std::unique_ptr<sim::hdd::pfs::Volume> v;
    if (int code = mountFor("ls", part, true, v))
        return code;
    sim::hdd::pfs::Stat st;
    int r = v->lookup(path, st);
    if (r < 0)
        return transferFailed("ls", r, path);
    // A path that names a file gets its own single line, as ls does on a host.
    if ((st.mode & 0xF000) != 0x1000) {
        printEntry(st, baseName(path));
        return kDone;
    }
    std::vector<sim::hdd::pfs::DirEntry> entries;
    if ((r = v->list(path, entries)) < 0)
        return transferFailed("ls", r, path);
    for (const auto &e : entries) {
        if (e.name == "." || e.name == "..")
            continue;
        sim::hdd::pfs::Stat es;
        // The listing supplies the names, and a second lookup supplies mode, size and time. An
        // entry whose lookup fails is left out and the rest still print.
        if (v->lookup(joinPath(path.empty() ? "/" : path, e.name), es) == 0)
            printEntry(es, e.name);
    }
    return kDone;
}

int put(const std::string &part, const std::string &host, std::string path)
{
    struct stat hs;
    // Checked before the mount, so a mistyped host path ends the command before the old folders
    // are moved or the volume is opened for writing.
    if (::stat(host.c_str(), &hs) != 0 || baseName(host).empty()) {
        std::fprintf(stderr, "velmorant-hdd: put: %s: %s\n", host.c_str(), std::strerror(errno));
        return kHostError;
    }
    std::unique_ptr<sim::hdd::pfs::Volume> v;
    if (int code = mountFor("put", part, false, v))
        return code;
    sim::hdd::pfs::Stat st;
    // With a.bin and PATH /DATA, the copy goes to /DATA/a.bin if /DATA is a folder already.
    // Otherwise /DATA is the new name itself.
    if (path.empty())
        path = "/" + baseName(host);
    else if (v->lookup(path, st) == 0 && (st.mode & 0xF000) == 0x1000)
        path = joinPath(path, baseName(host));
    TransferCount count;
    std::string where;
    int r = putTree(*v, host, path, &count, &where);
    // Runs after a failed copy too, since part of a tree may already be in the volume. The copy's
    // error is reported ahead of the sync's.
    int s = v->sync();
    if (r < 0)
        return transferFailed("put", r, where);
    if (s < 0)
        return transferFailed("put", s, path);
    std::printf("%s: %llu files, %llu bytes\n", path.c_str(), (unsigned long long)count.files,
                (unsigned long long)count.bytes);
    return kDone;
}

int get(const std::string &part, const std::string &path, std::string host)
{
    std::unique_ptr<sim::hdd::pfs::Volume> v;
    if (int code = mountFor("get", part, true, v))
        return code;
    // The root has no name of its own, so "get PART /" makes a host folder named after the
    // partition.
    std::string name = baseName(path);
    if (name.empty() || name == "/")
        name = part;
    if (host.empty())
        host = name;
    else if (isFolder(host))
        host = joinPath(host, name);
    TransferCount count;
    std::string where;
    int r = getTree(*v, path, host, &count, &where);
    if (r < 0)
        return transferFailed("get", r, where);
    std::printf("%s: %llu files, %llu bytes\n", host.c_str(), (unsigned long long)count.files,
                (unsigned long long)count.bytes);
    return kDone;
}

}  // namespace

// Settles the order of folder and command, sets the console folder, then matches the command
// together with its exact argument count. Whatever matches nothing, including a known command with
// too many arguments, falls through to the help text and exit code 2.
int main(int argc, char **argv)
{
    // The argc test comes first, so argv[1] is read only when present. Inside the branch argc >= 2
    // can only mean that help was asked for.
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")
        return usage(argc >= 2);
    if (argc < 3)
        return usage(false);
    // "velmorant-hdd put DIR ..." reads as "velmorant-hdd DIR put ...".
    static const char *const commands[] = {"create", "format", "add", "remove", "rename", "list", "ls", "put", "get"};
    for (const char *c : commands) {
        // Swaps only when the second argument is a folder and the first is not, so a console
        // folder that happens to be called "list" still works. After a swap argv[1] is a folder,
        // which stops a second one.
        if (std::string(argv[1]) == c && !isFolder(argv[1]) && isFolder(argv[2]))
            std::swap(argv[1], argv[2]);
    }
    std::string dir = argv[1];
    std::string cmd = argv[2];
    if (!isFolder(dir)) {
        std::fprintf(stderr, "velmorant-hdd: the console folder %s does not exist\n", dir.c_str());
        return kNoDisk;
    }
    // Has to precede the commands below: they find the image through this setting, not through a
    // parameter.
    sim::setConsoleDir(dir);
    if (cmd == "create" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "--force")))
        return create(dir, argv[3], argc == 5);
    // Unlike create over an existing disk, this needs no --force.
    if (cmd == "format" && argc == 3)
        return report(formatDisk(), "format");
    if (cmd == "add" && (argc == 5 || argc == 6)) {
        std::string kind = argc == 6 ? argv[5] : "pfs";
        long mb = sizeArg(argv[4]);
        if ((kind != "pfs" && kind != "hdl") || mb < 0)
            return usage(false);
        uint32_t made = 0;
        // The clamp keeps a huge size huge: with a 64-bit long, 4294967297 would otherwise be cut
        // to 1 and make a small partition.
        int r = createPartition(argv[3], (uint32_t)std::min<long>(mb, 0xFFFFFFFFL),
                                kind == "pfs" ? kTypePfs : kTypeHdl, &made);
        // Prints the size made, not the one asked for, since sizes go up in 128 MB steps: 200
        // becomes 256.
        if (r == 0)
            std::printf("%s: %u MB\n", argv[3], made);
        return report(r, "add");
    }
    if (cmd == "remove" && argc == 4)
        return report(removePartition(argv[3]), "remove");
    if (cmd == "rename" && argc == 5)
        return report(renamePartition(argv[3], argv[4]), "rename");
    if (cmd == "ls" && (argc == 4 || argc == 5))
        return listFolder(argv[3], argc == 5 ? argv[4] : "/");
    if (cmd == "put" && (argc == 5 || argc == 6))
        return put(argv[3], argv[4], argc == 6 ? argv[5] : "");
    if (cmd == "get" && (argc == 5 || argc == 6))
        return get(argv[3], argv[4], argc == 6 ? argv[5] : "");
    if (cmd == "list" && argc == 3) {
        std::vector<Entry> table;
        // The result is held until the end, so entries that were read are still listed when the
        // table gave an error. report then prints the reason and sets the exit code.
        int r = readTable(table);
        std::vector<int> owners = mainsOfSubs(table);
        for (size_t i = 0; i < table.size(); i++) {
            const Entry &e = table[i];
            // A sub-partition under its main partition's name, whatever its own id says.
            const Entry *owner = owners[i] >= 0 ? &table[(size_t)owners[i]] : nullptr;
            std::printf("%-32s %-6s %s start 0x%08X %6u MB\n", (owner ? *owner : e).name().c_str(),
                        typeName(e.header.type), e.isSub() ? "sub " : "main", e.header.start,
                        e.header.length / kSectorsPerMB);
        }
        return report(r, "list");
    }
    return usage(false);
}
