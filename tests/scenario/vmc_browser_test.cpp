// A card image on a USB unit, used from the browser: mounted from the
// file-operation menu, listed under "vmc0:/", a save copied from "mc0:" into
// it and one back, and the image unmounted once the browser returns.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "card_image.h"
#include "harness.h"
#include "press_script.h"
#include "text_check.h"

namespace fs = std::filesystem;
using textcheck::TextOptions;

namespace {

// An 8 MB card with spare areas holding one save: BESLES-VMC/DATA.
std::string cardWithSave(const std::string &data)
{
    card::Maker m;
    std::vector<uint32_t> root = {0, 1}, save = {2, 6}, file = {3, 4, 5};
    m.chain(root);
    m.chain(save);
    m.chain(file);
    m.entry(m.slot(root, 0), 0x8427, 3, 0, ".");
    m.entry(m.slot(root, 1), 0xA426, 0, 0, "..");
    m.entry(m.slot(root, 2), 0x8427, 3, 2, "BESLES-VMC");
    m.entry(m.slot(save, 0), 0x8427, 0, 0, ".");
    m.entry(m.slot(save, 1), 0x8427, 0, 0, "..");
    m.entry(m.slot(save, 2), 0x8497, uint32_t(data.size()), 3, "DATA");
    m.fill(file, data);
    return m.withSpare(0xFF);
}

TEST(VmcBrowserRun, MountListCopyInAndBackThenUnmounted)
{
    scenario::Console con;
    const std::string vmcData = pattern(2500, 1), mcData = pattern(5000, 2);
    con.write("host/VELMORANT.CNF", "CNF_version = 3\r\n");
    con.write("mass0/card.ps2", cardWithSave(vmcData));
    con.write("mc0/BESLES-MC/DATA", mcData);

    // Root list: mc0: mc1: hdd0: cdfs: mass: (vmc0: once mounted) MISC.
    const std::vector<std::string> steps = {
        "CIRCLE",                                          // the browser
        "DOWN", "DOWN", "DOWN", "DOWN", "CIRCLE",          // mass:/
        "DOWN", "R1", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "CIRCLE",  // card.ps2: Mount vmc0:
        "shot listed.png",
        "DOWN", "R1", "CIRCLE",                            // BESLES-VMC: Copy
        "TRIANGLE", "UP", "UP", "UP", "UP", "UP", "CIRCLE",  // up on vmc0:, to mc0:/
        "R1", "CIRCLE",                                    // Paste
        "wait 1000",
        "DOWN", "R1", "CIRCLE",                            // BESLES-MC: Copy
        "TRIANGLE", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "CIRCLE",  // vmc0:/
        "R1", "CIRCLE",                                    // Paste
        "wait 1000",
        "shot pasted.png",
        "SELECT",                                          // the browser returns
        "wait 500",
        "CIRCLE",                                          // and opens again
        "shot root.png",
    };
    scenario::RunResult r = con.run(scenario::pressScript(steps), {"host:/VELMORANT.ELF"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    textcheck::Image listed = textcheck::loadPng(con.shot("listed.png"));
    ASSERT_GT(listed.width, 0);
    EXPECT_TRUE(textcheck::textAt(listed, 16, 32, "Path: vmc0:/"));
    EXPECT_TRUE(textcheck::textAt(listed, 31, 72, "BESLES-VMC/", TextOptions{344}));

    textcheck::Image pasted = textcheck::loadPng(con.shot("pasted.png"));
    ASSERT_GT(pasted.width, 0);
    EXPECT_TRUE(textcheck::textAt(pasted, 16, 32, "Path: vmc0:/"));
    EXPECT_TRUE(textcheck::textAt(pasted, 31, 72, "BESLES-MC/", TextOptions{344}));
    EXPECT_TRUE(textcheck::textAt(pasted, 31, 88, "BESLES-VMC/", TextOptions{344}));

    // Opened again, the root no longer offers the card: it was unmounted.
    textcheck::Image root = textcheck::loadPng(con.shot("root.png"));
    ASSERT_GT(root.width, 0);
    EXPECT_TRUE(textcheck::textAt(root, 31, 56 + 4 * 16, "mass:/", TextOptions{344}));
    EXPECT_FALSE(textcheck::textAt(root, 31, 56 + 5 * 16, "vmc0:/", TextOptions{344}));

    // The save copied back lies on the memory card; the image holds the
    // copied save, in its form, every page's ECC right.
    EXPECT_TRUE(con.read("mc0/BESLES-VMC/DATA") == vmcData);
    std::string image = con.read("mass0/card.ps2");
    ASSERT_EQ(image.size(), card::kEccSize);
    card::Reader reader(image);
    EXPECT_EQ(reader.badEccPages(), 0);
    card::Entry copied = reader.find("BESLES-MC/DATA");
    ASSERT_TRUE(copied.exists());
    EXPECT_TRUE(reader.data(copied) == mcData);
    EXPECT_TRUE(reader.data(reader.find("BESLES-VMC/DATA")) == vmcData);
}

}  // namespace
