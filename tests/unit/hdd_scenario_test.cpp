// A fresh disk through the system's own calls: drivers loaded on first
// need, the disk formatted and partitioned, a file written and read back
// through the device file layer, and the image checked against the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ee/fileXio_rpc.h"
#include "ee/libhdd.h"
#include "hdd_fixture.h"
#include "launcher/device_io.h"
#include "launcher/iop_drivers.h"
#include "launcher/mount_table.h"

class HddScenario : public HddConsole {
protected:
    void SetUp() override
    {
        HddConsole::SetUp();
        resetIopDrivers();
        resetMountTable();
    }
    void TearDown() override
    {
        resetIopDrivers();
        resetMountTable();
        HddConsole::TearDown();
    }
};

TEST_F(HddScenario, FileOnANewPartitionOfAFreshDisk)
{
    ASSERT_TRUE(sim::hdd::makeBlankImage(at("hdd0.img").string(), 8192));
    EXPECT_LT(hddCheckPresent(), 0) << "no drivers yet";
    ensureHddStack();
    ASSERT_EQ(hddCheckPresent(), 0);
    EXPECT_LT(hddCheckFormatted(), 0) << "a blank image has no table";
    ASSERT_EQ(hddFormat(), 0);
    ASSERT_EQ(hddMakeFilesystem(256, "PART", HDD_GROUP_COMMON), 256);

    char dirPath[1025];
    ASSERT_EQ(resolveDevicePath("hdd0:/PART/DIR", dirPath), 0);
    EXPECT_STREQ(dirPath, "pfs0:/DIR");
    ASSERT_EQ(fileXioMkdir(dirPath), 0);

    char path[1025];
    ASSERT_EQ(resolveDevicePath("hdd0:/PART/DIR/F.TXT", path), 0);
    EXPECT_STREQ(path, "pfs0:/DIR/F.TXT");
    int fd = devOpen(path, 0x601);
    ASSERT_GE(fd, 0);
    const std::string text = "written through the file layer\r\n";
    EXPECT_EQ(devWrite(fd, text.data(), (int)text.size()), (int)text.size());
    EXPECT_EQ(devClose(fd), 0);

    fd = devOpen(path, 0);
    ASSERT_GE(fd, 0);
    int size = devLseek(fd, 0, 2);
    devLseek(fd, 0, 0);
    std::string back((size_t)size, '\0');
    EXPECT_EQ(devRead(fd, back.data(), size), size);
    devClose(fd);
    EXPECT_EQ(back, text);
    EXPECT_EQ(hddfiles::get("PART/DIR/F.TXT"), text);

    partitionCount = 0;
    loadPartitionNames();
    std::vector<std::string> names(partitionNames, partitionNames + partitionCount);
    EXPECT_NE(std::find(names.begin(), names.end(), "PART"), names.end());

    // The image as the format defines it, read without the driver.
    std::vector<RawApa> chain = readRawChain(at("hdd0.img").string());
    ASSERT_FALSE(HasFailure());
    auto part = std::find_if(chain.begin(), chain.end(), [](const RawApa &h) { return h.name() == "PART"; });
    ASSERT_NE(part, chain.end());
    EXPECT_EQ(part->type(), 0x0100);
    EXPECT_EQ(part->length(), 256u * 2048);
    EXPECT_EQ(part->flags(), 0);
    iox_stat_t st{};
    ASSERT_GE(fileXioGetStat("hdd0:PART", &st), 0);
    EXPECT_EQ(st.private_5, part->start());
}

// A configured driver file on the hard disk is loaded from the slot its
// partition was mounted on.
TEST_F(HddScenario, DriverFileOnAPartition)
{
    makeDisk();
    makePartition("+OTHER");
    makePartition("+SYS");
    ASSERT_EQ(hddfiles::put("+SYS/DRV/USBD.IRX", std::string("SIMMOD:usbd", 12)), 0);
    ensureHddStack();
    ASSERT_EQ(pfsMountPartition("hdd0:+OTHER"), 0);
    char out[1025];
    toIopModulePath("hdd0:/+SYS/DRV/USBD.IRX", out);
    EXPECT_STREQ(out, "pfs1:/DRV/USBD.IRX");
    size_t mark = sim::loadedModules().size();
    EXPECT_EQ(loadIopModuleFileOrImage("hdd0:/+SYS/DRV/USBD.IRX", nullptr, 0), 2);
    ASSERT_EQ(sim::loadedModules().size(), mark + 1);
    EXPECT_EQ(sim::loadedModules().back().source, "pfs1:/DRV/USBD.IRX");
    // Partition alone, or a partition that does not mount: no file.
    toIopModulePath("hdd0:/+SYS", out);
    EXPECT_EQ(loadIopModuleFileOrImage("hdd0:/+SYS", nullptr, 0), 0);
    EXPECT_EQ(loadIopModuleFileOrImage("hdd0:/NOPE/X.IRX", nullptr, 0), 0);
}
