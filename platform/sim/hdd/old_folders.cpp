// The move of an old console's partition folders into the disk image.
#include "hdd/old_folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "hdd/apa.h"
#include "hdd/host_transfer.h"

namespace sim::hdd {

namespace {

bool isFolder(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> folderNames(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out.push_back(e->d_name);
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string megabytes(uint64_t zones, uint32_t zoneSize)
{
    return std::to_string((zones * zoneSize + (1 << 20) - 1) >> 20) + " MB";
}

// Where the folder goes once its files are in the image: hdd0.pfs.moved/NAME,
// numbered when an earlier move left one of that name.
std::string movedPath(const std::string &name)
{
    std::string root = consolePath("hdd0.pfs.moved");
    ::mkdir(root.c_str(), 0755);
    std::string to = root + "/" + name;
    struct stat st;
    for (int i = 1; ::lstat(to.c_str(), &st) == 0; i++)
        to = root + "/" + name + "." + std::to_string(i);
    return to;
}

std::string relative(const std::string &path)
{
    const std::string &dir = consoleDir();
    return path.rfind(dir + "/", 0) == 0 ? path.substr(dir.size() + 1) : path;
}

// Moves one folder; the line to show.
// The partition whose copy is under way, in a file beside hdd0.pfs: a start
// that finds it knows the partition holds only what that copy wrote.
std::string markerPath() { return consolePath("hdd0.pfs.moving"); }

std::string unfinishedMove()
{
    std::string name;
    if (std::FILE *f = std::fopen(markerPath().c_str(), "rb")) {
        char buf[64] = {};
        size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        name.assign(buf, n);
    }
    return name;
}

bool markMove(const std::string &name)
{
    std::FILE *f = std::fopen(markerPath().c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(name.data(), 1, name.size(), f) == name.size();
    ok = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0 && ok;
    return std::fclose(f) == 0 && ok;
}

std::string moveOne(const std::string &name, const std::string &folder, bool unfinished, bool &moved)
{
    moved = false;
    std::string left = "left hdd0.pfs/" + name + " as it is: ";
    if (checkName(name) < 0)
        return left + "no partition can have that name";
    std::vector<pfs::PartRange> parts;
    int r = partitionParts(name, parts);
    if (r == -2)
        return left + "the disk has no partition of that name";
    if (r == -22)
        return left + "the partition of that name is no PFS partition";
    if (r < 0)
        return left + "the partition table cannot be read";
    std::unique_ptr<pfs::Volume> v;
    r = pfs::Volume::mount(parts, false, v);
    if (r < 0 && unfinished)
        r = -22;  // whatever a cut-short copy left, the partition was empty before it
    if (r == -22) {
        // The old layout left the partition without a file system.
        v.reset();
        if ((r = pfs::format(parts)) == 0)
            r = pfs::Volume::mount(parts, false, v);
    }
    if (r < 0)
        return left + "its file system cannot be mounted (" + transferWords(r) + ")";
    std::vector<pfs::DirEntry> root;
    if (v->list("/", root) < 0 || root.size() > 2) {
        if (!unfinished)
            return left + "the partition already holds files of its own";
        // Our own copy, cut short by the power going: start again.
        v.reset();
        if ((r = pfs::format(parts)) < 0 || (r = pfs::Volume::mount(parts, false, v)) < 0)
            return left + "its file system cannot be made again (" + transferWords(r) + ")";
    }

    uint64_t need = zonesNeeded(folder, v->zoneSize());
    need = need > 0 ? need - 1 : 0;  // the root folder is there
    if (need > v->freeZones())
        return left + "the partition has too little room (the files need about " +
               megabytes(need, v->zoneSize()) + ", " + megabytes(v->freeZones(), v->zoneSize()) + " free)";

    if (!markMove(name))
        return left + "hdd0.pfs.moving cannot be written (" + std::strerror(errno) + ")";
    TransferCount count;
    std::string where;
    r = putTree(*v, folder, "/", &count, &where);
    if (r == 0)
        r = v->sync();
    v.reset();
    // Read back from the disk through a mount of its own.
    std::string differs;
    bool same = false;
    if (r == 0 && pfs::Volume::mount(parts, true, v) == 0) {
        same = compareTree(*v, folder, "/", &differs) == 0;
        v.reset();
    }
    if (r < 0 || !same) {
        // Back to the empty file system it was.
        pfs::format(parts);
        if (r == -28)
            return left + "the partition has too little room";
        if (r < 0)
            return left + "the copy failed at " + where + " (" + transferWords(r) + ")";
        return left + "the copy read back differs at " + differs;
    }
    std::string to = movedPath(name);
    if (::rename(folder.c_str(), to.c_str()) != 0)
        return "copied the files of " + name + " into its partition, but hdd0.pfs/" + name +
               " could not be renamed (" + std::strerror(errno) + ")";
    moved = true;
    return "moved " + std::to_string(count.files) + " files and " + std::to_string(count.folders - 1) +
           " folders of " + name + " into its partition; the old folder is now " + relative(to);
}

}  // namespace

int moveOldPartitionFolders()
{
    std::string root = consolePath("hdd0.pfs");
    if (!isFolder(root) || !imagePresent())
        return 0;
    std::string unfinished = unfinishedMove();
    int moved = 0;
    for (const std::string &name : folderNames(root)) {
        std::string folder = root + "/" + name;
        if (!isFolder(folder))
            continue;
        bool ok = false;
        std::string line = moveOne(name, folder, name == unfinished, ok);
        ::unlink(markerPath().c_str());
        std::printf("hdd0: %s\n", line.c_str());
        moved += ok;
    }
    ::unlink(markerPath().c_str());
    std::fflush(stdout);
    // Gone once empty, so that later starts find nothing to do.
    ::rmdir(root.c_str());
    return moved;
}

}  // namespace sim::hdd
