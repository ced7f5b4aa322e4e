// IPCONFIG.DAT read and written in its own form, and the network settings
// screen that edits the three values part by part.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "config_screen_fixture.h"
#include "core/memory_card.h"
#include "ee/fcntl_ee.h"
#include "ee/libmc.h"
#include "iop/iomanX.h"
#include "launcher/device_io.h"
#include "launcher/network_settings.h"
#include "text_check.h"

namespace {

// The three values in the order IPCONFIG.DAT holds them, as one expected result for a case.
struct Texts {
    std::string address, netmask, gateway;
};

std::string bytes(const char *text, size_t n) { return std::string(text, n); }

struct IpReadCase {
    const char *name;
    std::string file;
    Texts want;
};

TEST(IpConfigBytes, FieldsAsTheFileGivesThem)
{
    const IpReadCase cases[] = {
        {"single blanks, CR LF", "192.168.1.5 255.255.0.0 192.168.1.1\r\n", {"192.168.1.5", "255.255.0.0", "192.168.1.1"}},
        {"LF CR as written", "10.0.0.2 255.0.0.0 10.0.0.1\n\r", {"10.0.0.2", "255.0.0.0", "10.0.0.1"}},
        {"two blanks: empty netmask", "1.2.3.4  255.0.0.0 1.1.1.1", {"1.2.3.4", "", "255.0.0.0"}},
        {"CR and LF separate", "1.1.1.1\r2.2.2.2\n3.3.3.3", {"1.1.1.1", "2.2.2.2", "3.3.3.3"}},
        {"leading blank", " 1.1.1.1 2.2.2.2", {"", "1.1.1.1", "2.2.2.2"}},
        {"16th byte passed over", "AAAAAAAAAAAAAAAXBBBB CCCC", {"AAAAAAAAAAAAAAA", "BBBB", "CCCC"}},
        {"TAB is no separator", "1.1.1.1\t2.2.2.2 3.3.3.3", {"1.1.1.1\t2.2.2.2", "3.3.3.3", ""}},
        {"fewer fields", "10.0.0.1", {"10.0.0.1", "", ""}},
        {"47 digits", std::string(47, '7'), {std::string(15, '7'), std::string(15, '7'), std::string(15, '7')}},
        // Separators after the first NUL stay as they are.
        {"NUL ends the splitting", bytes("1.1.1.1\0 2.2.2.2 3", 18), {"1.1.1.1", " 2.2.2.2 3", ""}},
    };
    for (const IpReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        parseIpConfigBytes(c.file.data(), int(c.file.size()));
        EXPECT_EQ(ipAddressText, c.want.address);
        EXPECT_EQ(netmaskText, c.want.netmask);
        EXPECT_EQ(gatewayText, c.want.gateway);
    }
}

TEST(IpConfigBytes, RandomBytesStayInsideTheTexts)
{
    // A fixed seed gives the same files in every run, so a failing round can be repeated.
    std::mt19937 rng(18);
    const char alphabet[] = {' ', '\r', '\n', '\0', '.', '1', '9', '\t', 'x', char(0xFF)};
    for (int round = 0; round < 20000; round++) {
        // Lengths run from 0 to 79, on both sides of the 47 bytes that fill three fields. Odd
        // rounds take any byte value; even rounds draw from the alphabet, where separators and
        // NULs are frequent enough to reach the splitting paths.
        std::string file(rng() % 80, '\0');
        for (char &c : file)
            c = round % 2 ? char(rng()) : alphabet[rng() % sizeof alphabet];
        parseIpConfigBytes(file.data(), int(file.size()));
        for (const char *t : {ipAddressText, netmaskText, gatewayText})
            ASSERT_LE(std::strlen(t), 15u);
        // Three addresses of four parts each, taken from the texts just parsed. Only the first
        // four are formatted below.
        int parts[12];
        parseIpTriple(parts);
        char out[16];
        formatIpv4(out, parts);
        ASSERT_LE(std::strlen(out), 15u);
    }
}

// A dot moves on to the next part, and an empty part counts as 0. Another character ends the
// number but not the part: in "12a3.4" the 3 is skipped and 4 becomes the second part. Values
// above 255 are kept here, because the limit to a byte belongs to formatIpv4, and a very long
// number stops at 99999.
TEST(Ipv4Parts, DottedTextToFourParts)
{
    struct Case {
        const char *text;
        int want[4];
    } cases[] = {
        {"192.168.0.10", {192, 168, 0, 10}},
        {"255.255.255", {255, 255, 255, 0}},
        {"300.1.2.3", {300, 1, 2, 3}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"", {0, 0, 0, 0}},
        {"1..2", {1, 0, 2, 0}},
        {"12a3.4", {12, 4, 0, 0}},
        {"1000.1000.1000.", {1000, 1000, 1000, 0}},
        {"99999999999999.1", {99999, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from -1 shows that parts missing from the text are written as 0, not left as
        // they were.
        int parts[4] = {-1, -1, -1, -1};
        parseIpv4(c.text, parts);
        EXPECT_EQ(std::vector<int>(parts, parts + 4), std::vector<int>(c.want, c.want + 4));
    }
}

TEST(Ipv4Parts, SavedPartsAreHeldToAByte)
{
    // The upper limit also bounds the length: four parts of at most 255 give at most 15
    // characters, which with the NUL fill out[16] exactly.
    const int big[4] = {1000, 1000, 1000, 0};
    char out[16];
    formatIpv4(out, big);
    EXPECT_STREQ(out, "255.255.255.0");
    const int odd[4] = {300, -4, 7, 255};
    formatIpv4(out, odd);
    EXPECT_STREQ(out, "255.0.7.255");
}

// Fixture for tests that read and save the real file. The launcher folder is host:BOOT/, which
// exists but starts without an IPCONFIG.DAT, and no card is running until a test calls startCards.
class IpConfigFile : public ConfigScreenTest {
protected:
    void SetUp() override
    {
        ConfigScreenTest::SetUp();
        resetNetworkSettings();
        std::strcpy(VelmorantDir, "host:BOOT/");
        mkdirs("host/BOOT");
    }
    void TearDown() override
    {
        resetNetworkSettings();
        ConfigScreenTest::TearDown();
    }
    void startCards()
    {
        sim::mc::startCardModules();
        // A failed ASSERT returns from this helper only; the calling test still runs on.
        ASSERT_EQ(mcInit(0), 0);
    }
    // The starting text makes sure that a message compared later was really set by the save.
    char message[1025] = "untouched";
};

TEST_F(IpConfigFile, ReadFromTheLauncherFolderThenTheCards)
{
    mkdirs("mc0/SYS-CONF");
    mkdirs("mc1/SYS-CONF");
    put("mc1/SYS-CONF/IPCONFIG.DAT", "3.3.3.3 255.0.0.0 3.3.3.1\r\n");
    startCards();
    // This folder holds no IPCONFIG.DAT, and neither does SYS-CONF on the first card, so the
    // search has to go on to the second card.
    std::strcpy(VelmorantDir, "mc1:/BOOT/");
    readIpConfigFile();
    EXPECT_STREQ(ipAddressText, "3.3.3.3");

    put("host/BOOT/IPCONFIG.DAT", "1.1.1.1 255.255.0.0 1.1.1.254\r\n");
    std::strcpy(VelmorantDir, "host:BOOT/");
    readIpConfigFile();
    EXPECT_STREQ(ipAddressText, "1.1.1.1");
    EXPECT_STREQ(netmaskText, "255.255.0.0");
    EXPECT_STREQ(gatewayText, "1.1.1.254");
}

TEST_F(IpConfigFile, MissingOrEmptyFileKeepsTheValues)
{
    readIpConfigFile();
    EXPECT_STREQ(ipAddressText, "192.168.0.10");
    // An empty file counts as no file. If its zero bytes were parsed, all three texts would become
    // empty.
    put("host/BOOT/IPCONFIG.DAT", "");
    readIpConfigFile();
    EXPECT_STREQ(ipAddressText, "192.168.0.10");
    EXPECT_STREQ(netmaskText, "255.255.255.0");
    EXPECT_STREQ(gatewayText, "192.168.0.1");
}

TEST_F(IpConfigFile, LongAndOddFilesReadWithoutHarm)
{
    const std::string files[] = {std::string(10000, '1'), std::string(10000, '\0'), std::string(47, '9'),
                                 bytes("\0\0\0 1.2.3.4", 11), std::string(5000, ' ') + "1.1.1.1"};
    for (const std::string &f : files) {
        resetNetworkSettings();
        put("host/BOOT/IPCONFIG.DAT", f);
        readIpConfigFile();
        for (const char *t : {ipAddressText, netmaskText, gatewayText})
            EXPECT_LE(std::strlen(t), 15u);
    }
    // Read once more because the loop ended on another file. Every 16th digit is passed over, and
    // whatever follows the third field is ignored.
    put("host/BOOT/IPCONFIG.DAT", std::string(10000, '1'));
    readIpConfigFile();
    EXPECT_EQ(std::string(ipAddressText), std::string(15, '1'));
    EXPECT_EQ(std::string(gatewayText), std::string(15, '1'));
}

TEST_F(IpConfigFile, SaveWritesLfCrAndKeepsTheBytesFromTheFirstNul)
{
    // The line up to the first NUL is replaced, whatever its old length, and the NUL with the
    // bytes behind it follows the new line unchanged.
    put("host/BOOT/IPCONFIG.DAT", bytes("9.9.9.9 255.0.0.0 9.9.9.1\r\n\0tail\x01\xFF", 33));
    std::strcpy(ipAddressText, "10.1.2.3");
    std::strcpy(netmaskText, "255.255.0.0");
    std::strcpy(gatewayText, "10.1.0.1");
    saveNetworkSettings(message);
    EXPECT_STREQ(message, "Saved host:BOOT/IPCONFIG.DAT");
    EXPECT_EQ(get("host/BOOT/IPCONFIG.DAT"), bytes("10.1.2.3 255.255.0.0 10.1.0.1\n\r\0tail\x01\xFF", 37));
    EXPECT_FALSE(std::filesystem::exists(at("host/BOOT/IPCONFIG.DAT.tmp")));

    // A file without a NUL carries nothing over; what it read back is what
    // was written.
    put("host/BOOT/IPCONFIG.DAT", "1.1.1.1 2.2.2.2 3.3.3.3 and more words\r\n");
    saveNetworkSettings(message);
    EXPECT_EQ(get("host/BOOT/IPCONFIG.DAT"), "10.1.2.3 255.255.0.0 10.1.0.1\n\r");
    // Without this the texts would still hold the saved values, and the read would prove nothing.
    resetNetworkSettings();
    readIpConfigFile();
    EXPECT_STREQ(ipAddressText, "10.1.2.3");
    EXPECT_STREQ(gatewayText, "10.1.0.1");
}

TEST_F(IpConfigFile, NoFileAnywhereSavesIntoTheFirstCardsConfigFolder)
{
    // The card has no SYS-CONF folder, so the save has to make it. The launcher folder exists, but
    // without a file in it the save does not choose it.
    mkdirs("mc0");
    startCards();
    saveNetworkSettings(message);
    EXPECT_STREQ(message, "Saved mc0:/SYS-CONF/IPCONFIG.DAT");
    EXPECT_EQ(get("mc0/SYS-CONF/IPCONFIG.DAT"), "192.168.0.10 255.255.255.0 192.168.0.1\n\r");
    EXPECT_FALSE(std::filesystem::exists(at("host/BOOT/IPCONFIG.DAT")));
}

TEST_F(IpConfigFile, NoCardNoFileFails)
{
    saveNetworkSettings(message);
    EXPECT_STREQ(message, "Saved Failed");
}

TEST_F(IpConfigFile, ShortWriteKeepsTheOldFileWhole)
{
    mkdirs("mc0/SYS-CONF");
    // The first 28 bytes end with the NUL, so the 20000 bytes after it must be carried over. With
    // the 40 byte default line and the NUL the new file needs 20041 bytes, which is 20 clusters of
    // 1024.
    std::string old = bytes("8.8.8.8 255.0.0.0 8.8.8.1\n\r\0", 28) + std::string(20000, 'k');
    put("mc0/SYS-CONF/IPCONFIG.DAT", old);
    startCards();
    // Fill the card so that the new file (line and carried bytes) cannot fit.
    int free = sim::mc::freeClusters(0);
    // Keeps free - 8 positive; a negative value would turn into a huge size_t below.
    ASSERT_GT(free, 10);
    char filler[] = "mc0:/FILLER";
    int fd = devOpen(filler, O_WRONLY | O_CREAT);
    ASSERT_GE(fd, 0);
    std::string block(size_t(free - 8) * 1024, 'f');
    ASSERT_EQ(devWrite(fd, block.data(), int(block.size())), int(block.size()));
    devClose(fd);
    // Some room has to remain, so that the write starts and then runs short, yet fewer than the 20
    // clusters the new file needs.
    ASSERT_GT(sim::mc::freeClusters(0), 0);
    ASSERT_LT(sim::mc::freeClusters(0), 19);
    std::strcpy(VelmorantDir, "mc0:/BOOT/");
    saveNetworkSettings(message);
    EXPECT_STREQ(message, "Saved Failed");
    EXPECT_EQ(get("mc0/SYS-CONF/IPCONFIG.DAT"), old);
    EXPECT_FALSE(std::filesystem::exists(at("mc0/SYS-CONF/IPCONFIG.DAT.tmp")));
}

// The screen: row 1 column 1 at the start; RIGHT moves onto the parts.
class NetworkScreen : public IpConfigFile {
protected:
    // Returns how many steps were taken before the one that left the screen, or the length of the
    // list if none did: 4 of 5 means that the fifth press left.
    size_t runScreen(std::vector<u32> steps) { return ConfigScreenTest::runScreen(networkSettingsScreen, std::move(steps)); }
    int partsX() const { return menuStartX + 8 * (int(std::strlen("IP Address")) + 5); }
};

TEST_F(NetworkScreen, PartsStopAtTheirBoundsAndSaveWritesTheTexts)
{
    // The screen edits numbers parsed from the texts, so 300 stays 300 until Save. It cannot rise
    // but can be lowered, and Save then turns 298 into 255, both in the file and in the text.
    std::strcpy(ipAddressText, "300.0.255.9");
    std::strcpy(netmaskText, "255.255.255");
    // An existing file makes the launcher folder the target of Save. It has no NUL, so nothing of
    // it is carried over.
    put("host/BOOT/IPCONFIG.DAT", "x\r\n");
    runScreen(cat({
        {PAD_RIGHT, PAD_CIRCLE},            // 300 cannot rise
        {PAD_CROSS, PAD_CROSS},             // 298
        {PAD_RIGHT, PAD_CROSS},             // 0 does not fall
        {PAD_RIGHT, PAD_CIRCLE},            // 255 does not rise
        {PAD_RIGHT, PAD_RIGHT, PAD_CIRCLE}, // 10; column 5 is the last
        {PAD_DOWN, PAD_DOWN, PAD_DOWN},     // Save, column 1
        {PAD_CIRCLE},
        {PAD_TRIANGLE},
    }));
    EXPECT_STREQ(ipAddressText, "255.0.255.10");
    EXPECT_STREQ(netmaskText, "255.255.255.0");
    EXPECT_EQ(get("host/BOOT/IPCONFIG.DAT"), "255.0.255.10 255.255.255.0 192.168.0.1\n\r");
}

TEST_F(NetworkScreen, TheAddressRowShowsPartsAsTheyStand)
{
    struct Case {
        const char *name, *address;
        std::vector<u32> steps;
        const char *shown;
    } cases[] = {
        {"after Save, what was saved", "300.0.255.9", {PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE}, "255 . 000 . 255 . 009"},
        {"255 does not rise to 256", "255.0.0.1", {PAD_RIGHT, PAD_CIRCLE, PAD_CIRCLE}, "255 . 000 . 000 . 001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put("host/BOOT/IPCONFIG.DAT", "");
        // Set for each case, because the Save in the first one changes the text.
        std::strcpy(ipAddressText, c.address);
        runScreen(c.steps);
        EXPECT_TRUE(textcheck::textAt(textcheck::currentFrame(), partsX(), menuStartY + 24, c.shown));
    }
}

// A file that claims more bytes than it ever gives, on a device that notes
// every open.
struct ShortReadDevice {
    // The device callbacks are static and get no ShortReadDevice, so the log is shared by all of
    // them and the test clears it before use.
    static std::vector<std::string> &opens()
    {
        static std::vector<std::string> o;
        return o;
    }
    static int open(iop_file_t *, const char *name, int flags, int)
    {
        const bool writes = (flags & FIO_O_WRONLY) != 0;
        opens().push_back(std::string(name) + (writes ? " write" : " read"));
        // A write open is noted and then refused, so an attempt to replace the file shows in the
        // log.
        return writes ? -5 : 0;
    }
    static int close(iop_file_t *) { return 0; }
    static int read(iop_file_t *, void *buf, int size)
    {
        // A request for the whole 100 bytes gets only 10.
        int n = size < 10 ? size : 10;
        std::memset(buf, '1', size_t(n));
        return n;
    }
    // Seeking to the end (whence 2) reports a size of 100; any other seek answers 0.
    static int lseek(iop_file_t *, int, int whence) { return whence == 2 ? 100 : 0; }
    iop_device_ops_t ops = [] {
        iop_device_ops_t o{};
        o.open = open;
        o.close = close;
        o.read = read;
        o.lseek = lseek;
        return o;
    }();
    // Points at ops in the same object, so a ShortReadDevice must not be copied or moved once it
    // is registered.
    iop_device_t dev = {"host", IOP_DT_FS, 1, "short reads", &ops};
};

TEST_F(IpConfigFile, AFileThatCannotBeReadWholeIsNotReplaced)
{
    // Static, because the driver table keeps a pointer to dev while the device is registered.
    static ShortReadDevice device;
    ShortReadDevice::opens().clear();
    DelDrv("host");
    ASSERT_EQ(AddDrv(&device.dev), 0);
    saveNetworkSettings(message);
    DelDrv("host");
    EXPECT_STREQ(message, "Saved Failed");
    // With an empty log the loop below would pass without checking anything.
    ASSERT_FALSE(ShortReadDevice::opens().empty());
    for (const std::string &o : ShortReadDevice::opens())
        EXPECT_EQ(o.substr(o.size() - 5), " read") << o;
}

TEST_F(NetworkScreen, LeavingWithoutSaveDropsTheEdits)
{
    // The presses raise 192 to 194 in the screen's own numbers only; the text changes on Save.
    EXPECT_EQ(runScreen({PAD_RIGHT, PAD_CIRCLE, PAD_CIRCLE}), 3u);
    EXPECT_STREQ(ipAddressText, "192.168.0.10");
    // Confirm on the label column leaves like RETURN.
    EXPECT_EQ(runScreen({PAD_DOWN, PAD_RIGHT, PAD_CROSS, PAD_LEFT, PAD_CIRCLE}), 4u);
    EXPECT_STREQ(netmaskText, "255.255.255.0");
    EXPECT_FALSE(std::filesystem::exists(at("host/BOOT/IPCONFIG.DAT")));
}

TEST_F(NetworkScreen, RowsWrapAndTheLastRowsHaveOneColumn)
{
    // UP from row 1 goes to RETURN; DOWN from RETURN back to row 1; from
    // column 3 of the gateway DOWN lands on Save at column 1, whose confirm
    // saves rather than changes a part.
    put("host/BOOT/IPCONFIG.DAT", "");
    // All 8 steps are taken, so confirming Save keeps the screen open.
    EXPECT_EQ(runScreen({PAD_UP, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_RIGHT, PAD_RIGHT, PAD_DOWN, PAD_CIRCLE}), 8u);
    EXPECT_EQ(get("host/BOOT/IPCONFIG.DAT"), "192.168.0.10 255.255.255.0 192.168.0.1\n\r");
    // UP keeps the column (the netmask's part is lowered); DOWN onto Save
    // sets column 1, so UP from Save reaches the gateway's label, where
    // confirm leaves without saving.
    put("host/BOOT/IPCONFIG.DAT", "");
    // The press at index 10 leaves from the gateway's label, and the last confirm is never used.
    EXPECT_EQ(runScreen({PAD_DOWN, PAD_DOWN, PAD_RIGHT, PAD_UP, PAD_CROSS, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_UP,
                         PAD_UP, PAD_CIRCLE, PAD_CIRCLE}),
              10u);
    EXPECT_EQ(get("host/BOOT/IPCONFIG.DAT"), "");
    // RETURN leaves at once.
    EXPECT_EQ(runScreen({PAD_UP, PAD_CIRCLE}), 1u);
}

TEST_F(NetworkScreen, ShowsThePartsThreeDigitsWideAndTheFileItSavesTo)
{
    std::strcpy(ipAddressText, "300.1.2.3");
    std::strcpy(netmaskText, "255.255.255");
    // Ends on the first part, since the legend offers Add and Subtract there.
    runScreen({PAD_RIGHT, PAD_RIGHT, PAD_LEFT, PAD_TRIANGLE});
    textcheck::Image img = textcheck::currentFrame();
    EXPECT_TRUE(textcheck::textAt(img, menuStartX, menuStartY, "NETWORK SETTINGS"));
    EXPECT_TRUE(textcheck::textAt(img, menuStartX + 16, menuStartY + 40, "Netmask:"));
    EXPECT_TRUE(textcheck::textAt(img, partsX(), menuStartY + 24, "300 . 001 . 002 . 003"));
    EXPECT_TRUE(textcheck::textAt(img, partsX(), menuStartY + 40, "255 . 255 . 255 . 000"));
    EXPECT_TRUE(textcheck::textAt(img, menuStartX, menuStartY + 80, "  Save to \"host:BOOT/IPCONFIG.DAT\""));
    // The literals are split because a hex escape takes in every hex digit after it: "\xff0" would
    // be read as one number.
    EXPECT_TRUE(textcheck::textAt(img, 16, legendY, "\xff" "0:Add \xff" "1:Subtract \xff" "3:Return"));
}

}  // namespace
