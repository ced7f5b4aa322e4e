// A virtual card whose allocation table spans many clusters: files written,
// removed and written again across it read back as written, and as a fresh
// mount reads them, whatever the module kept of the table in between.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "vmc_card.h"

namespace {

class VmcTable : public VmcConsole {};

TEST_F(VmcTable, FilesAcrossTheTableReadAsWritten)
{
    for (bool ecc : {false, true}) {
        SCOPED_TRACE(ecc ? "with spare areas" : "without");
        mountFresh(ecc);
        std::map<std::string, std::string> files;
        for (unsigned i = 0; i < 60; i++) {
            std::string name = "vmc0:/F" + std::to_string(i), data = pattern(100000 + 37 * i, i + 1);
            ASSERT_EQ(writeFile(name, data), int(data.size())) << name;
            files[name] = data;
        }
        // Holes low in the table, then files that fill them and run on.
        for (unsigned i = 0; i < 60; i += 3) {
            ASSERT_EQ(fileXioRemove(("vmc0:/F" + std::to_string(i)).c_str()), 0);
            files.erase("vmc0:/F" + std::to_string(i));
        }
        for (unsigned i = 0; i < 25; i++) {
            std::string name = "vmc0:/G" + std::to_string(i), data = pattern(70000 + 101 * i, 100 + i);
            ASSERT_EQ(writeFile(name, data), int(data.size())) << name;
            files[name] = data;
        }
        int free = freeSpace();
        for (auto &[name, data] : files)
            EXPECT_TRUE(readFile(name) == data) << name;
        ASSERT_EQ(fileXioUmount("vmc0:"), 0);
        ASSERT_EQ(fileXioMount("vmc0:", "mass0:/card.bin", 0), 0);
        EXPECT_EQ(freeSpace(), free);
        for (auto &[name, data] : files)
            EXPECT_TRUE(readFile(name) == data) << name << " after a new mount";
        ASSERT_EQ(fileXioUmount("vmc0:"), 0);
    }
}

}  // namespace
