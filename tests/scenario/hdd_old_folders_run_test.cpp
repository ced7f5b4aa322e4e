// A console folder from before the partitions' files lived in the image:
// its first start moves them in, and the system finds them there.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "harness.h"
#include "hdd/apa.h"
#include "hdd_files.h"
#include "text_check.h"

namespace fs = std::filesystem;

namespace {

// The title is drawn on the main menu, so a screenshot tells whether this file was the one read.
const char kCnf[] = "CNF_version = 3\r\nMenu_Title = Moved Into The Disk\r\n";

// Builds a 2048 MB disk whose two partitions have lost their file systems, with their files in
// host folders under hdd0.pfs. +DATA has files that fit; +SMALL has more than its 128 MB can hold.
struct OldConsole : ::testing::Test {
    scenario::Console con;
    void SetUp() override
    {
        sim::setConsoleDir(con.dir());
        ASSERT_TRUE(sim::hdd::makeBlankImage(sim::hdd::imagePath(), 2048));
        ASSERT_EQ(sim::hdd::formatDisk(), 0);
        uint32_t made = 0;
        ASSERT_EQ(sim::hdd::createPartition("+DATA", 256, sim::hdd::kTypePfs, &made), 0);
        ASSERT_EQ(sim::hdd::createPartition("+SMALL", 128, sim::hdd::kTypePfs, &made), 0);
        // Partitions of old had no file system of their own: no superblock
        // (sector 0x2000) nor its copy.
        for (const char *name : {"+DATA", "+SMALL"}) {
            sim::hdd::Entry main;
            ASSERT_EQ(sim::hdd::findPartition(name, main, nullptr), 0);
            std::vector<uint8_t> zero(1024, 0);
            // createPartition has already made a file system, so it is wiped: 1024 zero bytes
            // cover sectors 0x2000 and 0x2001, counted from the partition's start.
            ASSERT_EQ(sim::hdd::writeSectors(main.header.start + 0x2000, 2, zero.data()), 0);
        }
        con.write("hdd0.pfs/+DATA/APPS/VELMORANT.CNF", kCnf);
        con.write("hdd0.pfs/+DATA/DOCS/NOTE.TXT", std::string(100000, 'n'));
        struct timeval tv[2] = {{1500000000, 0}, {1500000000, 0}};
        ASSERT_EQ(::utimes((con.dir() + "/hdd0.pfs/+DATA/DOCS/NOTE.TXT").c_str(), tv), 0);
        con.write("hdd0.pfs/+SMALL/KEEP.TXT", "mine");
        // resize_file needs a file that exists, so an empty one is made first and then stretched
        // to 200 MB.
        std::ofstream(con.dir() + "/hdd0.pfs/+SMALL/HUGE.BIN").close();
        fs::resize_file(con.dir() + "/hdd0.pfs/+SMALL/HUGE.BIN", 200u << 20);
    }
};

}  // namespace

TEST_F(OldConsole, FirstStartMovesTheFilesIntoTheirPartitions)
{
    scenario::RunResult r = con.run("wait 1500\nshot menu.png\npower\n", {"hdd0:+DATA:pfs:/APPS/VELMORANT.ELF"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The two folders are APPS and DOCS, with one file in each.
    EXPECT_NE(r.out.find("hdd0: moved 2 files and 2 folders of +DATA into its partition; the old folder is now "
                         "hdd0.pfs.moved/+DATA\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("hdd0: left hdd0.pfs/+SMALL as it is: the partition has too little room"), std::string::npos)
        << r.out;
    // The launcher's settings came from the partition.
    textcheck::Image shot = textcheck::loadPng(con.shotsDir() + "/menu.png");
    ASSERT_EQ(shot.width, 640);
    EXPECT_TRUE(textcheck::textAt(shot, 16, 16, "Moved Into The Disk"));

    EXPECT_EQ(hddfiles::get("+DATA/APPS/VELMORANT.CNF"), kCnf);
    EXPECT_EQ(hddfiles::get("+DATA/DOCS/NOTE.TXT"), std::string(100000, 'n'));
    EXPECT_FALSE(fs::exists(con.dir() + "/hdd0.pfs/+DATA"));
    EXPECT_EQ(con.read("hdd0.pfs.moved/+DATA/APPS/VELMORANT.CNF"), kCnf);
    // KEEP.TXT would fit by itself, yet it stays: a partition's folder is moved whole or left
    // whole.
    EXPECT_EQ(con.read("hdd0.pfs/+SMALL/KEEP.TXT"), "mine");
    EXPECT_EQ(fs::file_size(con.dir() + "/hdd0.pfs/+SMALL/HUGE.BIN"), 200u << 20);

    // A second start moves nothing more.
    r = con.run("wait 100\npower\n", {"hdd0:+DATA:pfs:/APPS/VELMORANT.ELF"});
    // The text is part of the message for a finished move of +DATA. It is narrow enough that a
    // repeated notice about +SMALL does not fail the test.
    EXPECT_EQ(r.out.find("+DATA into"), std::string::npos) << r.out;
    EXPECT_EQ(hddfiles::get("+DATA/APPS/VELMORANT.CNF"), kCnf);
}
