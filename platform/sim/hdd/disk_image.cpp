// The disk image file, opened once and watched for changes from outside.
#include "hdd/disk_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/console.h"
#include "hdd/apa.h"

namespace sim::hdd::image {

namespace {

struct State {
    std::string path;  // the file held open
    int fd = -1;
    // False when the file could only be opened for reading; write() then gives -19.
    bool writable = false;
    // What this process last saw of the file at that path.
    dev_t dev = 0;
    ino_t ino = 0;
    // -1 while no file is known.
    off_t size = -1;
    timespec mtime{};
    // Starts at 1 because generation() returns 0 for no image. It only goes up, so a holder of an
    // old number can tell that its data is stale.
    uint64_t generation = 1;
};

State &state()
{
    static State s;
    return s;
}

// Leaves path and generation to the caller.
void closeFile(State &s)
{
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
    s.writable = false;
    s.size = -1;
}

// Device and inode catch a file swapped for another of the same size and time.
bool sameFile(const State &s, const struct stat &st)
{
    return s.dev == st.st_dev && s.ino == st.st_ino && s.size == st.st_size &&
           s.mtime.tv_sec == st.st_mtim.tv_sec && s.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

void remember(State &s, const struct stat &st)
{
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
}

// The file at the console's image path, opened; false when there is none.
bool check()
{
    State &s = state();
    std::string path = imagePath();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // Counts only the moment the file disappears; closeFile resets both fields, so further
        // checks without a file do not raise it again.
        if (s.fd >= 0 || s.size >= 0)
            s.generation++;
        closeFile(s);
        s.path.clear();
        return false;
    }
    if (s.fd >= 0 && path == s.path && sameFile(s, st))
        return true;
    closeFile(s);
    // Raised before opening, so a file that cannot be opened also makes older data stale.
    s.generation++;
    s.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    s.writable = s.fd >= 0;
    // A file without write permission still serves reads.
    if (s.fd < 0)
        s.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (s.fd < 0)
        return false;
    // The file opened is the one to watch, even if the path moved on since.
    if (::fstat(s.fd, &st) != 0) {
        closeFile(s);
        return false;
    }
    s.path = path;
    remember(s, st);
    return true;
}

// Valid only after check() succeeded, while size is not -1. A partial last sector does not count:
// 1300 bytes make 2 sectors.
bool inside(uint32_t lba, uint32_t count)
{
    return (uint64_t)lba + count <= (uint64_t)state().size / kSectorSize;
}

}  // namespace

// Shared with the partition table code, which holds it over several reads and writes; hence
// recursive.
std::recursive_mutex &lock()
{
    static std::recursive_mutex m;
    return m;
}

bool present()
{
    std::lock_guard<std::recursive_mutex> g(lock());
    return check();
}

uint64_t sectors()
{
    std::lock_guard<std::recursive_mutex> g(lock());
    return check() ? (uint64_t)state().size / kSectorSize : 0;
}

uint64_t generation()
{
    std::lock_guard<std::recursive_mutex> g(lock());
    return check() ? state().generation : 0;
}

int read(uint32_t lba, uint32_t count, void *buf)
{
    std::lock_guard<std::recursive_mutex> g(lock());
    if (!check())
        return -19;
    if (!inside(lba, count))
        return -5;
    size_t want = (size_t)count * kSectorSize, done = 0;
    while (done < want) {
        ssize_t n = ::pread(state().fd, (uint8_t *)buf + done, want - done, (off_t)lba * kSectorSize + (off_t)done);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means the file ended early, for example because it was cut after the check; without
        // this the loop would not end.
        if (n <= 0)
            return -5;
        done += (size_t)n;
    }
    return 0;
}

int write(uint32_t lba, uint32_t count, const void *buf)
{
    std::lock_guard<std::recursive_mutex> g(lock());
    if (!check() || !state().writable)
        return -19;
    if (!inside(lba, count))
        return -5;
    State &s = state();
    size_t want = (size_t)count * kSectorSize, done = 0;
    int r = 0;
    // pwrite may take fewer bytes than asked, so it goes on from done.
    while (done < want) {
        ssize_t n = ::pwrite(s.fd, (const uint8_t *)buf + done, want - done, (off_t)lba * kSectorSize + (off_t)done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            r = -5;
            break;
        }
        done += (size_t)n;
    }
    // Our own write moves the modification time: that is no change from
    // outside.
    struct stat st;
    // Done after a failed write too, as part of it may have reached the file. Otherwise the next
    // check() would reopen the file and raise the generation.
    if (::fstat(s.fd, &st) == 0)
        remember(s, st);
    return r;
}

void close()
{
    std::lock_guard<std::recursive_mutex> g(lock());
    closeFile(state());
    state().path.clear();
    // Makes a table cached from this file stale. The next access opens the image again through
    // check().
    state().generation++;
}

namespace {
// Its initialiser runs at start-up and hands close() to onReset; the value itself is not used.
const bool registered = [] {
    onReset([] { close(); });
    return true;
}();
}  // namespace

}  // namespace sim::hdd::image
