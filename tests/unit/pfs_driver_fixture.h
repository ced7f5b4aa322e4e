// The pfs driver tests' console: drivers, a 4 GB disk with GAME mounted
// read-write on "pfs0:", and whole-file helpers over the device calls.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/device_table.h"
#include "ee/fileXio_rpc.h"
#include "hdd_fixture.h"

namespace pfstest {

using namespace sim;

// One ioWrite carries all of data, so a write that fits only in part comes back as a count below
// data.size(). A write error is returned ahead of a close error, and a close error ahead of the
// count.
inline int writeAll(const std::string &path, const std::string &data,
                    int flags = FIO_O_WRONLY | FIO_O_CREAT | FIO_O_TRUNC)
{
    int fd = ioOpen(path.c_str(), flags, 0666);
    if (fd < 0)
        return fd;
    int n = ioWrite(fd, data.data(), (int)data.size());
    int c = ioClose(fd);
    return n < 0 ? n : c < 0 ? c : n;
}

// The bytes of a file, or "<error>".
inline std::string readAll(const std::string &path)
{
    int fd = ioOpen(path.c_str(), FIO_O_RDONLY, 0);
    // A failed open becomes text, so a missing file reads as "<-2>" and a test can compare it like
    // contents.
    if (fd < 0)
        return "<" + std::to_string(fd) + ">";
    std::string out;
    char buf[4096];
    for (int n; (n = ioRead(fd, buf, sizeof buf)) > 0;)
        out.append(buf, (size_t)n);
    ioClose(fd);
    return out;
}

struct Listed {
    std::string name;
    iox_stat_t stat;
};

// Keeps "." and ".." and the order in which the driver gives the entries; tests compare both.
inline std::vector<Listed> listDir(const std::string &path)
{
    std::vector<Listed> out;
    int fd = ioDopen(path.c_str());
    EXPECT_GE(fd, 0) << path;
    if (fd < 0)
        return out;
    iox_dirent_t e;
    while (ioDread(fd, &e) > 0)
        out.push_back({e.name, e.stat});
    ioDclose(fd);
    return out;
}

}  // namespace pfstest

class PfsDriver : public HddConsole {
protected:
    void SetUp() override
    {
        HddConsole::SetUp();
        startHddDrivers();
        makeDisk(4096);
        makePartition("GAME");
        // Mounting comes last because it needs the drivers, the disk and the partition made above.
        ASSERT_EQ(sim::ioMount("pfs0:", "hdd0:GAME", 0), 0);
    }
    void TearDown() override
    {
        sim::ioUmount("pfs0:");
        HddConsole::TearDown();
    }
};
