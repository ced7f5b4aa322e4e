// The launcher's main road: the menu starts a launch key, the dispatcher and
// the ELF loader hand the machine over, and each hand-over leaves its record.
#include <gtest/gtest.h>

#include "core/console.h"
#include "hdd/apa.h"
#include "hdd_files.h"
#include "road_console.h"
#include "text_check.h"

using road::Console;
using Strings = std::vector<std::string>;

namespace {

// The two records of an ELF start: the loader's and then the target's.
void expectElfStart(const scenario::RunResult &r, const Strings &loaderArgs, const std::string &target,
                    const std::string &targetArg)
{
    // Both helpers use ASSERT here because the lines after it index the vector; a failure returns
    // from this helper only, so the calling test goes on.
    ASSERT_EQ(r.handovers.size(), 2u) << r.out;
    EXPECT_EQ(r.handovers[0].call, "ExecPS2");
    EXPECT_EQ(r.handovers[0].args, loaderArgs);
    // The loader's own record names no ELF. The path it was given shows up as the elf of the
    // second record, once the target starts.
    EXPECT_EQ(r.handovers[0].elf, "");
    EXPECT_EQ(r.handovers[1].call, "ExecPS2");
    EXPECT_EQ(r.handovers[1].args, Strings{targetArg});
    EXPECT_EQ(r.handovers[1].elf, target);
}

// SQUARE, then a shot of the message line.
const char kMessageScript[] = "wait 300\npress SQUARE\nwait 300\nshot msg.png\nwait 50\n";

// A run that hands nothing over and shows message in the message line.
void expectMessageOnly(const Console &con, const scenario::RunResult &r, const char *message)
{
    EXPECT_TRUE(r.handovers.empty()) << r.out;
    // The shot is the one kMessageScript takes, so con must be the console that produced r with
    // that script.
    textcheck::Image img = textcheck::loadPng(con.shot("msg.png"));
    ASSERT_GT(img.width, 0) << r.out;
    EXPECT_TRUE(textcheck::textAt(img, 16, 32, message));
}

// Each case puts one ELF on a device, binds SQUARE to its path and checks both records, so the
// path can be followed from the key through the loader to the target's argv.
TEST(LaunchKey, StartsElfFromEachDevice)
{
    struct Case {
        const char *name;
        const char *file;   // in the console folder
        const char *key;    // the launch key's path
        // The first string is the path the loader opens and comes back as elf; the second is what
        // the target gets and comes back as targetArg. On memory cards and USB the two are equal,
        // on a partition they differ.
        Strings loaderArgs;
        const char *elf;
        const char *targetArg;
    };
    // The paths do not all reach the loader as typed: "mass:/APPS/X.ELF" loses the slash after the
    // colon, and "mc:" is replaced by the card that has the file. In mc_any that is mc1, since mc0
    // exists but holds no X.ELF.
    const Case cases[] = {
        {"mc", "mc0/APPS/X.ELF", "mc0:/APPS/X.ELF", {"mc0:/APPS/X.ELF", "mc0:/APPS/X.ELF"}, "mc0:/APPS/X.ELF",
         "mc0:/APPS/X.ELF"},
        {"mass", "mass0/APPS/X.ELF", "mass:/APPS/X.ELF", {"mass:APPS/X.ELF", "mass:APPS/X.ELF"},
         "mass:APPS/X.ELF", "mass:APPS/X.ELF"},
        {"mc_any", "mc1/APPS/X.ELF", "mc:/APPS/X.ELF", {"mc1:/APPS/X.ELF", "mc1:/APPS/X.ELF"},
         "mc1:/APPS/X.ELF", "mc1:/APPS/X.ELF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A console per case keeps one case's files from the next; mc_any needs a card 0 without
        // the X.ELF of the first case.
        Console con;
        con.write(c.file, road::elfImage());
        con.cnf({std::string("LK_Square_E1 = ") + c.key});
        scenario::RunResult r = con.run("wait 500\npress SQUARE\nwait 1000\n");
        EXPECT_EQ(r.exitCode, 0);
        expectElfStart(r, c.loaderArgs, c.elf, c.targetArg);
    }
}

// A disk with one PFS partition PART, made through the console's own disk code.
void makeDisk(const Console &con)
{
    // The disk calls below take no console, and neither does hddfiles::put in the tests, so the
    // directory has to be set first. The order after that is fixed too: image, format, partition.
    sim::setConsoleDir(con.dir());
    ASSERT_TRUE(sim::hdd::makeBlankImage(con.path("hdd0.img"), 4096));
    ASSERT_EQ(sim::hdd::formatDisk(), 0);
    uint32_t made = 0;
    // A failed ASSERT in here leaves makeDisk but not the test that called it, which then usually
    // fails at its own hddfiles::put.
    ASSERT_EQ(sim::hdd::createPartition("PART", 128, sim::hdd::kTypePfs, &made), 0);
}

// The partition is the case where the loader's two arguments differ: it opens the file through the
// mount as pfs0:/APPS/X.ELF, while the target is told hdd0:PART:pfs:/APPS/X.ELF, a name that still
// says which partition it came from.
TEST(LaunchKey, StartsElfFromThePartitionThroughAFreshIop)
{
    Console con;
    makeDisk(con);
    ASSERT_EQ(hddfiles::put("PART/APPS/X.ELF", road::elfImage()), 0);
    con.cnf({"LK_Square_E1 = hdd0:/PART/APPS/X.ELF"});
    scenario::RunResult r = con.run("wait 500\npress SQUARE\nwait 1000\n");
    expectElfStart(r, {"pfs0:/APPS/X.ELF", "hdd0:PART:pfs:/APPS/X.ELF"}, "pfs0:/APPS/X.ELF",
                   "hdd0:PART:pfs:/APPS/X.ELF");
}

TEST(LaunchKey, PartitionPathTooLongForTheLoaderIsRefusedBeforeTheRelease)
{
    Console con;
    makeDisk(con);
    std::string inner;
    // Each folder is named after the length so far, which makes every name different and short:
    // /FOLDER0 gives 8 characters, /FOLDER8 gives 16, /FOLDER16 gives 25. The loop stops at 286,
    // and "/X.ELF" brings the path to 292. Only the whole path is long, not any one name.
    while (inner.size() < 280)
        inner += "/FOLDER" + std::to_string(inner.size());
    inner += "/X.ELF";
    ASSERT_EQ(hddfiles::put("PART" + inner, road::elfImage()), 0);
    con.cnf({"LK_Square_E1 = hdd0:/PART" + inner, "LK_Cross_E1 = MISC/PS2Browser"});
    // The launcher keeps running with its settings and pads: CROSS still works.
    scenario::RunResult r = con.run("wait 500\npress SQUARE\nwait 500\npress CROSS\nwait 300\n");
    // The one record has to be the Exit of CROSS. Had SQUARE got as far as the loader, an ExecPS2
    // record would come first.
    ASSERT_EQ(r.handovers.size(), 1u) << r.out;
    EXPECT_EQ(r.handovers[0].call, "Exit");
}

// The launcher on the card starts a second copy of itself from the partition. Each copy has its
// own CNF, so the Debug Info screen on TRIANGLE appears only if the second one found the CNF in
// its own partition folder.
TEST(LaunchKey, LauncherStartedFromItselfFindsItsFolder)
{
    Console con;
    makeDisk(con);
    // The real launcher ELF is needed here, not road::elfImage(), because the second launcher has
    // to run and draw its screen. It is taken from the folder of VELMORANT_BIN.
    road::fs::path elf = road::fs::path(VELMORANT_BIN).parent_path() / "VELMORANT.ELF";
    ASSERT_TRUE(road::fs::exists(elf));
    ASSERT_EQ(hddfiles::put("PART/APPS/VELMORANT.ELF", scenario::readHostFile(elf.string())), 0);
    // The second launcher starts while SQUARE is still held, so it shows its
    // Debug Info on another key.
    ASSERT_EQ(hddfiles::put("PART/APPS/VELMORANT.CNF", road::cnfText({"LK_Triangle_E1 = MISC/Debug Info"})), 0);
    con.cnf({"LK_Square_E1 = hdd0:/PART/APPS/VELMORANT.ELF"});
    scenario::RunResult r = con.run("wait 300\npress SQUARE\nwait 800\npress TRIANGLE\nwait 300\nshot debug.png\nwait 50\n");
    ASSERT_EQ(r.handovers.size(), 2u) << r.out;
    EXPECT_EQ(r.handovers[0].args, (Strings{"pfs0:/APPS/VELMORANT.ELF", "hdd0:PART:pfs:/APPS/VELMORANT.ELF"}));
    EXPECT_EQ(r.handovers[1].args, Strings{"hdd0:PART:pfs:/APPS/VELMORANT.ELF"});
    textcheck::Image img = textcheck::loadPng(con.shot("debug.png"));
    ASSERT_GT(img.width, 0) << r.out;
    // Text rows are 16 pixels apart from y 56, so rows 4, 5 and 7 are at 120, 136 and 168.
    EXPECT_TRUE(textcheck::textAt(img, 31, 56 + 16 * 4, "argc == 1"));
    EXPECT_TRUE(textcheck::textAt(img, 31, 56 + 16 * 5, "argv[0] == \"hdd0:PART:pfs:/APPS/VELMORANT.ELF\""));
    // The folder is worked out from argv[0] but written the way launch keys are:
    // "hdd0:PART:pfs:/APPS/..." becomes "hdd0:/PART/APPS/", with the slash at the end.
    EXPECT_TRUE(textcheck::textAt(img, 31, 56 + 16 * 7, "VelmorantDir == \"hdd0:/PART/APPS/\""));
}

TEST(LaunchKey, FailuresShowInTheMessageLine)
{
    struct Case {
        const char *name;
        const char *file;  // nullptr: none
        const char *key;
        const char *message;
    };
    // A missing file on a memory card gets the same message as a file that is no ELF. In "nowhere"
    // the key says mc: but the message names mc1:.
    const Case cases[] = {
        {"not_elf", "mc0/APPS/X.ELF", "mc0:/APPS/X.ELF", "This file isn't an ELF: mc0:/APPS/X.ELF."},
        {"nowhere", nullptr, "mc:/APPS/X.ELF", "This file isn't an ELF: mc1:/APPS/X.ELF."},
        {"net", nullptr, "MISC/PS2Net", "MISC/PS2Net is Not Found."},
        {"host", nullptr, "host:X.ELF", "host:X.ELF is Not Found."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Console con;
        if (c.file)
            con.write(c.file, "plain text, no ELF header here\n");
        con.cnf({std::string("LK_Square_E1 = ") + c.key});
        expectMessageOnly(con, con.run(kMessageScript), c.message);
    }
}

// Two runs on the same console bracket the 2 second timer: nothing may have started after 1800 ms,
// and both records must be there after 2400 ms.
TEST(DefaultCountdown, StartsAfterItsSecondsAndNotBefore)
{
    Console con;
    con.write("mc0/APPS/X.ELF", road::elfImage());
    con.cnf({"LK_auto_E1 = mc0:/APPS/X.ELF", "LK_auto_Timer = 2"});
    scenario::RunResult early = con.run("wait 1800\n");
    EXPECT_TRUE(early.handovers.empty()) << early.out;
    scenario::RunResult late = con.run("wait 2400\n");
    expectElfStart(late, {"mc0:/APPS/X.ELF", "mc0:/APPS/X.ELF"}, "mc0:/APPS/X.ELF", "mc0:/APPS/X.ELF");
}

TEST(DefaultCountdown, UpHaltsItForGood)
{
    Console con;
    con.write("mc0/APPS/X.ELF", road::elfImage());
    con.cnf({"LK_auto_E1 = mc0:/APPS/X.ELF", "LK_auto_Timer = 2"});
    // UP halts the countdown and enters list mode, and CROSS cancels back to key mode. The 5000 ms
    // that follow are well past the 2 second timer, so a countdown that resumed would leave a
    // record.
    scenario::RunResult r = con.run("wait 300\npress UP\nwait 200\npress CROSS\nwait 5000\n");
    EXPECT_TRUE(r.handovers.empty()) << r.out;
}

// These commands leave a single record, with no loader record before it, so expectElfStart does
// not fit them.
TEST(Commands, SystemMenuBrowserAndPowerOffEndWithTheirRecords)
{
    {
        Console con;
        con.write("mc1/BEEXEC-SYSTEM/osdmain.elf", road::elfImage());
        // This replaces the ROMVER the Console constructor wrote. The E after the version number
        // is the region letter that also stands in BEEXEC.
        con.write("rom0/ROMVER", "0170EC20050114");
        con.cnf({"LK_Square_E1 = MISC/OSDSYS"});
        scenario::RunResult r = con.run("wait 300\npress SQUARE\nwait 500\n");
        ASSERT_EQ(r.handovers.size(), 1u) << r.out;
        EXPECT_EQ(r.handovers[0].call, "LoadExecPS2");
        EXPECT_EQ(r.handovers[0].path, "moduleload");
        EXPECT_EQ(r.handovers[0].args, (Strings{"-m rom0:SIO2MAN", "-m rom0:MCMAN", "-m rom0:MCSERV",
                                                 "-x mc1:/BEEXEC-SYSTEM/osdmain.elf"}));
    }
    {
        Console con;
        // hostCnf goes with runFromHost, and cnf with run: the launcher reads the CNF of the
        // folder it was started from, so a mixed pair would leave SQUARE without its key.
        con.hostCnf({"LK_Square_E1 = MISC/PS2Browser"});
        scenario::RunResult r = con.runFromHost("wait 300\npress SQUARE\nwait 500\n");
        ASSERT_EQ(r.handovers.size(), 1u) << r.out;
        EXPECT_EQ(r.handovers[0].call, "Exit");
        // The exit code is looked up in the raw text of the record.
        EXPECT_NE(r.handovers[0].line.find("\"code\":0"), std::string::npos);
    }
    {
        Console con;
        con.hostCnf({"LK_Square_E1 = MISC/PS2PowerOff"});
        scenario::RunResult r = con.runFromHost("wait 300\npress SQUARE\nwait 500\n");
        ASSERT_EQ(r.handovers.size(), 1u) << r.out;
        EXPECT_EQ(r.handovers[0].call, "PowerOff");
    }
}

// No card or ROM file here offers a system menu, so SQUARE must leave no record and the single
// Exit belongs to CROSS.
TEST(Commands, OsdsysFoundNowhereStaysInTheMenu)
{
    Console con;
    con.hostCnf({"LK_Square_E1 = MISC/OSDSYS", "LK_Cross_E1 = MISC/PS2Browser"});
    // The failed start leaves the menu running: the next key still works.
    scenario::RunResult r = con.runFromHost("wait 300\npress SQUARE\nwait 300\npress CROSS\nwait 300\n");
    ASSERT_EQ(r.handovers.size(), 1u) << r.out;
    EXPECT_EQ(r.handovers[0].call, "Exit");
}

struct DiscCase {
    const char *name;
    const char *type;
    std::string systemCnf;  // "" for none
    bool esrMark;
    // Files to create in the console folder, card files included. Null entries are skipped, so {}
    // creates none.
    const char *romFiles[3];
    std::string call, path;
    Strings args;
};

TEST(GameDisc, EachKindOfDiscStartsItsWay)
{
    const DiscCase cases[] = {
        {"ps1", "0x10", "BOOT = cdrom:\\SLUS_000.01;1\r\nVER = 1.01\r\n", false, {}, "LoadExecPS2",
         "rom0:PS1DRV", {"cdrom:\\SLUS_000.01;1", "1.01"}},
        {"ps1_nover", "0x10", "BOOT = cdrom:\\SLUS_000.01;1\r\n", false, {}, "LoadExecPS2", "rom0:PS1DRV",
         {"cdrom:\\SLUS_000.01;1", "???"}},
        {"dvdv_rom", "0xFE", "", false, {"rom0/ADDDRV", "rom1/EROMDRVJ", nullptr}, "LoadExecPS2",
         "moduleload2 rom1:UDNL rom1:DVDCNF", {"-k rom1:EROMDRVJ", "-m erom0:UDFIO", "-x erom0:DVDPLJ"}},
        {"dvdv_rom_plain", "0xFE", "", false, {"rom0/ADDDRV", "rom1/EROMDRV", nullptr}, "LoadExecPS2",
         "moduleload2 rom1:UDNL rom1:DVDCNF", {"-k rom1:EROMDRV", "-m erom0:UDFIO", "-x erom0:DVDELF"}},
        // The player on a card wins over the ROM's; the region letter is the console's.
        {"dvdv_card", "0xFE", "", false,
         {"rom0/ADDDRV", "rom1/EROMDRVJ", "mc1/BEEXEC-DVDPLAYER/dvdplayer.elf"}, "LoadExecPS2", "moduleload",
         {"-m rom0:SIO2MAN", "-m rom0:MCMAN", "-m rom0:MCSERV", "-x mc1:/BEEXEC-DVDPLAYER/dvdplayer.elf"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Console con;
        road::fs::path staging = con.path("staging");
        road::fs::create_directories(staging);
        // Either branch leaves a file in staging, which makeIso needs, as xorriso makes no image
        // of an empty folder.
        if (!c.systemCnf.empty())
            con.write("staging/SYSTEM.CNF", c.systemCnf);
        else
            con.write("staging/VIDEO_TS/VIDEO_TS.IFO", "ifo");
        ASSERT_TRUE(road::makeIso(staging, con.path("disc.iso"), c.type));
        if (c.esrMark)
            road::markEsr(con.path("disc.iso"));
        for (const char *f : c.romFiles)
            if (f)
                con.write(f, "module");
        con.hostCnf({"LK_Square_E1 = MISC/PS2Disc"});
        scenario::RunResult r = con.runFromHost("wait 300\npress SQUARE\nwait 500\n");
        ASSERT_EQ(r.handovers.size(), 1u) << r.out;
        EXPECT_EQ(r.handovers[0].call, c.call);
        EXPECT_EQ(r.handovers[0].path, c.path);
        EXPECT_EQ(r.handovers[0].args, c.args);
    }
}

TEST(GameDisc, DiscsThatCannotStartAreReported)
{
    struct Case {
        const char *name;
        const char *type;  // nullptr: empty tray
        const char *romFile;
        const char *message;
    };
    // The two video rows differ only in rom0/ADDDRV: without it the start fails at once as
    // "DVD-Video Failed", with it the search for a player goes ahead and its failure is reported
    // by disc type. An empty tray reads as type 0x00.
    const Case cases[] = {
        {"audio", "0xFD", nullptr, "CDDA Failed"},
        {"video_no_adddrv", "0xFE", nullptr, "DVD-Video Failed"},
        {"video_no_player", "0xFE", "rom0/ADDDRV", "PS2Disc => Failed CDVD 0xFE"},
        {"ps2cd_no_cnf", "0x12", nullptr, "PS2Disc => Failed CDVD 0x12"},
        {"empty_tray", nullptr, nullptr, "PS2Disc => Failed CDVD 0x00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Console con;
        // With no type no disc.iso is made, and that is the empty tray. DATA.BIN gives the other
        // discs some content but no SYSTEM.CNF.
        if (c.type) {
            con.write("staging/DATA.BIN", "data");
            ASSERT_TRUE(road::makeIso(con.path("staging"), con.path("disc.iso"), c.type));
        }
        if (c.romFile)
            con.write(c.romFile, "module");
        con.hostCnf({"LK_Square_E1 = MISC/PS2Disc"});
        expectMessageOnly(con, con.runFromHost(kMessageScript), c.message);
    }
}

// The BOOT2 value goes through unchanged, ";1" included, as the loader's path, the target's
// argument and the started ELF. VER and VMODE do not show in the records.
TEST(GameDisc, Ps2DvdBootsItsBoot2ThroughTheLoader)
{
    Console con;
    road::fs::path staging = con.path("staging");
    con.write("staging/SLUS_200.02", road::elfImage());
    con.write("staging/SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.02;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n");
    ASSERT_TRUE(road::makeIso(staging, con.path("disc.iso"), "0x14"));
    con.cnf({"LK_Square_E1 = MISC/PS2Disc"});
    scenario::RunResult r = con.run("wait 300\npress SQUARE\nwait 500\n");
    expectElfStart(r, {"cdrom0:\\SLUS_200.02;1", "cdrom0:\\SLUS_200.02;1"}, "cdrom0:\\SLUS_200.02;1",
                   "cdrom0:\\SLUS_200.02;1");
}

TEST(GameDisc, MarkedVideoDvdStartsTheEsrProgram)
{
    Console con;
    con.write("mc0/BOOT/ESR.ELF", road::elfImage());
    road::fs::path staging = con.path("staging");
    con.write("staging/VIDEO_TS/VIDEO_TS.IFO", "ifo");
    ASSERT_TRUE(road::makeIso(staging, con.path("disc.iso"), "0xFE"));
    // The mark is written into the finished image, so makeIso has to come first: markEsr opens the
    // file for update and would not create it. The console has no rom0/ADDDRV, so the ROM's player
    // is no way out for this disc.
    road::markEsr(con.path("disc.iso"));
    con.cnf({"LK_Square_E1 = MISC/PS2Disc"});
    scenario::RunResult r = con.run("wait 300\npress SQUARE\nwait 500\n");
    expectElfStart(r, {"mc0:/BOOT/ESR.ELF", "mc0:/BOOT/ESR.ELF"}, "mc0:/BOOT/ESR.ELF", "mc0:/BOOT/ESR.ELF");
}

TEST(BadInput, DamagedFilesLeaveTheMenuRunning)
{
    struct Case {
        const char *name;
        std::string bytes;
    };
    std::string shared = road::elfImage(3);
    // "short" is one byte less than the 52-byte ELF32 header with its magic intact, so a check of
    // the magic alone would let it pass. "shared_object" is complete and differs from a good image
    // only in e_type 3.
    const Case cases[] = {
        {"empty", ""},
        {"short", road::elfImage().substr(0, 51)},
        {"shared_object", shared},
        {"text", "not an executable at all, just text\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Console con;
        con.write("mc0/APPS/X.ELF", c.bytes);
        con.cnf({"LK_Square_E1 = mc0:/APPS/X.ELF", "LK_Cross_E1 = MISC/PS2Browser"});
        scenario::RunResult r = con.run("wait 300\npress SQUARE\nwait 300\npress CROSS\nwait 300\n");
        // The bad file must leave no record of its own; the Exit comes from CROSS and shows the
        // menu still takes keys.
        ASSERT_EQ(r.handovers.size(), 1u) << r.out;
        EXPECT_EQ(r.handovers[0].call, "Exit");
    }
}

TEST(BadInput, DamagedDiscsAreReportedNotCrashedOn)
{
    struct Case {
        const char *name;
        std::string systemCnf;
        uintmax_t cutTo;  // bytes of the image kept, 0 for all
        std::string call, path;
        Strings args;
    };
    // "Exit" rows are discs that did not start, where CROSS then ended the run, so path and args
    // are empty. In no_line_end SQUARE itself starts the disc and its record is the only one. That
    // disc is of type 0x12, not the 0x10 of the PS1 rows above, yet its BOOT line still leads to
    // PS1DRV.
    const Case cases[] = {
        // A BOOT2 of 2000 characters is kept to its field and then not found.
        {"long_lines", "BOOT2 = " + std::string(2000, 'A') + "\r\nVER = " + std::string(2000, '1') + "\r\n", 0,
         "Exit", "", {}},
        // The last line's value runs to the end of the text.
        {"no_line_end", "BOOT = cdrom:\\SLUS_000.01;1", 0, "LoadExecPS2", "rom0:PS1DRV",
         {"cdrom:\\SLUS_000.01;1", "???"}},
        // The image ends inside its file system: nothing bootable is read.
        {"truncated", "BOOT = cdrom:\\SLUS_000.01;1\r\n", 18 * 2048, "Exit", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Console con;
        road::fs::path staging = con.path("staging");
        con.write("staging/SYSTEM.CNF", c.systemCnf);
        ASSERT_TRUE(road::makeIso(staging, con.path("disc.iso"), "0x12"));
        // The cut keeps sectors 0 to 17, 36864 bytes. The ISO 9660 volume descriptor in sector 16
        // survives, so the disc still looks like a file system whose contents are gone.
        if (c.cutTo)
            road::fs::resize_file(con.path("disc.iso"), c.cutTo);
        con.hostCnf({"LK_Square_E1 = MISC/PS2Disc", "LK_Cross_E1 = MISC/PS2Browser"});
        scenario::RunResult r = con.runFromHost("wait 300\npress SQUARE\nwait 300\npress CROSS\nwait 300\n");
        ASSERT_EQ(r.handovers.size(), 1u) << r.out;
        EXPECT_EQ(r.handovers[0].call, c.call);
        EXPECT_EQ(r.handovers[0].path, c.path);
        EXPECT_EQ(r.handovers[0].args, c.args);
    }
}

}  // namespace
