// The language file scanner and the built-in table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/language.h"

namespace {

struct ScanCase {
    const char *text;
    int result;
    int stop;  // cursor offset afterwards
};

TEST(LngParseLine, EveryResult)
{
    const ScanCase cases[] = {
        {"lang(12,name,\"Hello\")\r\n", 5, 23},
        {"lang(12,name,\"Hello\")\r", 5, 22},
        {"lang(12,name,\"Hello\")\n", 5, 22},
        {"  \t lang ( 007 ,\tsome name\t, \"\" ) // note\r\nnext", 0, 43},
        {"lang(1,,\"a\\\"b\")\n", 4, 16},
        {"lang(1,x,\"a//b\")\n", 4, 17},
        {"\r\n// only a comment\r\n \t\n", -1, 24},
        {"", -1, 0},
        {"LANG(1,x,\"a\")\n", -2, 0},
        {"  lan", -2, 2},
        {"\xff\xfe", -2, 0},
        {"lang", -3, 4},
        {"lang \t", -3, 6},
        {"langx(1,x,\"a\")\n", -4, 4},
        {"lang\n(1,x,\"a\")\n", -4, 4},
        {"lang//(1,x,\"a\")\n", -4, 4},
        {"lang( ", -5, 6},
        {"lang(x,x,\"a\")\n", -6, 5},
        {"lang(12", -7, 7},
        {"lang(12;x,\"a\")\n", -8, 7},
        {"lang(12\n,x,\"a\")\n", -8, 7},
        {"lang(12, ", -9, 9},
        {"lang(12,name", -10, 12},
        {"lang(12,\nname,\"a\")\n", -10, 8},
        {"lang(12,na\rme,\"a\")\n", -10, 10},
        {"lang(12,name, ", -11, 14},
        {"lang(12,name,a\")\n", -12, 13},
        {"lang(12,name,\n\"a\")\n", -12, 13},
        {"lang(12,name,\"abc", -13, 0},
        {"  lang(12,name,\"abc\n\")\n", -13, 0},
        {"lang(12,name,\"a\\\"", -13, 0},
        {"lang(12,name,\"a\" ", -14, 17},
        {"lang(12,name,\"a\" x\n", -15, 17},
        {"lang(12,name,\"a\"\n)\n", -15, 16},
        {"lang(12,name,\"a\")", -16, 17},
        {"lang(12,name,\"a\") \t", -16, 19},
        {"lang(12,name,\"a\") // end", -17, 24},
        {"lang(12,name,\"a\") x\n", -18, 18},
        {"lang(12,name,\"a\") /x\n", -18, 18},
        {"lang(12,name,\"a\")lang(13,n,\"b\")\n", -18, 17},
    };
    for (const ScanCase &c : cases) {
        const char *cursor = c.text;
        const char *sentinel = "unchanged";
        const char *index = sentinel, *text = sentinel;
        int r = lngParseLine(&cursor, &index, &text);
        EXPECT_EQ(r, c.result) << c.text;
        EXPECT_EQ(cursor - c.text, c.stop) << c.text;
        if (r >= 0) {
            EXPECT_TRUE(*index >= '0' && *index <= '9') << c.text;
            EXPECT_EQ(text[-1], '"') << c.text;
            EXPECT_EQ(text[r], '"') << c.text;
        } else if (r == -1) {
            EXPECT_EQ(index, nullptr);
            EXPECT_EQ(text, nullptr);
        } else if (r == -13) {
            EXPECT_EQ(index, sentinel);
            EXPECT_EQ(text, sentinel);
        }
    }
}

TEST(LngParseLine, TextIsTakenVerbatim)
{
    const char *file = "lang(5,n,\"a\\\"b\")\r\nlang(6,n,\"x//y \xe9\")\n";
    const char *cursor = file, *index = nullptr, *text = nullptr;
    int r = lngParseLine(&cursor, &index, &text);
    EXPECT_EQ(std::string(text, size_t(r)), "a\\\"b");
    EXPECT_EQ(index, file + 5);
    r = lngParseLine(&cursor, &index, &text);
    EXPECT_EQ(std::string(text, size_t(r)), "x//y \xe9");
    EXPECT_EQ(lngParseLine(&cursor, &index, &text), -1);
}

TEST(LangDefault, BuiltInTexts)
{
    struct Case {
        int index;
        const char *text;
    } cases[] = {
        {0, "Net Config"},         {6, "PUSH ANY BUTTON or D-PAD"}, {14, "MISC"},
        {24, "Load CNF--"},        {45, "Failed To Load"},          {46, "Loaded Config"},
        {116, "Number of CNF's"},  {120, "'Default' Timeout"},      {214, "Format entire HDD (destroys all partitions) ?"},
        {254, "File %s Closed"},   {278, "RETURN"},                 {304, " + Details"},
        {313, "RETURN"},           {323, "About Vel"},              {328, "change timestamp of:"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(langDefault[c.index], c.text) << c.index;
    for (int i = 0; i < LANG_TEXT_COUNT; i++) {
        ASSERT_NE(langDefault[i], nullptr) << i;
        for (const char *p = langDefault[i]; *p; p++)
            EXPECT_TRUE(*p >= 0x20 && *p < 0x7F) << i;
    }
    EXPECT_EQ(langDefault[LANG_TEXT_COUNT], nullptr);
    resetLanguage();
    EXPECT_EQ(std::memcmp(langTable, langDefault, sizeof langTable), 0);
}

}  // namespace
