/*
 * Checks the order in which sortEntries leaves a folder listing: by name, by title, by timestamp
 * or untouched. Small hand-made lists pin down single rules of compareEntries. Random lists are
 * sorted twice, by sortEntries and by referenceSort, and compared byte for byte, so the placing of
 * ties counts too. The order hangs on the globals browserSortMode, browserShowMode and
 * listTimesValid, which must be set before a sort; the fixture puts the first two back before each
 * test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filemanager/file_browser.h"
#include "filemanager/folder_listing.h"

namespace {

// The entry is zeroed as a whole first, because the comparisons with memcmp also see the bytes
// behind the names and titles.
DirEntry entry(const char *name, bool folder, const char *title = "", u16 year = 2020, u8 day = 1)
{
    DirEntry e;
    std::memset(&e, 0, sizeof e);
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.title, sizeof e.title, "%s", title);
    // The folder word has bit 0x20 and the file word has bit 0x10.
    e.stats.AttrFile = folder ? 0x8427 : 0x8497;
    e.stats._Modify.Year = year;
    e.stats._Modify.Day = day;
    return e;
}

// The list is taken by value, so the caller's copy keeps its order and can be sorted again under
// other settings.
std::vector<std::string> sortedNames(std::vector<DirEntry> v)
{
    sortEntries(v.data(), 0, (int)v.size() - 1);
    std::vector<std::string> names;
    for (auto &e : v)
        names.push_back(e.name);
    return names;
}

// The ordering scheme exactly as written: quicksort, first element as pivot.
void referenceSort(DirEntry *v, int left, int right)
{
    if (left >= right)
        return;
    // The pivot is copied because its slot is overwritten before it is put in its final place.
    // With keys 2, 3, 1 the loop swaps to 2, 1, 3 with last = 1; then 1 moves to the front and 2
    // goes to slot 1.
    DirEntry pivot = v[left];
    int last = left;
    // The swaps do not keep ties in order. From B, c, C, a the "a" is swapped with "c", giving B,
    // a, C, c and in the end a, B, C, c: the two tied names have changed places.
    for (int j = left + 1; j <= right; j++)
        if (compareEntries(&v[j], &pivot) < 0)
            std::swap(v[++last], v[j]);
    v[left] = v[last];
    v[last] = pivot;
    referenceSort(v, left, last - 1);
    referenceSort(v, last + 1, right);
}

class EntryOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetFolderListing();
        resetFileBrowser();
        browserSortMode = 1;
        browserShowMode = 1;
    }
};

TEST_F(EntryOrder, ByNameFoldersFirstThenElfFiles)
{
    std::vector<DirEntry> v = {entry("a.txt", false), entry("b", true), entry("A.ELF", false), entry("D", true)};
    // "b" comes before "D" although its byte is the higher one (0x62 against 0x44), so case does
    // not count.
    EXPECT_EQ(sortedNames(v), (std::vector<std::string>{"b", "D", "A.ELF", "a.txt"}));
}

TEST_F(EntryOrder, NameBytesCompareSignedAndPrefixFirst)
{
    std::vector<DirEntry> v = {entry("abc_", false), entry("A", false), entry("abc", false),
                               entry("\xE9t\xE9", false)};
    // 0xE9 as a signed char is -23 and so sorts before "A". "abc" ends where "abc_" goes on, and
    // the shorter name wins.
    EXPECT_EQ(sortedNames(v), (std::vector<std::string>{"\xE9t\xE9", "A", "abc", "abc_"}));
}

TEST_F(EntryOrder, ByTitleTitledFirstThenUntitledByName)
{
    browserSortMode = 2;
    std::vector<DirEntry> v = {entry("Z", true), entry("B", true, "Beta"), entry("y", true),
                               entry("A", true, "Gamma"), entry("C", true, "Alpha"), entry("f.bin", false, "Aaa")};
    // The folders titled Alpha, Beta and Gamma lead, then y and Z by name. f.bin comes last
    // despite its title "Aaa", since folders go before files.
    EXPECT_EQ(sortedNames(v), (std::vector<std::string>{"C", "B", "A", "y", "Z", "f.bin"}));
}

TEST_F(EntryOrder, ByTimestampNewestFirstOnlyWhenTimesValid)
{
    browserSortMode = 3;
    std::vector<DirEntry> v = {entry("old", true, "", 2001), entry("new", true, "", 2030),
                               entry("mid", true, "", 2015, 3), entry("mid2", true, "", 2015, 2)};
    listTimesValid = 1;
    // Month and year of mid and mid2 are equal, so day 3 beats day 2.
    EXPECT_EQ(sortedNames(v), (std::vector<std::string>{"new", "mid", "mid2", "old"}));
    listTimesValid = 0;
    EXPECT_EQ(sortedNames(v), (std::vector<std::string>{"mid", "mid2", "new", "old"}));
    // With titles shown the titles are the key when the times do not decide.
    browserShowMode = 2;
    // v is still in its first order, so v[0] is "old"; its title now puts it ahead of the untitled
    // folders.
    v[0].title[0] = 'A';
    EXPECT_EQ(sortedNames(v), (std::vector<std::string>{"old", "mid", "mid2", "new"}));
}

TEST_F(EntryOrder, NoSortKeepsDeviceOrder)
{
    browserSortMode = 0;
    std::vector<DirEntry> v = {entry("c", false), entry("a", true), entry("B.ELF", false)};
    EXPECT_EQ(sortedNames(v), (std::vector<std::string>{"c", "a", "B.ELF"}));
    // Even a file and a folder compare as equal in this mode.
    EXPECT_EQ(compareEntries(&v[0], &v[1]), 0);
}

// Ties (names equal but for case, equal titles) keep the order the
// reference scheme gives; lists without ties come out the same too.
TEST_F(EntryOrder, MatchesReferenceSchemeWithAndWithoutTies)
{
    // The fixed seed gives the same lists on every run.
    std::mt19937 rng(7);
    const char *pool[] = {"a", "A", "b", "B.ELF", "b.elf", "c.txt", "C.TXT", "dd", "DD", "e"};
    for (int mode : {1, 2, 3}) {
        browserSortMode = mode;
        for (int times : {0, 1}) {
            listTimesValid = times;
            for (int round = 0; round < 40; round++) {
                int n = 2 + (int)(rng() % 60);
                std::vector<DirEntry> v;
                for (int i = 0; i < n; i++) {
                    char name[16];
                    // Even rounds make names unique: i stays below 100, so a random 7 with i = 3
                    // gives "n703" and no other i can end in 03. Odd rounds draw from the ten pool
                    // names and so tie often.
                    bool unique = round % 2 == 0;
                    if (unique)
                        std::snprintf(name, sizeof name, "n%03u", (unsigned)(rng() % 1000) * 100 + i);
                    else
                        std::snprintf(name, sizeof name, "%s", pool[rng() % 10]);
                    const char *title = (rng() % 3 == 0) ? "T1" : (rng() % 2 ? "T2" : "");
                    v.push_back(entry(name, rng() % 3 == 0, title, (u16)(2000 + rng() % 3)));
                }
                std::vector<DirEntry> ref = v;
                referenceSort(ref.data(), 0, n - 1);
                sortEntries(v.data(), 0, n - 1);
                for (int i = 0; i < n; i++) {
                    // Comparing whole entries tells two tied ones apart where their other fields
                    // differ.
                    ASSERT_EQ(std::memcmp(&v[i], &ref[i], sizeof(DirEntry)), 0)
                        << "mode " << mode << " times " << times << " round " << round << " at " << i;
                }
            }
        }
    }
}

// Damaged cards give entries with both or neither of the file and folder
// bits; the order must still be the reference scheme's, and never crash.
TEST_F(EntryOrder, AnyAttributeWordsGiveTheReferenceOrder)
{
    std::mt19937 rng(11);
    // 0x8437 has both the folder and the file bit, 0x8407 has neither.
    const u16 kinds[] = {0x8427, 0x8497, 0x8437, 0x8407, 0x0000, 0xFFFF};
    for (int mode : {1, 2, 3}) {
        browserSortMode = mode;
        listTimesValid = mode == 3;
        for (int round = 0; round < 300; round++) {
            int n = 2 + (int)(rng() % 80);
            std::vector<DirEntry> v;
            for (int i = 0; i < n; i++) {
                char name[16];
                std::snprintf(name, sizeof name, "%c%s", 'a' + (int)(rng() % 26), rng() % 4 ? "" : ".elf");
                DirEntry e = entry(name, false, rng() % 2 ? "T" : "", (u16)(2000 + rng() % 3));
                e.stats.AttrFile = rng() % 2 ? kinds[rng() % 6] : (u16)rng();
                v.push_back(e);
            }
            std::vector<DirEntry> ref = v;
            referenceSort(ref.data(), 0, n - 1);
            sortEntries(v.data(), 0, n - 1);
            for (int i = 0; i < n; i++)
                ASSERT_EQ(std::memcmp(&v[i], &ref[i], sizeof(DirEntry)), 0)
                    << "mode " << mode << " round " << round << " at " << i;
        }
    }
}

// An already ordered long list must not cost one recursion level per entry.
TEST_F(EntryOrder, LongOrderedListWithTiesSorts)
{
    std::vector<DirEntry> v;
    // Zero padding makes number order and strcmp order agree. With the first element as pivot an
    // ordered list splits into nothing and the rest, so plain recursion would go about 2046 levels
    // deep.
    for (int i = 0; i < 2046; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d", i / 2);  // every name twice
        v.push_back(entry(name, false));
    }
    sortEntries(v.data(), 0, (int)v.size() - 1);
    for (size_t i = 1; i < v.size(); i++)
        ASSERT_LE(std::strcmp(v[i - 1].name, v[i].name), 0);
}

}  // namespace
