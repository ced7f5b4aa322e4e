/*
 * Checks that loadTitleFont fills elisaFont from ELISA100.FNT in VelmorantDir, and when it tries
 * again. The fixture frees the shared font around each test and puts the folder on a simulated USB
 * unit. A failed load sets elisaLoadTried, which blocks further loads until it is cleared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "filemanager/file_browser.h"
#include "launcher/text.h"
#include "filemanager/title_font.h"
#include "launcher/startup.h"
#include "sim_console_fixture.h"

namespace {

class TitleFont : public ConsoleFolder {
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        resetFileBrowser();
        // A font left by an earlier test would make the load succeed without reading the file.
        std::free(elisaFont);
        elisaFont = nullptr;
        ASSERT_GE(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
        std::strcpy(VelmorantDir, "mass:/APPS/");
        mkdirs("mass0/APPS");
    }
    void TearDown() override
    {
        std::free(elisaFont);
        elisaFont = nullptr;
        ConsoleFolder::TearDown();
    }
};

TEST_F(TitleFont, LoadsOnlyAFileOfTheExactSizeAndTriesOncePerCall)
{
    put("mass0/APPS/ELISA100.FNT", std::string(ELISA_FONT_SIZE - 1, 'x'));
    EXPECT_EQ(loadTitleFont(), 0);
    EXPECT_EQ(elisaLoadTried, 1);
    put("mass0/APPS/ELISA100.FNT", std::string(ELISA_FONT_SIZE, '\x5A'));
    EXPECT_EQ(loadTitleFont(), 0) << "a failed load is not retried in the same browser call";

    elisaLoadTried = 0;  // the next browser call
    ASSERT_EQ(loadTitleFont(), 1);
    ASSERT_NE(elisaFont, nullptr);
    EXPECT_EQ((uintptr_t)elisaFont % 64, 0u);
    EXPECT_EQ(elisaFont[0], 0x5A);
    EXPECT_EQ(elisaFont[ELISA_FONT_SIZE - 1], 0x5A);
    // Success leaves the flag at 0; the pointer alone then keeps the second call from loading
    // again.
    EXPECT_EQ(elisaLoadTried, 0);
    unsigned char *first = elisaFont;
    EXPECT_EQ(loadTitleFont(), 1);
    EXPECT_EQ(elisaFont, first) << "loaded once";
}

TEST_F(TitleFont, NoFileNoFont)
{
    EXPECT_EQ(loadTitleFont(), 0);
    EXPECT_EQ(elisaFont, nullptr);
}

}  // namespace
