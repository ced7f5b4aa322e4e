// Whole runs of the Configure command and the CNF commands: what OK writes,
// what Cancel puts back, and switching between CNF files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "jpeg_files.h"
#include "text_check.h"

namespace {

using textcheck::Image;
using textcheck::TextOptions;

// CNF text with the version line first and CR LF after every line; an empty list gives the version
// line alone.
std::string cnf(const std::vector<std::string> &lines)
{
    std::string t = "CNF_version = 3\r\n";
    for (const std::string &l : lines)
        t += l + "\r\n";
    return t;
}

// Turns short steps into a run script, after a wait for the main menu. Steps that begin with shot,
// type or key pass as they are, and the rest are taken as button names: "DOWN" becomes "press
// DOWN" and "wait 300", while "key ENTER" only gains the wait.
std::string script(const std::vector<std::string> &lines)
{
    std::string t = "wait 1500\n";
    for (const std::string &l : lines)
        t += l.rfind("shot", 0) == 0 || l.rfind("type", 0) == 0 || l.rfind("key", 0) == 0 ? l + "\nwait 300\n"
                                                                                           : "press " + l + "\nwait 300\n";
    return t;
}

std::vector<std::string> times(const std::string &key, int n) { return std::vector<std::string>(size_t(n), key); }

// Joins groups of steps into one flat list, so a test can keep one group to a screen and mix in
// repeats from times().
std::vector<std::string> cat(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A minimal ELF the browser can accept as a program: 52 bytes of header and 32 of program header
// make 0x54, where the 16 bytes of the only segment begin.
std::string elf()
{
    std::string b(0x54 + 16, '\0');
    b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = 1, b[5] = 1, b[6] = 1;
    // Stores the low n bytes of v, lowest first, as the header's little-endian mark demands:
    // put(24, 0x100008, 4) writes 08 00 10 00.
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++)
            b[at + size_t(i)] = char(v >> (8 * i));
    };
    // The entry point lies 8 bytes into the segment loaded at 0x100000, so it falls inside the 16
    // bytes the file supplies.
    put(16, 2, 2), put(18, 8, 2), put(20, 1, 4), put(24, 0x100008, 4), put(28, 52, 4);
    put(40, 52, 2), put(42, 32, 2), put(44, 1, 2);
    put(52, 1, 4), put(56, 0x54, 4), put(60, 0x100000, 4), put(64, 0x100000, 4), put(68, 16, 4), put(72, 16, 4),
        put(76, 7, 4), put(80, 16, 4);
    return b;
}

// A console with both cards and an American ROM (NTSC), the launcher on
// card 0 with its CNF.
struct ConfigRun : ::testing::Test {
    scenario::Console con;
    ConfigRun()
    {
        // The launcher's folder has to exist before a run, and the ROM version makes NTSC the
        // automatic mode. The tests tell the modes apart by the height of a shot: 448 lines for
        // NTSC, 512 for PAL.
        con.mkdir("mc0/BOOT");
        con.mkdir("mc1");
        con.write("rom0/ROMVER", "0160AC20040614");
    }
    void cnfFile(const std::string &name, const std::vector<std::string> &lines) const
    {
        con.write("mc0/BOOT/" + name, cnf(lines));
    }
    // Runs the steps and returns one of the shots they take. The console folder stays as the run
    // left it, so a second call starts from the files the first one saved. A bad exit code is only
    // recorded here, as a fatal assertion cannot be used in a function that returns a value;
    // callers check HasFailure() before they go on.
    Image run(const std::vector<std::string> &lines, const std::string &shot = "menu.png")
    {
        scenario::RunResult r = con.run(script(lines));
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return textcheck::loadPng(con.shot(shot));
    }
    // No pixel of the message line differs from the background.
    static bool messageLineEmpty(const Image &img)
    {
        // The rows run from one above the text at y 32 to its last, 47. The test is for pure
        // black, so it holds only with a black background and no skin; check a background pixel
        // first.
        for (int y = 31; y < 48; y++)
            for (int x = 16; x < 450; x++)
                if (img.rgb(x, y) != 0)
                    return false;
        return true;
    }
};

TEST_F(ConfigRun, OkWritesTheCnfTheMenuShowsAndTheNextRunReads)
{
    cnfFile("VELMORANT.CNF", {"LK_Square_E1 = MISC/Configure"});
    con.write("mc1/APPS/GAME.ELF", elf());
    // The presses count rows and list entries, so a row added to a settings screen, or another
    // file in a folder on the way, shifts every later step.
    const std::vector<std::string> steps = cat({
        {"SQUARE"},                                     // Configure
        {"DOWN", "CIRCLE"},                             // the CIRCLE key: browse
        {"DOWN", "CIRCLE", "DOWN", "CIRCLE", "DOWN", "CIRCLE"},  // mc1:/ APPS/ GAME.ELF
        {"SQUARE", "type My Game", "key ENTER"},        // its title
        {"RIGHT", "DOWN", "DOWN", "CIRCLE"},            // Screen Settings
        {"RIGHT", "RIGHT", "RIGHT", "CROSS"},           // Normal's red one down
        {"DOWN", "DOWN", "DOWN", "CIRCLE", "CIRCLE"},   // TV mode AUTO, NTSC, PAL
        {"TRIANGLE", "RIGHT", "CIRCLE"},                // OK
        {"shot menu.png"},
    });
    Image shot = run(steps);
    ASSERT_FALSE(HasFailure());
    // The whole file is compared, so any new or reordered CNF line, even one this test does not
    // touch, needs a change in the golden file.
    std::string golden = scenario::readHostFile(std::string(VEL_FIXTURES) + "/cnf/configured.cnf");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(con.read("mc0/BOOT/VELMORANT.CNF"), golden);
    // PAL's height in the same run shows that OK left the chosen mode in force, not just written
    // to the CNF.
    ASSERT_EQ(shot.height, 512);
    TextOptions normal;
    // Red is the lowest byte of a colour, so white with red taken down by one is 0xFFFFFE.
    normal.colour = 0xFFFFFE;
    EXPECT_TRUE(textcheck::textAt(shot, 99, 56, "My Game", normal));
    EXPECT_TRUE(textcheck::textAt(shot, 16, 32, "Saved Config (mc0:/BOOT/VELMORANT.CNF)"));

    // No button is pressed in this run: the title and the mode can only come from the saved CNF,
    // and the check below shows that reading it does not rewrite it.
    Image again = run({"shot menu.png"});
    ASSERT_EQ(again.height, 512);
    EXPECT_TRUE(textcheck::textAt(again, 99, 56, "My Game", normal));
    EXPECT_EQ(con.read("mc0/BOOT/VELMORANT.CNF"), golden);
}

TEST_F(ConfigRun, CancelPutsModeSkinAndLanguageBack)
{
    // TV_mode 1 is NTSC, set outright so that one press in Screen Settings leads to PAL and a
    // return to 448 lines proves the undo.
    cnfFile("VELMORANT.CNF", {"LK_Square_E1 = MISC/Configure", "TV_mode = 1"});
    const std::string before = con.read("mc0/BOOT/VELMORANT.CNF");
    std::string jpg = jpegfiles::encodeQuarters(640, 448);
    ASSERT_FALSE(jpg.empty());
    con.write("mass0/SKINS/BG.JPG", jpg);
    con.write("mass0/L/DE.LNG", "lang(6, push, \"DRUECKE EINE TASTE\")\r\nlang(114, x, \"STARTEINSTELLUNGEN\")\r\n");
    // Mode, skin and language are changed in three screens before one TRIANGLE leaves them all.
    // Two shots are taken on the way, because the last one can only show the state after the undo.
    const std::vector<std::string> steps = cat({
        {"SQUARE", "RIGHT", "DOWN", "DOWN", "CIRCLE"},  // Screen Settings
        {"DOWN", "DOWN", "DOWN", "CIRCLE"},             // TV mode NTSC to PAL
        {"RIGHT", "RIGHT", "CIRCLE"},                   // Skin Settings
        {"CIRCLE"}, times("DOWN", 4), {"CIRCLE"},       // browse: mass:/
        {"DOWN", "DOWN", "CIRCLE", "DOWN", "CIRCLE"},   // SKINS/ BG.JPG
        {"DOWN", "CIRCLE", "shot skin.png"},            // Apply New Skin
        {"TRIANGLE", "TRIANGLE", "DOWN", "CIRCLE"},     // Startup Settings
        times("UP", 5), {"CIRCLE"},                     // Language File: browse
        {"CIRCLE", "UP", "CIRCLE", "DOWN", "CIRCLE"},   // up to mass:/ (on SKINS/), L/ DE.LNG
        {"shot startup.png", "TRIANGLE", "TRIANGLE"},   // leave with TRIANGLE
        {"shot menu.png"},
    });
    Image menu = run(steps);
    ASSERT_FALSE(HasFailure());
    Image skin = textcheck::loadPng(con.shot("skin.png"));
    Image startup = textcheck::loadPng(con.shot("startup.png"));
    // While the screens ran: PAL, the skin behind them, German.
    ASSERT_EQ(skin.height, 512);
    // A threshold and not an exact value, since JPEG is lossy and the decoded red may be a little
    // off.
    EXPECT_GT(skin.rgb(8, 8) & 0xFF, 0x80u);  // the red quarter
    EXPECT_TRUE(textcheck::textAt(startup, 27, 56, "STARTEINSTELLUNGEN"));
    // After: the CNF as it was, NTSC, no skin, English, no message.
    EXPECT_EQ(con.read("mc0/BOOT/VELMORANT.CNF"), before);
    ASSERT_EQ(menu.height, 448);
    // The same pixel that was red in the skin. It also confirms the black background on which
    // messageLineEmpty() relies.
    EXPECT_EQ(menu.rgb(8, 8), 0u);
    EXPECT_TRUE(textcheck::textAt(menu, 16, 416, "PUSH ANY BUTTON or D-PAD!"));
    EXPECT_TRUE(messageLineEmpty(menu));
}

TEST_F(ConfigRun, CnfStepsBothWaysAndSpeaksTheNewLanguage)
{
    // Every CNF repeats these lines, so R1 and L1 stay bound and the count stays 3 whichever file
    // was loaded last.
    const std::vector<std::string> keys = {"Menu_Pages = 3", "LK_R1_E1 = MISC/Load CNF++", "LK_L1_E1 = MISC/Load CNF--"};
    cnfFile("VELMORANT.CNF", cat({keys, {"Menu_Title = Page Zero"}}));
    cnfFile("VELMORANT1.CNF", cat({keys, {"Menu_Title = Page One"}}));
    // Only this file names a language, so its own load message must already be German, and the
    // message of the next file must be English again.
    cnfFile("VELMORANT2.CNF", cat({keys, {"Menu_Title = Page Two", "LANG_FILE = mc0:/BOOT/DE.LNG"}}));
    con.write("mc0/BOOT/DE.LNG", "lang(46, x, \"Konfig geladen\")\r\n");
    // From file 0 the presses visit 1, 2, 0 and then 2, 1, 0, so both directions cross the wrap
    // between the last file and the first. The returned image is not used; the frames are loaded
    // by name below.
    run({"R1", "shot f1.png", "R1", "shot f2.png", "R1", "shot f0.png", "L1", "shot b2.png", "L1", "shot b1.png",
         "L1", "shot b0.png"});
    ASSERT_FALSE(HasFailure());
    const struct {
        const char *shot, *title, *message;
    } frames[] = {
        {"f1.png", "Page One", "Loaded Config (mc0:/BOOT/VELMORANT1.CNF)"},
        {"f2.png", "Page Two", "Konfig geladen (mc0:/BOOT/VELMORANT2.CNF)"},
        {"f0.png", "Page Zero", "Loaded Config (mc0:/BOOT/VELMORANT.CNF)"},
        {"b2.png", "Page Two", "Konfig geladen (mc0:/BOOT/VELMORANT2.CNF)"},
        {"b1.png", "Page One", "Loaded Config (mc0:/BOOT/VELMORANT1.CNF)"},
        {"b0.png", "Page Zero", "Loaded Config (mc0:/BOOT/VELMORANT.CNF)"},
    };
    for (const auto &f : frames) {
        SCOPED_TRACE(f.shot);
        Image img = textcheck::loadPng(con.shot(f.shot));
        EXPECT_TRUE(textcheck::textAt(img, 16, 16, f.title));
        EXPECT_TRUE(textcheck::textAt(img, 16, 32, f.message));
    }
}

TEST_F(ConfigRun, SetCnfPathMovesTheLauncherFolderForTheNextLoad)
{
    cnfFile("VELMORANT.CNF", {"Menu_Title = From BOOT", "LK_L2_E1 = MISC/Set CNF_Path", "LK_R2_E1 = MISC/Load CNF"});
    con.write("mc0/CONF/VELMORANT.CNF", cnf({"Menu_Title = From CONF"}));
    // This file is the one picked in the browser, but it has no title. If Set CNF_Path took the
    // file and not just its folder, "From CONF" would not appear.
    con.write("mc0/CONF/X.CNF", cnf({}));
    // Browser: mc0:/, then "..", BOOT/, CONF/; in CONF/ "..", VELMORANT.CNF, X.CNF.
    Image set = run({"L2", "CIRCLE", "DOWN", "DOWN", "CIRCLE", "DOWN", "DOWN", "CIRCLE", "shot set.png", "R2",
                     "shot menu.png"},
                    "set.png");
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(textcheck::textAt(set, 16, 32, "Valid CNF Path = \"mc0:/CONF/\""));
    Image menu = textcheck::loadPng(con.shot("menu.png"));
    EXPECT_TRUE(textcheck::textAt(menu, 16, 16, "From CONF"));
    EXPECT_TRUE(textcheck::textAt(menu, 16, 32, "Loaded Config (mc0:/CONF/VELMORANT.CNF)"));
}

TEST_F(ConfigRun, StartUpTakesTheCnfPathOverride)
{
    cnfFile("VELMORANT.CNF", {"Menu_Title = From BOOT", "CNF_Path = mc0:/CONF/", "LK_R2_E1 = MISC/Load CNF"});
    con.write("mc0/CONF/VELMORANT.CNF", cnf({"Menu_Title = From CONF"}));
    Image menu = run({"shot start.png", "R2", "shot menu.png"});
    ASSERT_FALSE(HasFailure());
    // CNF_Path does not redirect the start itself: the first menu still comes from BOOT, and only
    // the R2 load goes to CONF.
    EXPECT_TRUE(textcheck::textAt(textcheck::loadPng(con.shot("start.png")), 16, 16, "From BOOT"));
    EXPECT_TRUE(textcheck::textAt(menu, 16, 16, "From CONF"));
}

TEST_F(ConfigRun, NetworkSettingsReadAtStartAndSavedInPlace)
{
    cnfFile("VELMORANT.CNF", {"LK_Square_E1 = MISC/Configure"});
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 33 bytes of settings and line end, the zero, then "kept" make 38.
    con.write("mc0/SYS-CONF/IPCONFIG.DAT", std::string("10.0.0.5 255.255.255.0 10.0.0.1\r\n\0kept", 38));
    Image shot = run(cat({
        {"SQUARE", "RIGHT"}, times("DOWN", 4), {"CIRCLE"},  // Network Settings
        {"shot net.png"},
        times("RIGHT", 4), {"CIRCLE"},                      // the address's last part
        {"DOWN", "DOWN", "DOWN", "CIRCLE", "shot saved.png"},
    }), "net.png");
    ASSERT_FALSE(HasFailure());
    // The address parts start 15 characters of 8 pixels after the left edge at 27, so at x 147.
    const int parts = 27 + 8 * (10 + 5);
    EXPECT_TRUE(textcheck::textAt(shot, parts, 56 + 24, "010 . 000 . 000 . 005"));
    EXPECT_TRUE(textcheck::textAt(shot, parts, 56 + 56, "010 . 000 . 000 . 001"));
    Image saved = textcheck::loadPng(con.shot("saved.png"));
    EXPECT_TRUE(textcheck::textAt(saved, 16, 32, "Saved mc0:/SYS-CONF/IPCONFIG.DAT"));
    // The last part went from 5 to 6, which keeps the length, and the bytes from the zero on are
    // untouched. The line end is expected as LF CR, the reverse of what was read.
    EXPECT_EQ(con.read("mc0/SYS-CONF/IPCONFIG.DAT"), std::string("10.0.0.6 255.255.255.0 10.0.0.1\n\r\0kept", 38));
}

}  // namespace
