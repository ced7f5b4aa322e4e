// The editor's windows and files: New, Open, Close and Save on the devices
// of a console folder, with their messages and pauses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "hdd_fixture.h"
#include "launcher/device_io.h"
#include "launcher/iop_drivers.h"

namespace {

using EditorFiles = EditorTest;

// Reads the global lastMessage at the moment of the call, so each check has to come straight after
// the operation it judges, before another one replaces the text.
std::string message() { return lastMessage; }

// Every size is loaded into window 3, and editorReleaseAll runs before each open so that no text,
// length or flag of the case before can satisfy the checks.
TEST_F(EditorFiles, OpenTakesOneTo524288Bytes)
{
    struct Case {
        size_t size;
        int opened;
    };
    // Both sides of each limit: 1 byte and exactly EDITOR_MAX_FILE open, while one byte more and
    // an empty file are refused.
    const Case cases[] = {{1, 1}, {EDITOR_MAX_FILE, 1}, {EDITOR_MAX_FILE + 1, 0}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        put("mass0/T.TXT", std::string(c.size, 'z'));
        editorReleaseAll();
        // The clock is read before the open because the call itself holds the pause, and a refused
        // open has to last as long as a successful one.
        uint64_t before = timerMs();
        EXPECT_EQ(editorOpenFile(3, "mass:/T.TXT"), c.opened);
        EXPECT_GE(timerMs() - before, uint64_t(EDITOR_PAUSE_MS));
        EXPECT_EQ(message(), c.opened ? "File Opened" : "Failed Opening File");
        EXPECT_EQ(editorWindows[3].inUse, c.opened);
        EXPECT_EQ(editorLength[3], c.opened ? int(c.size) : 0);
        // isSaved is 0 right after an open, though nothing was edited, and becomes 1 only through
        // a save. A refused open leaves 1, the same value a closed window has.
        EXPECT_EQ(editorWindows[3].isSaved, c.opened ? 0 : 1);
        EXPECT_EQ(editorText[3] != nullptr, c.opened == 1);
    }
    editorReleaseAll();
    EXPECT_EQ(editorOpenFile(0, "mass:/NONE.TXT"), 0);
    EXPECT_EQ(editorOpenFile(0, ""), 0);
    EXPECT_EQ(message(), "Failed Opening File");
}

TEST_F(EditorFiles, LineEndModeFromTheFirstLineEnd)
{
    struct Case {
        const char *name;
        std::string bytes;
        int mode;
    };
    // Only the first line end decides. "\nx\r\ny\r\n" is LF although two CR LF pairs follow, and
    // "abc\r" is CR with no byte behind it to look at. A text without any line end falls back to
    // CR LF, the mode a new window also gets.
    const Case cases[] = {
        {"lone CR first", "a\rb\r\n", LINE_END_CR},
        {"LF at the start, CR LF after", "\nx\r\ny\r\n", LINE_END_LF},
        {"CR LF first", "x\r\ny\n", LINE_END_CRLF},
        {"no line end", "abc", LINE_END_CRLF},
        {"CR as the last byte", "abc\r", LINE_END_CR},
        {"LF after text", "ab\ncd\r", LINE_END_LF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put("mass0/M.TXT", c.bytes);
        editorReleaseAll();
        ASSERT_EQ(editorOpenFile(0, "mass:/M.TXT"), 1);
        EXPECT_EQ(editorLineEnd[0], c.mode);
        // The view carries its own copy of the mode, which has to follow the window just opened.
        EXPECT_EQ(editorView.returnMode, c.mode);
    }
}

TEST_F(EditorFiles, SaveWithoutEditingWritesTheBytesRead)
{
    // 37 is odd, so i * 37 runs through all 256 byte values before repeating, and 3000 bytes cover
    // them eleven times. CR is followed by 50 and never by LF, so a save that turned lone line
    // ends into pairs would change the bytes.
    std::string bytes;
    for (int i = 0; i < 3000; i++)
        bytes += char(i * 37);  // NUL, 0xFF, CR and LF among them
    put("mass0/BIN.CNF", bytes);
    ASSERT_EQ(editorOpenFile(0, "mass:/BIN.CNF"), 1);
    // Layout runs between open and save to show that laying out the text leaves its bytes alone.
    editorLayout();
    editorSaveFile(0);
    EXPECT_EQ(message(), "File Saved");
    EXPECT_EQ(editorWindows[0].isSaved, 1);
    EXPECT_EQ(get("mass0/BIN.CNF"), bytes);
    EXPECT_EQ(std::filesystem::directory_iterator(at("mass0")) != std::filesystem::directory_iterator(), true);
    int names = 0;
    // Counting regular files catches a leftover under whatever name; the one expected is BIN.CNF
    // itself.
    for (auto &e : std::filesystem::directory_iterator(at("mass0")))
        names += e.is_regular_file();
    EXPECT_EQ(names, 1) << "no temporary file is left";
}

TEST_F(EditorFiles, EditedFilesMatchGoldenBytes)
{
    struct Case {
        const char *name;
        std::string before;
        std::vector<EditorOp> ops;  // after END on the first line
        std::string after;
    };
    // Backspace after END differs by mode: "ab\r\ncd\r\n" loses both bytes of the line end and
    // keeps the b, while "ab\ncd\n" loses the b and keeps the LF. RETURN inserts the file's own
    // line end, so a CR file gains one CR and a CR LF file gains two bytes.
    const Case cases[] = {
        {"CR LF: RETURN and a letter", "ab\r\ncd\r\n", {EDIT_RETURN}, "ab\r\n\r\ncd\r\n"},
        {"CR LF: Backspace on the pair", "ab\r\ncd\r\n", {EDIT_BACKSPACE}, "abcd\r\n"},
        {"CR: RETURN", "ab\rcd\r", {EDIT_RETURN}, "ab\r\rcd\r"},
        {"CR: Delete the CR", "ab\rcd\r", {EDIT_DELETE}, "abcd\r"},
        {"LF: RETURN", "ab\ncd\n", {EDIT_RETURN}, "ab\n\ncd\n"},
        {"LF: Backspace", "ab\ncd\n", {EDIT_BACKSPACE}, "a\ncd\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put("mc0/EDIT.TXT", c.before);
        editorReleaseAll();
        ASSERT_EQ(editorOpenFile(0, "mc0:/EDIT.TXT"), 1);
        editorOperation(EDIT_END);
        // Layout runs after the cursor move and again after each operation, so every operation
        // starts from a text that is laid out.
        editorLayout();
        for (EditorOp op : c.ops) {
            editorOperation(op);
            editorLayout();
        }
        editorSaveFile(0);
        EXPECT_EQ(message(), "File Saved");
        EXPECT_EQ(get("mc0/EDIT.TXT"), c.after);
    }
}

// A new window saved at once gives an empty file; an edited text with a
// zero byte in it is written whole, the bytes behind the zero included.
TEST_F(EditorFiles, EmptyTextsAndZeroBytesAreSavedWhole)
{
    ASSERT_EQ(editorNewWindow(0), 1);
    std::strcpy(editorPath[0], "mass:/EMPTY.TXT");
    editorSaveFile(0);
    EXPECT_EQ(message(), "File Saved");
    ASSERT_TRUE(std::filesystem::exists(at("mass0/EMPTY.TXT")));
    EXPECT_EQ(get("mass0/EMPTY.TXT"), "");

    // The length 6 is passed because the string would otherwise end at the zero byte and hold only
    // "ab".
    const std::string bytes("ab\0cd\xff", 6);
    put("mass0/Z.DAT", bytes);
    editorReleaseAll();
    ASSERT_EQ(editorOpenFile(0, "mass:/Z.DAT"), 1);
    // Position 2 is the zero byte itself, so the x goes in before it and the file grows from 6 to
    // 7 bytes.
    editorView.cursor = 2;
    editorCharacter('x');
    editorSaveFile(0);
    EXPECT_EQ(get("mass0/Z.DAT"), std::string("abx\0cd\xff", 7));
}

TEST_F(EditorFiles, SaveToTheDiscIsRefused)
{
    put("mass0/A.TXT", "abc");
    ASSERT_EQ(editorOpenFile(0, "mass:/A.TXT"), 1);
    // The text is opened from mass and only its path is changed, so the failure can come from the
    // save alone.
    std::strcpy(editorPath[0], "cdfs:/A.TXT");
    uint64_t before = timerMs();
    editorSaveFile(0);
    EXPECT_EQ(message(), "Failed Saving File");
    EXPECT_GE(timerMs() - before, uint64_t(EDITOR_PAUSE_MS));
    EXPECT_EQ(editorWindows[0].isSaved, 0);
}

// A card too full for the new text: the save fails, the window stays
// unsaved and the file on the card is the old one.
TEST_F(EditorFiles, ShortWriteFailsAndKeepsTheOldFile)
{
    put("mass0/BIG.TXT", std::string(400000, 'n'));
    ASSERT_EQ(editorOpenFile(0, "mass:/BIG.TXT"), 1);
    char old[] = "mc0:/OLD.TXT";
    // The old file has to be written before the card is filled, since there would be no room for
    // it later.
    int fd = devOpen(old, 0x601);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(devWrite(fd, "old text", 8), 8);
    devClose(fd);
    // Fill the card until it takes no more.
    char fill[] = "mc0:/FILL";
    fd = devOpen(fill, 0x601);
    ASSERT_GE(fd, 0);
    std::string block(65536, 'f');
    // A short count or an error ends the loop, so the room left cannot take another whole block,
    // let alone the 400000 bytes of the new text.
    while (devWrite(fd, block.data(), int(block.size())) == int(block.size())) {
    }
    devClose(fd);
    std::strcpy(editorPath[0], "mc0:/OLD.TXT");
    // The window message only says that the save failed; the path and the reason go to standard
    // output, captured around this one call.
    testing::internal::CaptureStdout();
    editorSaveFile(0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Save failed: mc0:/OLD.TXT: not every byte went in"), std::string::npos) << out;
    EXPECT_EQ(message(), "Failed Saving File");
    EXPECT_EQ(editorWindows[0].isSaved, 0);
    EXPECT_EQ(get("mc0/OLD.TXT"), "old text");
}

// A card with no room for a second copy: a text that fits over the old file
// is saved there and no temporary file stays.
TEST_F(EditorFiles, SaveOnACardWithNoRoomForASecondCopy)
{
    char old[] = "mc0:/OLD.TXT";
    int fd = devOpen(old, 0x601);
    ASSERT_GE(fd, 0);
    const std::string before(6000, 'o');
    ASSERT_EQ(devWrite(fd, before.data(), int(before.size())), int(before.size()));
    devClose(fd);
    char fill[] = "mc0:/FILL";
    fd = devOpen(fill, 0x601);
    ASSERT_GE(fd, 0);
    // Smaller blocks than in the test above fill the card more closely, leaving the 6000 bytes of
    // the old file as the space to reuse.
    std::string block(1024, 'f');
    while (devWrite(fd, block.data(), int(block.size())) == int(block.size())) {
    }
    devClose(fd);
    ASSERT_EQ(editorOpenFile(0, "mc0:/OLD.TXT"), 1);
    // The buffer is changed directly: 5000 of its 6000 bytes become n and the length is lowered to
    // match. The last 1000 bytes are still o, so the comparison after the save also proves that
    // neither the buffer's tail nor the old file's tail survives.
    std::memset(editorText[0], 'n', 5000);
    editorLength[0] = 5000;
    editorSaveFile(0);
    EXPECT_EQ(message(), "File Saved");
    EXPECT_EQ(editorWindows[0].isSaved, 1);
    EXPECT_EQ(get("mc0/OLD.TXT"), std::string(5000, 'n'));
    EXPECT_FALSE(std::filesystem::exists(at("mc0/_VELEDIT.TMP")));
}

TEST_F(EditorFiles, NewAndCloseMessages)
{
    uint64_t before = timerMs();
    ASSERT_EQ(editorNewWindow(2), 1);
    EXPECT_GE(timerMs() - before, uint64_t(EDITOR_PAUSE_MS));
    EXPECT_EQ(message(), "File Created");
    EXPECT_EQ(editorLength[2], 0);
    EXPECT_EQ(editorLineEnd[2], LINE_END_CRLF);
    EXPECT_EQ(editorWindows[2].isNew, 1);
    EXPECT_EQ(editorWindows[2].isSaved, 0);
    editorCloseWindow(2);
    // The N.INI window below is closed with its path in the message, although an opened file also
    // has isSaved 0, so that flag alone does not choose the text.
    EXPECT_EQ(message(), "File Not Yet Saved Closed");
    EXPECT_EQ(editorWindows[2].inUse, 0);
    EXPECT_EQ(editorWindows[2].isSaved, 1);
    EXPECT_EQ(editorText[2], nullptr);

    put("mass0/N.INI", "x");
    ASSERT_EQ(editorOpenFile(4, "mass:/N.INI"), 1);
    EXPECT_STREQ(editorPath[4], "mass:/N.INI");
    editorCloseWindow(4);
    EXPECT_EQ(message(), "File mass:/N.INI Closed");
    EXPECT_STREQ(editorPath[4], "");
    EXPECT_EQ(editorLineEnd[4], 0);

    // A long path and a language text with more holes stay in their buffers.
    const char *kept = langTable[254];
    // The close message takes its format from this table entry. The path fills the first hole; the
    // others, %n among them, have no matching value and must not be acted on as printf would.
    langTable[254] = "%s %s %d %n";
    // The path is 6 + 250 + 4 = 260 characters, while the file name alone, at 254, stays within
    // the 255 bytes common host file systems allow.
    std::string name = "mass:/" + std::string(250, 'L') + ".TXT";
    put("mass0/" + std::string(250, 'L') + ".TXT", "y");
    ASSERT_EQ(editorOpenFile(4, name.c_str()), 1);
    editorCloseWindow(4);
    // The table is shared by all tests in the program, so the entry is put back before the check.
    langTable[254] = kept;
    // Only the start is compared: "mass:/" and six of the L's make 12 characters, and where the
    // long path is cut is left open.
    EXPECT_EQ(message().substr(0, 12), "mass:/LLLLLL");
}

// A file in an HDD partition: opening leaves the partition mounted, saving
// replaces the file and frees the slot the path was resolved on.
class EditorHdd : public EditorOn<HddConsole> {
protected:
    // Each step needs the one before: the drivers start from a reset state, then the disk is made,
    // then the partition on it, then the file inside.
    void SetUp() override
    {
        EditorOn<HddConsole>::SetUp();
        resetIopDrivers();
        startHddDrivers();
        makeDisk();
        makePartition("PART");
        LoadFlags[LF_HDD_STACK] = 1;
        ASSERT_EQ(hddfiles::put("PART/CONF/A.CFG", "key=1\n"), 0);
    }
    // The mount table and the drivers are cleared before the base class takes the console down,
    // because an open leaves its partition mounted and the next test expects slot 0 to be free.
    void TearDown() override
    {
        resetMountTable();
        resetIopDrivers();
        EditorOn<HddConsole>::TearDown();
    }
};

TEST_F(EditorHdd, SaveUnmountsTheSlotOpenDoesNot)
{
    ASSERT_EQ(editorOpenFile(0, "hdd0:/PART/CONF/A.CFG"), 1);
    EXPECT_STREQ(MountTable[0], "hdd0:PART") << "open leaves the partition mounted";
    editorLayout();
    // END stops behind the 1 and before the LF, so typing 2 turns "key=1\n" into "key=12\n".
    editorOperation(EDIT_END);
    editorLayout();
    editorCharacter('2');
    editorSaveFile(0);
    EXPECT_EQ(message(), "File Saved");
    EXPECT_STREQ(MountTable[0], "") << "the save frees its slot";
    EXPECT_EQ(hddfiles::get("PART/CONF/A.CFG"), "key=12\n");
    EXPECT_FALSE(hddfiles::exists("PART/CONF/_VELEDIT.TMP"));
}

}  // namespace
