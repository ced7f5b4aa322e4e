// The PathPad and the display options, driven by pad presses on the
// simulated console, on their own and from inside the browser.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "filemanager/browser_options.h"
#include "filemanager/path_pad.h"
#include "launcher/cnf.h"
#include "save_files.h"
#include "text_check.h"

using textcheck::TextOptions;
using textcheck::textOnScreen;

namespace {

// Plays a list of button words to a pop-up or the browser through the simulator's event pump. feed
// loads the list and installs the pump, and pathPad and browse wrap it around one call and take
// the pump out again. Tests that look at the screen in the middle of a run call feed themselves
// and hang their checks on before.
class PopUps : public BrowserScreen {
protected:
    // Actions run just before the press of the step they are keyed by.
    std::map<size_t, std::function<void()>> before;
    // One button word for each step. A 0 is a step without a press, which gives the screen time to
    // be drawn.
    std::vector<u32> steps;
    // Counts the pump calls since feed; four of them make one step.
    size_t frame = 0;

    void SetUp() override
    {
        BrowserScreen::SetUp();
        // The tests' mass:/ is the folder mass0 on the host, so the CNF and the title font of
        // these tests live in mass0/APPS.
        std::strcpy(VelmorantDir, "mass:/APPS/");
        mkdirs("mass0/APPS");
    }
    // Actions in before must be set after this call, which clears them, and before the screen
    // under test starts.
    void feed(std::vector<u32> s)
    {
        steps = std::move(s);
        frame = 0;
        before.clear();
        // Each step is two calls with the buttons up and two with them down, so the same button
        // twice in a row counts as two presses. Call 10, for example, is step 2, phase 2: it runs
        // before[2] and then presses steps[2]. An action thus sees the screen as steps 0 to 1 left
        // it.
        sim::setEventPump([this] {
            size_t step = frame / 4, phase = frame % 4;
            frame++;
            if (phase == 2 && before.count(step))
                before[step]();
            // Past the steps TRIANGLE leaves both pop-ups and SELECT the
            // manager, so a test that goes wrong ends.
            u32 word = step < steps.size() ? steps[step] : (step % 2 ? PAD_TRIANGLE : PAD_SELECT);
            sim::padPort(0).buttons = phase < 2 ? 0 : word;
        });
    }
    // Gives the chosen slot's own address in pathPadPaths, or nullptr when the pop-up was left
    // without a choice. The pump holds this fixture's pointer, so it is removed as soon as the
    // screen returns.
    const char *pathPad(std::vector<u32> s, const char *folder = "mass:/HERE/")
    {
        feed(std::move(s));
        const char *r = pathPadScreen(folder);
        sim::setEventPump(nullptr);
        return r;
    }
    // The chosen path is left in out. The result is 1 for a choice and -1 when the browser was
    // left without one.
    int browse(std::vector<u32> s, BrowseMode mode = BROWSE_MANAGER)
    {
        feed(std::move(s));
        int r = fileBrowser(out, mode);
        sim::setEventPump(nullptr);
        return r;
    }
    // Where the pop-up prints row r.
    static int padX() { return (screenWidth - 560) / 2 + 8; }
    // The box is 560 by 176 and centred: ten rows of 16 pixels plus a margin of 8 above and below.
    static int padY(int r) { return (screenHeight - 176) / 2 + 8 + 16 * r; }
};

TEST_F(PopUps, PathPadNavigation)
{
    struct Case {
        const char *name;
        std::vector<u32> presses;
        int page, row;
    };
    const std::vector<u32> down3(3, PAD_DOWN), down7(7, PAD_DOWN);
    // Works on a copy, so down3 and down7 can serve several cases.
    auto then = [](std::vector<u32> a, u32 b) {
        a.push_back(b);
        return a;
    };
    // UP, DOWN and the page buttons wrap around, but LEFT and RIGHT move five rows and stop at the
    // ends: 7 - 5 gives row 2 and 3 - 5 gives row 0, while 3 + 5 gives row 8 and 7 + 5 stops at
    // row 9.
    const Case cases[] = {
        {"starts on page 0 row 0", {}, 0, 0},
        {"UP on row 0 goes to row 9", {PAD_UP}, 0, 9},
        {"DOWN on row 9 goes to row 0", {PAD_UP, PAD_DOWN}, 0, 0},
        {"LEFT on row 3 goes to row 0", then(down3, PAD_LEFT), 0, 0},
        {"LEFT on row 7 goes to row 2", then(down7, PAD_LEFT), 0, 2},
        {"RIGHT on row 7 goes to row 9", then(down7, PAD_RIGHT), 0, 9},
        {"RIGHT on row 3 goes to row 8", then(down3, PAD_RIGHT), 0, 8},
        {"L1 on page 0 goes to page 2", {PAD_L1}, 2, 0},
        {"R1 on page 2 goes to page 0", {PAD_R1, PAD_R1, PAD_R1}, 0, 0},
        {"R1 then UP", {PAD_R1, PAD_UP}, 1, 9},
        {"the first button of the order acts", {PAD_UP | PAD_L1}, 0, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // This compares addresses, not text, so slots with equal contents are still told apart. It
        // also relies on the pop-up opening at page 0, row 0 each time.
        EXPECT_EQ(pathPad(then(c.presses, PAD_CIRCLE)), pathPadPaths[c.page][c.row]);
    }
    EXPECT_EQ(pathPad({PAD_DOWN, PAD_TRIANGLE}), nullptr);
    swapKeys = 1;
    EXPECT_EQ(pathPad({PAD_DOWN, PAD_CROSS}), pathPadPaths[0][1]) << "the confirm button follows swapKeys";
}

TEST_F(PopUps, StoreClearAndTheLock)
{
    const char *slot = pathPad({PAD_DOWN, PAD_SQUARE, PAD_CIRCLE}, "mass:/HERE/");
    EXPECT_STREQ(slot, "mass:/HERE/");
    EXPECT_STREQ(pathPadPaths[0][1], "mass:/HERE/");

    // The folder is 1507 characters long (6 + 1500 + 1), and the slot keeps the first 1024. L1
    // goes from page 0 back to page 2, hence slot [2][0].
    std::string longFolder = "mass:/" + std::string(1500, 'L') + "/";
    pathPad({PAD_L1, PAD_SQUARE, PAD_TRIANGLE}, longFolder.c_str());
    EXPECT_EQ(std::string(pathPadPaths[2][0]), longFolder.substr(0, 1024));

    // CROSS clears the folder stored above. The result is an empty string and not nullptr, so a
    // caller can tell an empty slot chosen from a pop-up that was left.
    EXPECT_STREQ(pathPad({PAD_DOWN, PAD_CROSS, PAD_CIRCLE}), "") << "an empty slot is chosen as \"\"";

    std::strcpy(pathPadPaths[0][0], "mc0:/KEEP/");
    settings->PathPad_Lock = 1;
    pathPad({PAD_CROSS, PAD_SQUARE, PAD_TRIANGLE}, "mass:/OTHER/");
    EXPECT_STREQ(pathPadPaths[0][0], "mc0:/KEEP/") << "locked: neither cleared nor overwritten";
    EXPECT_EQ(pathPad({PAD_CROSS | PAD_CIRCLE}), pathPadPaths[0][0]) << "a refused clear leaves the press to confirm";

    settings->PathPad_Lock = 0;
    swapKeys = 1;
    pathPad({PAD_CIRCLE, PAD_TRIANGLE});
    EXPECT_STREQ(pathPadPaths[0][0], "") << "with swapKeys CIRCLE clears";
}

TEST_F(PopUps, PathPadFrame)
{
    // The path is 100 characters long, to be cut on the screen. The row shows 64 of them, "mass:/"
    // and 58 times P, after the "13=" made of page and row.
    std::strcpy(pathPadPaths[1][3], ("mass:/" + std::string(94, 'P')).c_str());
    std::strcpy(pathPadPaths[1][4], "mc0:/SHORT/");
    struct Case {
        int lock, swap;
        const char *legend;
    };
    // The lock takes Clear and Set out of the legend, and swapKeys exchanges the signs of Use and
    // Clear. The literals are split after \xff because a digit right behind it would be read as
    // part of the hex escape.
    const Case cases[] = {
        {0, 0, "\xff" "0:Use \xff" "1:Clear \xff" "2:Set \xff" "3:Back L1/R1:Page left/right"},
        {0, 1, "\xff" "1:Use \xff" "0:Clear \xff" "2:Set \xff" "3:Back L1/R1:Page left/right"},
        {1, 0, "\xff" "0:Use \xff" "3:Back L1/R1:Page left/right"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.legend);
        settings->PathPad_Lock = c.lock;
        swapKeys = c.swap;
        // Page 1, cursor on row 4; the frame is read while the pop-up waits.
        bool seen = false;
        // The 0 at step 5 lets the last DOWN be drawn before the action of step 6 reads the frame.
        // TRIANGLE is pressed only after that.
        feed({PAD_R1, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, 0, PAD_TRIANGLE});
        before[6] = [&] {
            seen = true;
            EXPECT_TRUE(textOnScreen(16, legendY, c.legend, {0, false, rgb(3)}));
            EXPECT_TRUE(textOnScreen(padX(), padY(3), "13=mass:/" + std::string(58, 'P'), {0, false, rgb(4)}));
            EXPECT_FALSE(textOnScreen(padX(), padY(3), "13=mass:/" + std::string(59, 'P')))
                << "only the first 64 characters are shown";
            // The cursor's row is drawn in colour 3, the others in colour 4.
            EXPECT_TRUE(textOnScreen(padX(), padY(4), "14=mc0:/SHORT/", {0, false, rgb(3)}));
            EXPECT_TRUE(textOnScreen(padX(), padY(9), "19=", {0, false, rgb(4)}));
        };
        pathPadScreen("mass:/");
        sim::setEventPump(nullptr);
        // Without this a run that never reached the action would pass with nothing checked.
        EXPECT_TRUE(seen);
    }
}

// In the browser: SQUARE stores the folder, the CNF written afterwards holds
// it, the next run reads it back and CIRCLE on the slot goes there.
TEST_F(PopUps, BrowserStoresAFolderThatTheCnfKeeps)
{
    put("mass0/APPS/X.ELF", kElf);
    put("mass0/APPS/Y.TXT", "y");
    // Root list: DOWN 4 is "mass:"; in mass:/ DOWN 1 is APPS.
    std::vector<u32> into = cat({repeat(PAD_DOWN, 4), {PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE}});
    // R2 opens the PathPad and SQUARE fills slot 0/0. Two UPs go over row 9 to row 8, and L1
    // changes to page 2 but keeps the row, so the second SQUARE fills slot 2/8. TRIANGLE closes
    // the pop-up and SELECT leaves the browser.
    ASSERT_EQ(browse(cat({into, {PAD_R2, PAD_SQUARE, PAD_UP, PAD_UP, PAD_L1, PAD_SQUARE, PAD_TRIANGLE, PAD_SELECT}})), -1);
    EXPECT_STREQ(pathPadPaths[0][0], "mass:/APPS/");
    EXPECT_STREQ(pathPadPaths[2][8], "mass:/APPS/");

    char message[CNF_MESSAGE_SIZE];
    saveConfig(message, "VELMORANT.CNF");
    const std::string cnf = get("mass0/APPS/VELMORANT.CNF");
    // The key is the page digit followed by the row digit. The two lines stand next to each other,
    // as the empty slots between them are not written.
    const std::string tail = "PathPad_Lock = 0\r\nPathPad[00] = mass:/APPS/\r\nPathPad[28] = mass:/APPS/\r\n";
    ASSERT_GE(cnf.size(), tail.size()) << message;
    EXPECT_EQ(cnf.substr(cnf.size() - tail.size()), tail);

    // The next run: a fresh record, the CNF read, the browser at the root.
    initConfig();
    // Shows that the record was really emptied, so the slot found after loadConfig can only come
    // from the file.
    EXPECT_STREQ(pathPadPaths[0][0], "");
    ASSERT_EQ(loadConfig(message, "VELMORANT.CNF"), 0) << message;
    EXPECT_STREQ(pathPadPaths[2][8], "mass:/APPS/");
    // Starting at the root makes sure that the slot, not the remembered folder, leads to
    // mass:/APPS/.
    lastBrowsedFolder[0] = 0;
    EXPECT_EQ(browse({PAD_R2, PAD_L1, PAD_UP, PAD_UP, PAD_CIRCLE, PAD_DOWN, PAD_CIRCLE}, BROWSE_ANY), 1);
    EXPECT_STREQ(out, "mass:/APPS/X.ELF");

    // An empty slot gives the root list.
    std::strcpy(lastBrowsedFolder, "mass:/APPS/");
    // Slot 0/1 was never filled. Choosing it moves the browser out of mass:/APPS/ to the root
    // list, whose folder is the empty string.
    EXPECT_EQ(browse({PAD_R2, PAD_DOWN, PAD_CIRCLE, PAD_CROSS}, BROWSE_ANY), -1);
    EXPECT_STREQ(currentFolder, "");
    EXPECT_GE(browserEntryCount, 4);
}

// A folder whose entries order differently under each sort mode: three
// saves with titles and times of their own, and one file.
class Options : public PopUps {
protected:
    void SetUp() override
    {
        PopUps::SetUp();
        put("mass0/S/B.TXT", "12345");
        const struct {
            const char *name, *title;
            int age;  // hours before now
        } saves[] = {{"A_DIR", "zeta", 30}, {"C_DIR", "alpha", 20}, {"D_DIR", "mid", 10}};
        for (auto &s : saves) {
            put(std::string("mass0/S/") + s.name + "/icon.sys", iconSys(s.title));
            // The time is set after icon.sys is written, because adding a file to a folder changes
            // the folder's own time.
            std::filesystem::last_write_time(
                at(std::string("mass0/S/") + s.name),
                std::filesystem::file_time_type::clock::now() - std::chrono::hours(s.age));
        }
        std::strcpy(lastBrowsedFolder, "mass:/S/");
    }
    // The names of the list as the browser left it, ".." left out.
    static std::vector<std::string> names()
    {
        // Starts at 1 because entry 0 is "..".
        std::vector<std::string> v;
        for (int i = 1; i < browserEntryCount; i++)
            v.push_back(browserList[i].name);
        return v;
    }
};

TEST_F(Options, EachSortModeOrdersTheList)
{
    using V = std::vector<std::string>;
    struct Case {
        u32 button;
        int sort;
        V order;
    };
    // By title the saves run alpha, mid, zeta, which is C, D, A. By time the newest comes first:
    // 10, 20 and 30 hours give D, C, A. Modes 1 to 3 put the folders before the file, while mode 0
    // leaves B.TXT among them.
    const Case cases[] = {
        {PAD_RIGHT, 0, V{"A_DIR", "B.TXT", "C_DIR", "D_DIR"}},
        {PAD_DOWN, 1, V{"A_DIR", "C_DIR", "D_DIR", "B.TXT"}},
        {PAD_LEFT, 2, V{"C_DIR", "D_DIR", "A_DIR", "B.TXT"}},
        {PAD_UP, 3, V{"D_DIR", "C_DIR", "A_DIR", "B.TXT"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sort);
        // DOWN after the options: the cursor's row shows the first entry.
        ASSERT_EQ(browse({PAD_L1, c.button, PAD_TRIANGLE, 0, PAD_SELECT}), -1);
        EXPECT_EQ(browserSortMode, c.sort);
        EXPECT_EQ(names(), c.order);
    }
}

TEST_F(Options, EachShowModeChangesTheRows)
{
    const int x = menuStartX + 4, dx = menuStartX + 356;
    struct Case {
        const char *name;
        u32 button;
        std::function<void()> check;
    };
    // Row 0 is "..", so A_DIR is on row 1 and B.TXT on row 4. In the title mode a save shows the
    // title from its icon.sys, and B.TXT, which has none, keeps its name.
    const Case cases[] = {
        {"names", PAD_CIRCLE,
         [&] {
             EXPECT_TRUE(textOnScreen(x, rowY(1), "A_DIR/", {568}));
             EXPECT_FALSE(textOnScreen(dx, rowY(4), "    5 B"));
         }},
        {"names and details", PAD_CROSS,
         [&] {
             EXPECT_TRUE(textOnScreen(x, rowY(1), "A_DIR/", {344}));
             EXPECT_TRUE(textOnScreen(dx, rowY(4), "    5 B"));
         }},
        {"titles and details", PAD_SQUARE,
         [&] {
             EXPECT_TRUE(textOnScreen(x, rowY(1), "zeta", {0, true}));
             EXPECT_TRUE(textOnScreen(x, rowY(2), "alpha", {0, true}));
             EXPECT_TRUE(textOnScreen(x, rowY(4), "B.TXT", {344}));
             EXPECT_TRUE(textOnScreen(dx, rowY(4), "    5 B"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        // Step 3 is a pause, so the action of step 4 reads the list as drawn after the options
        // have closed.
        feed({PAD_L1, c.button, PAD_TRIANGLE, 0, PAD_SELECT});
        before[4] = [&] {
            seen = true;
            c.check();
        };
        fileBrowser(out, BROWSE_MANAGER);
        sim::setEventPump(nullptr);
        EXPECT_TRUE(seen);
    }
}

// With the title font the rows are 18 pixels apart; SQUARE loads it only
// once, and a failed load is not tried again in the same browser call.
TEST_F(Options, TitleFontIsTriedOncePerBrowserCall)
{
    const std::string font(ELISA_FONT_SIZE, '\0');
    // The first SQUARE finds no font. The file appears at step 3, before the options are opened
    // again, and the second SQUARE still leaves it unread.
    feed({PAD_L1, PAD_SQUARE, PAD_TRIANGLE, PAD_L1, PAD_SQUARE, PAD_TRIANGLE, PAD_SELECT});
    before[3] = [&] { put("mass0/APPS/ELISA100.FNT", font); };
    fileBrowser(out, BROWSE_MANAGER);
    sim::setEventPump(nullptr);
    EXPECT_EQ(elisaFont, nullptr) << "the file that came later is not read in the same call";
    EXPECT_EQ(browserShowMode, 2) << "titles are shown without the font all the same";

    bool seen = false;
    feed({PAD_L1, PAD_SQUARE, PAD_TRIANGLE, 0, PAD_SELECT});
    before[4] = [&] {
        seen = true;
        // Row n lies 18 * n below y0, so row 1 is at 18 and row 4 at 72.
        const int y0 = menuStartY - 2;
        EXPECT_TRUE(textOnScreen(menuStartX + 4, y0 + 18, "zeta", {0, true}));
        EXPECT_TRUE(textOnScreen(menuStartX + 4, y0 + 72, "B.TXT", {344}));
    };
    fileBrowser(out, BROWSE_MANAGER);
    sim::setEventPump(nullptr);
    EXPECT_TRUE(seen);
    ASSERT_NE(elisaFont, nullptr) << "the next call tries again";
    unsigned char *loaded = elisaFont;
    // The address is compared, as a second load would give a new buffer or a null pointer.
    browse({PAD_L1, PAD_SQUARE, PAD_TRIANGLE, PAD_SELECT});
    EXPECT_EQ(elisaFont, loaded) << "loaded once";
}

// The answer decides the rebuild, which clears the marks: a mode chosen
// again, or a press of two buttons, keeps them.
TEST_F(Options, OnlyAChangeRebuildsTheList)
{
    struct Case {
        const char *name;
        std::vector<u32> options;
        int marks;
    };
    // The modes are compared when the options close, not at each press, so a change that is taken
    // back counts as none. The word with two buttons matches no choice and is ignored.
    const Case cases[] = {
        {"the show mode already set", {PAD_CROSS}, 1},
        {"the sort mode already set", {PAD_DOWN}, 1},
        {"CIRCLE with another button", {PAD_CIRCLE | PAD_UP}, 1},
        {"changed and changed back", {PAD_CIRCLE, PAD_CROSS}, 1},
        {"a new show mode", {PAD_CIRCLE}, 0},
        {"a new sort mode", {PAD_UP}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Mark the first entry, then the options.
        std::vector<u32> s = {PAD_DOWN, PAD_CROSS, PAD_L1};
        // The same button has two meanings here: CROSS marks an entry in the browser, but in the
        // options it sets names and details.
        s.insert(s.end(), c.options.begin(), c.options.end());
        s.insert(s.end(), {PAD_TRIANGLE, PAD_SELECT});
        browse(s);
        EXPECT_EQ(markCount, c.marks);
    }
}

TEST_F(Options, ButtonsAreNotSwappedAndTheFrameMarksTheModes)
{
    swapKeys = 1;
    bool seen = false;
    feed({PAD_L1, PAD_CIRCLE, PAD_LEFT, 0, PAD_TRIANGLE, PAD_SELECT});
    before[3] = [&] {
        seen = true;
        // The box's width: "Game Title" and " + Details", 20 characters.
        const int w = 8 * 20 + 56, x1 = screenWidth / 2 - w / 2, y1 = screenHeight / 2 - 120;
        const int tx = x1 + 16;
        auto lineY = [&](int i) { return y1 + 8 + 16 * i; };
        EXPECT_TRUE(textOnScreen(tx, lineY(0), "   Show Content as:", {0, false, rgb(4)}));
        // Each heading's dashes end under its colon, one cell on is blank.
        for (int line : {1, 7}) {
            EXPECT_TRUE(textOnScreen(tx, lineY(line), "   ----------------")) << line;
            EXPECT_FALSE(textOnScreen(tx, lineY(line), "   -----------------")) << line;
        }
        EXPECT_TRUE(textOnScreen(tx, lineY(2), "\xff" "0 Filename"));
        EXPECT_TRUE(textOnScreen(tx, lineY(4), "\xff" "2 Game Title + Details"));
        EXPECT_TRUE(textOnScreen(tx, lineY(8), "\xff: No Sort"));
        EXPECT_TRUE(textOnScreen(tx, lineY(11), "\xff= Timestamp"));
        EXPECT_TRUE(textOnScreen(tx, lineY(13), "\xff" "3 Back to Browser"));
        // The cursor glyph beside "Filename" (show 0) and "Game Title" (sort 2).
        sim::gs::Image img = textcheck::currentFrame();
        for (int line = 2; line <= 11; line++) {
            int select = 0;
            for (int y = lineY(line) - 1; y < lineY(line) + 15; y++)
                for (int px = x1 + 4; px < x1 + 12; px++)
                    select += (img.px[size_t(y) * size_t(img.width) + size_t(px)] & 0xFFFFFF) == rgb(3);
            EXPECT_EQ(select > 0, line == 2 || line == 10) << "line " << line;
        }
    };
    fileBrowser(out, BROWSE_MANAGER);
    sim::setEventPump(nullptr);
    EXPECT_TRUE(seen);
    EXPECT_EQ(browserShowMode, 0) << "CIRCLE is names whatever swapKeys says";
    EXPECT_EQ(browserSortMode, 2);
}

}  // namespace

namespace {

// A language file's heading longer than the dash line: the run is the whole
// line, and a box wider than the screen is still drawn.
TEST_F(Options, LongHeadingsFromALanguageFile)
{
    const std::string heading(150, 'H');
    // The table holds just the pointer, so heading has to live until lngSetDefaults has run at the
    // end.
    langTable[301] = heading.c_str();
    bool seen = false;
    feed({PAD_L1, 0, PAD_TRIANGLE, PAD_SELECT});
    before[1] = [&] {
        seen = true;
        // The box is 1264 pixels wide, so on a screen 640 wide x1 would be -312. The dashes stop
        // at 80 although the heading has 150 characters.
        const int w = 8 * 151 + 56, x1 = screenWidth / 2 - w / 2, y1 = screenHeight / 2 - 120;
        EXPECT_TRUE(textOnScreen(x1 + 16, y1 + 24, "   " + std::string(80, '-')));
    };
    fileBrowser(out, BROWSE_MANAGER);
    sim::setEventPump(nullptr);
    lngSetDefaults();
    EXPECT_TRUE(seen);
}

}  // namespace
