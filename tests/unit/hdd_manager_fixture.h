// A console with a hard disk, the screen and the pads up, on which a test
// drives the HDD manager's screens one pad press per step; and a writer of
// APA tables of our own, from the public layout, for images no partition
// tool would make.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "screen_reset.h"
#include "filemanager/hdd_info.h"
#include "filemanager/hdd_manager.h"
#include "filemanager/hdl_info_client.h"
#include "filemanager/partition_ops.h"
#include "gs/gs_sim.h"
#include "hdd/hdd_sim.h"
#include "hdd_fixture.h"
#include "launcher/iop_drivers.h"

// One header the writer puts on the disk.
struct ApaSpec {
    std::string name;  // past 32 bytes it runs on into the password fields
    uint32_t start;
    uint32_t length;
    uint16_t type;
    uint16_t flags;
    uint32_t main;
    std::vector<std::pair<uint32_t, uint32_t>> subs;
    ApaSpec(std::string n, uint32_t s, uint32_t l, uint16_t t = 0x0100, uint16_t f = 0, uint32_t m = 0)
        : name(std::move(n)), start(s), length(l), type(t), flags(f), main(m)
    {
    }
};

// The 1024 bytes of a header, checksum included.
inline std::vector<uint8_t> apaHeaderBytes(const ApaSpec &s, uint32_t next, uint32_t prev)
{
    std::vector<uint8_t> b(1024, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
    std::memcpy(&b[4], "APA\0", 4);
    put32(0x08, next);
    put32(0x0C, prev);
    std::memcpy(&b[0x10], s.name.data(), std::min<size_t>(s.name.size(), 48));
    put32(0x40, s.start);
    put32(0x44, s.length);
    put16(0x48, s.type);
    put16(0x4A, s.flags);
    put32(0x4C, (uint32_t)s.subs.size());
    put32(0x58, s.main);
    if (s.type == 0x0001)
        std::memcpy(&b[0x100], "Sony Computer Entertainment Inc.", 32);
    for (size_t i = 0; i < s.subs.size(); i++) {
        put32(0x200 + 8 * i, s.subs[i].first);
        put32(0x204 + 8 * i, s.subs[i].second);
    }
    uint32_t sum = 0;
    for (size_t i = 4; i < 1024; i += 4) {
        uint32_t w;
        std::memcpy(&w, &b[i], 4);
        sum += w;
    }
    put32(0, sum);
    return b;
}

// Writes the headers as one circular chain in the order given (the first
// must be the one at sector 0) into an image of sizeMB.
inline void writeApaImage(const std::string &image, uint64_t sizeMB, const std::vector<ApaSpec> &table)
{
    ASSERT_TRUE(sim::hdd::makeBlankImage(image, sizeMB));
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    for (size_t i = 0; i < table.size(); i++) {
        uint32_t next = i + 1 < table.size() ? table[i + 1].start : 0;
        uint32_t prev = i > 0 ? table[i - 1].start : table.back().start;
        std::vector<uint8_t> b = apaHeaderBytes(table[i], next, prev);
        f.seekp((std::streamoff)table[i].start * 512);
        f.write((const char *)b.data(), 1024);
    }
}

inline ApaSpec mbrSpec() { return ApaSpec{"__mbr", 0, 0x40000, 0x0001}; }

// Pad presses, one word per step (released two vsyncs, held two), and a
// frame kept at the start of chosen steps: what the screen showed after the
// step before. When the steps run out it presses TRIANGLE, which leaves
// every screen of the manager.
struct HddPadFeeder {
    std::vector<u32> steps;
    std::map<size_t, sim::gs::Image> frames;
    std::vector<size_t> keepAt;
    std::function<void(size_t)> atStep;  // called at the start of each step
    size_t frame = 0;
    std::function<bool()> ready;  // no step counts while it fails
    void operator()()
    {
        if (ready && !ready()) {
            sim::padPort(0).buttons = 0;
            return;
        }
        size_t step = frame / 4, phase = frame % 4;
        frame++;
        if (phase == 0) {
            for (size_t k : keepAt)
                if (k == step)
                    frames[step] = sim::gs::frame();
            if (atStep)
                atStep(step);
        }
        u32 word = step < steps.size() ? steps[step] : PAD_TRIANGLE;
        sim::padPort(0).buttons = phase < 2 ? 0 : word;
    }
};

class HddScreen : public HddConsole {
protected:
    HddPadFeeder feeder;

    void SetUp() override
    {
        HddConsole::SetUp();
        resetScreenUnits();
        resetMountTable();
        resetHddInfo();
        resetHddManager();
        resetHdlInfoClient();
        lngSetDefaults();
        initConfig();
        romTvMode = 1;
        initScreen();
        sim::padPort(0).kind = sim::PAD_DUALSHOCK;
        initPads();
        startHddDrivers();
        resetIopDrivers();
        LoadFlags[LF_HDD_STACK] = 1;  // started above
    }
    void TearDown() override
    {
        sim::setEventPump(nullptr);
        HddConsole::TearDown();
    }
    // Runs fn with the pad pressing steps.
    template <typename Fn>
    auto drive(std::vector<u32> steps, Fn fn, std::vector<size_t> keepAt = {})
    {
        feeder = HddPadFeeder{std::move(steps), {}, std::move(keepAt), nullptr, 0, nullptr};
        sim::setEventPump([this] { feeder(); });
        auto r = fn();
        sim::setEventPump(nullptr);
        return r;
    }
    // readHddInfo with no pad involved.
    void readInfo()
    {
        drive({}, [] {
            readHddInfo();
            return 0;
        });
    }
    PartitionInfo *record(const std::string &name)
    {
        for (int i = 0; i < partitionInfoCount; i++)
            if (name == partitionInfos[i].name)
                return &partitionInfos[i];
        return nullptr;
    }
    std::string imageFile() const { return at("hdd0.img").string(); }
};

// The game header of an HDL partition, at its sector 0x808, from the public
// layout: name at 8, compatibility byte at 0xA8, startup at 0xAC, media at
// 0xEC; the texts are written as given (a full field has no terminator).
struct GameHeader {
    std::string name;
    std::string startup = "SLUS_209.99";
    uint8_t compat = 0;
    uint8_t media = 0x14;
};
inline std::vector<uint8_t> gameHeaderBytes(const GameHeader &g)
{
    std::vector<uint8_t> b(1024, 0);
    uint32_t magic = 0xDEADFEED;
    std::memcpy(&b[0], &magic, 4);
    b[6] = 1;
    std::memcpy(&b[8], g.name.data(), std::min<size_t>(g.name.size(), 160));
    b[0xA8] = g.compat;
    std::memcpy(&b[0xAC], g.startup.data(), std::min<size_t>(g.startup.size(), 60));
    b[0xEC] = g.media;
    for (size_t i = 0x100; i < 1024; i++)
        b[i] = (uint8_t)(i * 7);  // parts table and the rest: bytes a rename must keep
    return b;
}
inline void writeAt(const std::string &image, uint64_t byte, const std::vector<uint8_t> &bytes)
{
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((std::streamoff)byte);
    f.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}
inline std::vector<uint8_t> readAt(const std::string &image, uint64_t byte, size_t n)
{
    std::vector<uint8_t> b(n);
    std::ifstream f(image, std::ios::binary);
    f.seekg((std::streamoff)byte);
    f.read((char *)b.data(), (std::streamsize)n);
    return b;
}
inline void writeGameHeader(const std::string &image, uint32_t partitionStart, const GameHeader &g)
{
    writeAt(image, ((uint64_t)partitionStart + 0x808) * 512, gameHeaderBytes(g));
}
