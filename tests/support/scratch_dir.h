// A test's scratch folder under /tmp. It goes when the holder does (an
// assertion's early return included) and, should the process end inside the
// test, the test programs' entry removes it on the way out.
#pragma once
#include <string>

namespace testsupport {

// Makes "/tmp/<prefix>XXXXXX" and keeps it on the list of folders to remove.
// "" when it could not be made.
std::string makeScratchDir(const char *prefix);
// Removes dir with everything in it and takes it off the list.
void removeScratchDir(const std::string &dir);
// Takes dir off the list and leaves it in place, for a look after the run.
void keepScratchDir(const std::string &dir);

class ScratchDir {
public:
    explicit ScratchDir(const char *prefix) : path_(makeScratchDir(prefix)) {}
    ~ScratchDir() { removeScratchDir(path_); }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

}  // namespace testsupport
