// The copy engine's progress box against console time: drawn no more often
// than the screen refreshes, its figures those of the state last shown, and
// a press still asks "Continue transfer ?" before the next chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "copy_fixture.h"
#include "core/device_table.h"
#include "core/run_state.h"
#include "launcher/dialogs.h"
#include "text_check.h"

namespace fs = std::filesystem;

namespace {

// Reads of the USB unit that set the console clock: before read k the clock
// moves to schedule[k] ms after the copy began (-1 leaves it). Each read
// keeps the frame and box as they stand, which show the last drawn state.
struct ClockedReads {
    struct Seen {
        textcheck::Image frame;
        int box[4];
    };
    std::vector<long long> schedule;
    std::vector<Seen> seen;
    std::function<void(size_t)> onRead;
    uint64_t base = 0;
    iop_device_t *dev = nullptr;
    iop_device_ops_t *real = nullptr;
    iop_device_ops_t ops{};
};
ClockedReads *clocked = nullptr;

int clockedRead(iop_file_t *f, void *buf, int size)
{
    size_t k = clocked->seen.size();
    clocked->seen.push_back({textcheck::currentFrame(), {}});
    std::memcpy(clocked->seen.back().box, messageBoxRect, sizeof messageBoxRect);
    if (clocked->onRead)
        clocked->onRead(k);
    if (k < clocked->schedule.size() && clocked->schedule[k] >= 0)
        sim::setClockTicks(clocked->base + uint64_t(clocked->schedule[k]) * sim::kTicksPerMs);
    return clocked->real->read(f, buf, size);
}

class CopyProgressBox : public Copying {
protected:
    ClockedReads reads;
    void SetUp() override
    {
        Copying::SetUp();
        reads.dev = sim::findDevice("mass");
        ASSERT_NE(reads.dev, nullptr);
        reads.real = reads.dev->ops;
        reads.ops = *reads.real;
        reads.ops.read = clockedRead;
        reads.dev->ops = &reads.ops;
        clocked = &reads;
    }
    void TearDown() override
    {
        if (reads.dev)
            reads.dev->ops = reads.real;
        clocked = nullptr;
        Copying::TearDown();
    }
    // Copies mass0/F.BIN (1 MB: eight chunks) onto card 0.
    int copyMegabyte(std::vector<long long> schedule)
    {
        reads.schedule = std::move(schedule);
        reads.seen.clear();
        reads.base = sim::clockTicks();
        copyWrittenTotal = 0;
        copyStartTime = timerMs();
        copyLevelFd[0] = -1;
        copyLevelMode[0] = 0;
        DirEntry e = listed("mass:/", "F.BIN");
        return copyEntry("mc0:/", "mass:/", e, 0);
    }
    // Line i of the box as read k saw it.
    ::testing::AssertionResult boxLine(size_t k, int i, const std::string &text)
    {
        if (k >= reads.seen.size())
            return ::testing::AssertionFailure() << "no read " << k;
        const ClockedReads::Seen &s = reads.seen[k];
        return textcheck::textAt(s.frame, s.box[0] + 8, s.box[1] + 8 + 16 * i, text);
    }
    static std::string remain(int kbytes) { return "RemainSize : " + std::to_string(kbytes) + " Kbytes"; }
};

// Which state each chunk's read finds on the screen: with no console time
// passing only the first and the last; with a second between chunks every
// one; a state skipped leaves the figures of the next to cover both chunks.
TEST_F(CopyProgressBox, DrawnOncePerRefreshAtMost)
{
    put("mass0/F.BIN", std::string(1 << 20, 'x'));
    struct Case {
        const char *what;
        std::vector<long long> schedule;
        std::vector<int> shown;  // the KB remaining in the box at each read
    } cases[] = {
        {"no time passes", {}, {1024, 1024, 1024, 1024, 1024, 1024, 1024, 128}},
        {"a second a chunk",
         {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000},
         {1024, 896, 768, 640, 512, 384, 256, 128}},
        {"one state skipped", {1000, -1, 3000}, {1024, 896, 896, 640, 640, 640, 640, 128}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(copyMegabyte(c.schedule), 0);
        EXPECT_EQ(get("mc0/F.BIN"), std::string(1 << 20, 'x'));
        ASSERT_EQ(reads.seen.size(), 8u);
        for (size_t k = 0; k < 8; k++)
            EXPECT_TRUE(boxLine(k, 1, remain(c.shown[k]))) << "read " << k;
        ASSERT_EQ(fileXioRemove("mc0:/F.BIN"), 0);
    }
    // The state after the skipped one: two chunks in two seconds, 640 KB left.
    EXPECT_TRUE(boxLine(3, 2, "Current Speed: 128 Kbytes/sec"));
    EXPECT_TRUE(boxLine(3, 3, "RemainTime : 5 sec"));
    EXPECT_TRUE(boxLine(3, 5, "Written Total: 384 Kbytes"));
}

// A press in the middle of a run of states not drawn still asks before the
// next chunk: cancelled there, the copy has read four chunks and no more.
TEST_F(CopyProgressBox, PressBetweenUndrawnChunksAsksAtOnce)
{
    put("mass0/F.BIN", std::string(1 << 20, 'x'));
    bool asked = false;
    reads.onRead = [&](size_t k) {
        if (k == 3)
            sim::padPort(0).buttons = PAD_SQUARE;
    };
    // The dialog's frames release SQUARE, then press CROSS to cancel.
    int frames = 0;
    sim::setEventPump([&] {
        if (sim::padPort(0).buttons == PAD_SQUARE || frames > 0) {
            asked = true;
            sim::padPort(0).buttons = (++frames / 2) % 2 ? (u32)PAD_CROSS : 0u;
        }
    });
    EXPECT_EQ(copyMegabyte({}), -1);
    sim::setEventPump(nullptr);
    EXPECT_TRUE(asked);
    EXPECT_EQ(reads.seen.size(), 4u);
    EXPECT_FALSE(fs::exists(at("mc0/F.BIN")));
}

// Two hundred small files copied in no console time: one frame for the
// first state, none for the rest.
TEST_F(CopyProgressBox, SmallFilesShareTheFirstFrame)
{
    for (int i = 0; i < 200; i++)
        put("mass0/T/F" + std::to_string(i), std::string(100 + i, 'f'));
    size_t flips = 0;
    sim::setEventPump([&] { flips++; });
    copyWrittenTotal = 0;
    copyLevelFd[0] = -1;
    copyLevelMode[0] = 0;
    DirEntry e = listed("mass:/", "T");
    ASSERT_EQ(copyEntry("host:/", "mass:/", e, 0), 0);
    sim::setEventPump(nullptr);
    EXPECT_EQ(tree("host/T").size(), 200u);
    EXPECT_EQ(get("host/T/F199"), std::string(299, 'f'));
    EXPECT_EQ(flips, 1u);
}

}  // namespace
