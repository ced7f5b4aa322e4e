// The HDD manager screen by its frames: the list and its scroll bar, the
// panels of each partition kind, the pie charts and the R1 menu.
#include <gtest/gtest.h>

#include <cmath>

#include "hdd_manager_fixture.h"
#include "launcher/language.h"
#include "text_check.h"

namespace {

class HddManagerScreen : public HddScreen {
protected:
    static int listX() { return screenWidth / 2 - 4; }
    static int rowY(int r) { return menuStartY + 16 * r; }
    static int centreX() { return menuStartX + (screenWidth / 2 - menuStartX - 25) / 2; }
    static uint32_t rgb(int slot) { return uint32_t(guiColour(slot)) & 0xFFFFFF; }
    static textcheck::TextOptions in(int slot, int space = 0)
    {
        textcheck::TextOptions o;
        o.colour = rgb(slot);
        o.space = space;
        return o;
    }
    // A text centred in the left column.
    static ::testing::AssertionResult centred(const sim::gs::Image &img, int y, const std::string &text)
    {
        return textcheck::textAt(img, centreX() - 4 * (int)text.size(), y, text, in(COL_NORMAL, screenWidth / 2 - 52));
    }
    static ::testing::AssertionResult listed(const sim::gs::Image &img, int row, const std::string &name, int slot)
    {
        return textcheck::textAt(img, listX(), rowY(row), name, in(slot, screenWidth - screenWidth / 2 - 8));
    }
    // The steps start once the screen shows its own message line, after
    // the table read's messages.
    std::map<size_t, sim::gs::Image> run(std::vector<u32> steps, std::vector<size_t> keep)
    {
        // A first step without buttons: frame k shows the screen after k steps.
        steps.insert(steps.begin(), 0);
        for (size_t &k : keep)
            k++;
        feeder = HddPadFeeder{std::move(steps), {}, std::move(keep), nullptr, 0,
                              [] { return std::strcmp(lastMessage, langTable[239]) == 0; }};
        sim::setEventPump([this] { feeder(); });
        hddManager();
        sim::setEventPump(nullptr);
        std::map<size_t, sim::gs::Image> frames;
        for (auto &[k, img] : feeder.frames)
            frames[k - 1] = img;
        return frames;
    }
};

// How many of the points inside the pie at each whole degree (clockwise
// from the top) show colour slot; points under the label line at labelY
// count as that colour.
int pieShare(const sim::gs::Image &img, int cx, int cy, int r, int rv, int slot, int from, int to,
             int labelY = -1000)
{
    int n = 0;
    for (int d = from; d < to; d++) {
        double a = (d - 90) * M_PI / 180;
        int x = (int)std::lround(cx + 0.6 * r * std::cos(a)), y = (int)std::lround(cy + 0.6 * rv * std::sin(a));
        bool label = y >= labelY - 1 && y <= labelY + 15 && x >= cx - 33 && x <= cx + 40;
        n += label || img.rgb(x, y) == (uint32_t(guiColour(slot)) & 0xFFFFFF);
    }
    return n;
}

}  // namespace

// 30 partitions on NTSC: 22 rows, a scroll bar, and the first visible row
// following the selection; DOWN on the last record stays there.
TEST_F(HddManagerScreen, ThirtyPartitionsScroll)
{
    makeDisk(8192);
    for (int i = 0; i < 25; i++) {
        char name[8];
        std::snprintf(name, sizeof name, "P%02d", i);
        makePartition(name, 128, sim::hdd::kTypeHdl);
    }
    std::vector<u32> steps(22, PAD_DOWN);         // selection 22: first row 1
    steps.insert(steps.end(), 10, PAD_DOWN);      // past the last record
    auto frames = run(steps, {0, 22, 32});
    ASSERT_EQ(frames.size(), 3u);
    const sim::gs::Image &top = frames[0], &down = frames[22], &end = frames[32];
    EXPECT_TRUE(listed(top, 0, "__mbr", COL_SELECT));
    EXPECT_TRUE(listed(top, 21, "P16", COL_NORMAL));
    EXPECT_FALSE(listed(top, 22, "P17", COL_NORMAL)) << "22 rows only";
    // The scroll bar's frame and its thumb at the top.
    EXPECT_EQ(top.rgb(screenWidth - 40, frameTopY + 20), rgb(COL_FRAMES));
    EXPECT_EQ(top.rgb(screenWidth - 28, menuStartY), rgb(COL_FRAMES));
    EXPECT_TRUE(listed(down, 0, "__net", COL_NORMAL));
    EXPECT_TRUE(listed(down, 21, "P17", COL_SELECT));
    EXPECT_TRUE(listed(end, 21, "P24", COL_SELECT));
    EXPECT_TRUE(listed(end, 0, "P03", COL_NORMAL));
    EXPECT_NE(end.rgb(screenWidth - 28, menuStartY), rgb(COL_FRAMES)) << "the thumb moved down";
    EXPECT_EQ(end.rgb(screenWidth - 28, menuEndY), rgb(COL_FRAMES));
}

TEST_F(HddManagerScreen, EmptyTableShowsNoListAndNoScrollBar)
{
    writeApaImage(imageFile(), 1024, {mbrSpec()});
    std::vector<u32> steps = {PAD_DOWN, PAD_UP, PAD_RIGHT};
    auto frames = run(steps, {0, 3});
    EXPECT_TRUE(listed(frames[3], 0, "__mbr", COL_SELECT));
    EXPECT_NE(frames[3].rgb(screenWidth - 40, frameTopY + 20), rgb(COL_FRAMES));
}

// SQUARE loads an HDL partition's game information and hides it again;
// the legend follows.
TEST_F(HddManagerScreen, HdlInformationLoadedAndHidden)
{
    writeApaImage(imageFile(), 1024, {mbrSpec(), ApaSpec{"PP.SLUS-20999..GAME", 0x40000, 0x40000, 0x1337}});
    writeGameHeader(imageFile(), 0x40000, {"My Game", "SLUS_209.99", 0, 0x12});
    auto frames = run({PAD_DOWN, PAD_SQUARE, PAD_SQUARE}, {2, 3});
    const sim::gs::Image &shown = frames[2], &hidden = frames[3];
    const int y = menuStartY + 26 + 27 + 32 + 45 + 20 + 45 + 15;  // below the disk pie
    EXPECT_TRUE(centred(shown, y + 4, "GAME INFORMATION"));
    EXPECT_TRUE(centred(shown, y + 36, "My Game"));
    EXPECT_TRUE(centred(shown, y + 64, "STARTUP: SLUS_209.99"));
    EXPECT_TRUE(centred(shown, y + 88, "SIZE: 128 MB"));
    EXPECT_TRUE(textcheck::textAt(shown, centreX() - 4 * (int)std::strlen(langTable[232]), y + 112, "TYPE: CDGAME",
                                  in(COL_NORMAL, screenWidth / 2 - 52)));
    std::string legend = std::string("R1:MENU  \xff" "3:Exit \xff" "2:");
    EXPECT_TRUE(textcheck::textAt(shown, 16, legendY, legend + "Unload HDL Game Info"));
    EXPECT_TRUE(centred(hidden, y, "Raw SIZE: 128 MB"));
    EXPECT_TRUE(centred(hidden, y + 64, "Info not loaded"));
    EXPECT_TRUE(textcheck::textAt(hidden, 16, legendY, legend + "Load HDL Game Info"));
}

TEST_F(HddManagerScreen, FailedHdlCallShowsItsResult)
{
    // The module counts as tried and was never bound.
    writeApaImage(imageFile(), 1024, {mbrSpec(), ApaSpec{"PP.CUT", 0x40000, 0x40000, 0x1337}});
    LoadFlags[LF_HDL_INFO] = 1;
    run({PAD_DOWN, PAD_SQUARE, PAD_CROSS}, {});
    EXPECT_STREQ(debugMessageBuffer, "HdlGetGameInfo(\"PP.CUT\",bf)\n=> -1");
    EXPECT_EQ(partitionInfos[1].kind, PART_HDL);
}

// The disk's figures and both pies: a PFS partition's share and the empty
// pie of a system record.
TEST_F(HddManagerScreen, FiguresAndPies)
{
    makeDisk(8192);
    auto frames = run({PAD_DOWN}, {0, 1});
    const sim::gs::Image &mbr = frames[0], &net = frames[1];
    int y = menuStartY + 26;
    EXPECT_TRUE(centred(mbr, y, "CONNECTED:  YES / FORMATED:  YES"));
    y += 27;
    std::string size = "HDD SIZE: 8192 MB";
    int x = centreX() - 4 * (int)size.size();
    EXPECT_TRUE(textcheck::textAt(mbr, x, y, size, in(COL_NORMAL)));
    EXPECT_TRUE(textcheck::textAt(mbr, x, y + 16, "HDD USED: 768 MB", in(COL_NORMAL)));
    EXPECT_TRUE(textcheck::textAt(mbr, x, y + 32, "HDD FREE: 7424 MB", in(COL_NORMAL)));
    const int cx = centreX(), diskCy = y + 32 + 45 + 20;
    EXPECT_TRUE(textcheck::textAt(mbr, cx - 32, diskCy - 4, "90% FREE", in(COL_NORMAL)));
    // 90 per cent from the top clockwise in the first colour.
    EXPECT_EQ(pieShare(mbr, cx, diskCy, 45, 40, COL_GRAPH1, 2, 322, diskCy - 4), 320);
    EXPECT_EQ(pieShare(mbr, cx, diskCy, 45, 40, COL_GRAPH2, 326, 358, diskCy - 4), 32);
    const int panelY = diskCy + 45 + 15, panelCy = panelY + 32 + 45 + 20;
    EXPECT_TRUE(centred(mbr, panelY + 16, "Reserved for system"));
    EXPECT_EQ(pieShare(mbr, cx, panelCy, 45, 40, COL_GRAPH2, 0, 360, panelCy - 8), 360) << "0 per cent";
    EXPECT_TRUE(textcheck::textAt(mbr, cx - 32, panelCy - 8, "0% FREE", in(COL_NORMAL)));
    std::string pfs = "PFS SIZE: 128 MB";
    EXPECT_TRUE(textcheck::textAt(net, cx - 4 * (int)pfs.size(), panelY, pfs, in(COL_NORMAL)));
    EXPECT_GT(pieShare(net, cx, panelCy, 45, 40, COL_GRAPH1, 2, 340, panelCy - 8), 330);
}

TEST_F(HddManagerScreen, PieOfEveryShare)
{
    struct Case {
        int percent, first, second;  // degrees in each colour, a degree either side of the edges kept out
    };
    const Case cases[] = {{100, 358, 0}, {0, 0, 358}, {25, 89, 269}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.percent);
        sim::gs::Image img = sim::gs::renderApart(screenWidth, screenHeight, 0, [&] { hddPieChart(200, 200, 45, 40, c.percent); });
        int edge = c.percent * 360 / 100;
        EXPECT_NEAR(pieShare(img, 200, 200, 45, 40, COL_GRAPH1, 1, 359), c.first, 2);
        EXPECT_NEAR(pieShare(img, 200, 200, 45, 40, COL_GRAPH2, 1, 359), c.second, 2);
        if (c.percent == 25) {
            EXPECT_EQ(pieShare(img, 200, 200, 45, 40, COL_GRAPH1, 2, edge - 2), edge - 4) << "from the top, clockwise";
        }
    }
}

// The menu's entries by the record: DOWN and UP go from one enabled entry
// to the next, around the six.
TEST_F(HddManagerScreen, MenuOffersWhatTheRecordAllows)
{
    struct Case {
        const char *name;
        int kind;
        std::vector<u32> presses;
        int choice;
    };
    const u32 D = PAD_DOWN, U = PAD_UP, ok = PAD_CIRCLE;
    const Case cases[] = {
        {"+DATA", PART_PFS, {D, D, D, ok}, 4},
        {"+DATA", PART_PFS, {D, D, D, D, D, ok}, 0},
        {"__system", PART_PFS, {D, ok}, 2},
        {"__system", PART_PFS, {D, D, ok}, 5},
        {"__system", PART_PFS, {D, D, D, ok}, 0},
        {"__mbr", PART_SYSTEM, {D, ok}, 5},
        {"__mbr", PART_SYSTEM, {U, U, ok}, 0},
        {"LINUX", PART_INACCESSIBLE, {D, D, D, ok}, 5},
        {"LINUX", PART_INACCESSIBLE, {U, ok}, 5},
        {"PP.G", PART_HDL, {D, D, D, ok}, 4},
        {"PP.G", PART_HDL, {D, PAD_TRIANGLE}, -1},
        {"PP.G", PART_HDL, {PAD_CROSS}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.choice));
        PartitionInfo p{};
        std::snprintf(p.name, sizeof p.name, "%s", c.name);
        p.kind = c.kind;
        EXPECT_EQ(drive(c.presses, [&] { return hddMenuPopup(p); }), c.choice);
    }
}

// The menu's actions from the screen: Inject reports its outcome in words,
// and a format tells the file layer to read the partition names again.
TEST_F(HddManagerScreen, InjectAndFormatFromTheMenu)
{
    ASSERT_GE(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
    makeDisk(8192);
    makePartition("+OSD", 128);
    put("mass0/__Headers/+OSD/system.cnf", "BOOT2 = PATINFO\n");
    std::vector<std::string> messages;
    const u32 D = PAD_DOWN, ok = PAD_CIRCLE;
    // +OSD is record 5: Inject is the fourth entry its menu offers.
    std::vector<u32> steps = {D, D, D, D, D, PAD_R1, D, D, D, ok, ok, 0, 0};
    steps.insert(steps.end(), {PAD_R1, PAD_UP, ok, ok});
    // The steps start with the screen and go on through the actions' messages.
    bool started = false;
    feeder = HddPadFeeder{steps, {}, {}, nullptr, 0, [&] {
                              started = started || std::strcmp(lastMessage, langTable[239]) == 0;
                              return started;
                          }};
    sim::setEventPump([&] {
        feeder();
        if (messages.empty() || messages.back() != lastMessage)
            messages.push_back(lastMessage);
    });
    partitionCount = 7;
    hddManager();
    sim::setEventPump(nullptr);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "injection succeded"), messages.end());
    std::vector<RawApa> chain = readRawChain(imageFile());
    ASSERT_EQ(chain.size(), 5u) << "formatted";
    EXPECT_EQ(partitionCount, 0);
    EXPECT_EQ(partitionInfoCount, 5);
}
