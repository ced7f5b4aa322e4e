// The browser's order of listed entries under the sort and show modes.
#include <algorithm>
#include <cstring>

#include "filemanager/file_browser.h"
#include "filemanager/folder_listing.h"
#include "launcher/device_io.h"

static bool isElfName(const char *name) { return hasExtension(name, "elf") != 0; }

static u64 modifyKey(const sceMcTblGetDir &s)
{
    u8 b[8];
    std::memcpy(b, &s._Modify, 8);
    u64 v = 0;
    for (int i = 7; i >= 0; i--)
        v = (v << 8) | b[i];
    return v;
}

static int compareKeys(const char *a, const char *b, bool fold)
{
    for (size_t i = 0;; i++) {
        int ca = (signed char)a[i];
        int cb = (signed char)b[i];
        if (fold) {
            if (ca >= 'a' && ca <= 'z')
                ca -= 32;
            if (cb >= 'a' && cb <= 'z')
                cb -= 32;
        }
        if (ca != cb)
            return ca - cb;
        if (a[i] == 0)
            return 0;
    }
}

static bool titlesAreKey(void)
{
    return browserSortMode == 2 || (browserSortMode == 3 && browserShowMode == 2);
}

int compareEntries(const DirEntry *a, const DirEntry *b)
{
    if (browserSortMode == 0)
        return 0;
    u16 aa = a->stats.AttrFile, ba = b->stats.AttrFile;
    if ((aa & 0x30) != (ba & 0x30))
        return (aa & ATTR_IS_FOLDER) ? -1 : 1;
    if (aa & ATTR_IS_FILE) {
        bool ea = isElfName(a->name), eb = isElfName(b->name);
        if (ea && !eb)
            return -1;
        if (eb && !ea)
            return 1;
    }
    if (browserSortMode == 3 && listTimesValid) {
        u64 ta = modifyKey(a->stats), tb = modifyKey(b->stats);
        if (ta > tb)
            return -1;
        if (ta < tb)
            return 1;
    }
    if (titlesAreKey()) {
        bool ha = a->title[0] != 0, hb = b->title[0] != 0;
        if (ha && !hb)
            return -1;
        if (hb && !ha)
            return 1;
        if (ha)
            return compareKeys(a->title, b->title, false);
    }
    return compareKeys(a->name, b->name, true);
}

// Sort keys computed once per entry, so the fast path compares cheaply.
struct SortKey {
    const DirEntry *e;
    int kind;  // AttrFile & 0x30
    bool folderBit;
    bool elf;
    u64 time;
};

static int compareSortKeys(const SortKey &a, const SortKey &b, bool byTime, bool byTitle)
{
    if (a.kind != b.kind)
        return a.folderBit ? -1 : 1;
    if (a.kind & ATTR_IS_FILE) {
        if (a.elf != b.elf)
            return a.elf ? -1 : 1;
    }
    if (byTime && a.time != b.time)
        return a.time > b.time ? -1 : 1;
    if (byTitle) {
        bool ha = a.e->title[0] != 0, hb = b.e->title[0] != 0;
        if (ha != hb)
            return ha ? -1 : 1;
        if (ha)
            return compareKeys(a.e->title, b.e->title, false);
    }
    return compareKeys(a.e->name, b.e->name, true);
}

// Quicksort with the first element as pivot, entries that compare equal to
// the pivot staying behind it: the reference order, which ties depend on.
// Run on indices; recurses into the smaller part only.
static void quicksortOrder(int *v, int left, int right, const SortKey *keys, bool byTime, bool byTitle)
{
    while (left < right) {
        int pivot = v[left];
        int last = left;
        for (int j = left + 1; j <= right; j++) {
            if (compareSortKeys(keys[v[j]], keys[pivot], byTime, byTitle) < 0) {
                last++;
                std::swap(v[last], v[j]);
            }
        }
        v[left] = v[last];
        v[last] = pivot;
        if (last - left < right - last) {
            quicksortOrder(v, left, last - 1, keys, byTime, byTitle);
            left = last + 1;
        } else {
            quicksortOrder(v, last + 1, right, keys, byTime, byTitle);
            right = last - 1;
        }
    }
}

void sortEntries(DirEntry *entries, int left, int right)
{
    if (left >= right || browserSortMode == 0)
        return;
    int n = right - left + 1;
    if (n > MAX_LIST_ENTRIES)
        n = MAX_LIST_ENTRIES;
    // When no two entries compare equal the order is unique, so any sort
    // gives the reference scheme's result; ties take the reference scheme.
    // An entry with both or neither of the file and folder bits makes the
    // comparison no ordering at all (a before b and b before a), which
    // std::sort must never see.
    static SortKey keys[MAX_LIST_ENTRIES];
    static int order[MAX_LIST_ENTRIES];
    static DirEntry tmp;
    DirEntry *v = entries + left;
    bool byTime = browserSortMode == 3 && listTimesValid;
    bool byTitle = titlesAreKey();
    for (int i = 0; i < n; i++) {
        SortKey &k = keys[i];
        k.e = &v[i];
        k.kind = v[i].stats.AttrFile & 0x30;
        k.folderBit = (v[i].stats.AttrFile & ATTR_IS_FOLDER) != 0;
        k.elf = (k.kind & ATTR_IS_FILE) && isElfName(v[i].name);
        k.time = modifyKey(v[i].stats);
        order[i] = i;
    }
    bool ordering = true;
    for (int i = 0; i < n && ordering; i++)
        ordering = keys[i].kind == ATTR_IS_FILE || keys[i].kind == ATTR_IS_FOLDER;
    if (!ordering)
        quicksortOrder(order, 0, n - 1, keys, byTime, byTitle);
    else
        std::sort(order, order + n, [&](int x, int y) {
            return compareSortKeys(keys[x], keys[y], byTime, byTitle) < 0;
        });
    for (int i = 1; i < n && ordering; i++) {
        if (compareSortKeys(keys[order[i - 1]], keys[order[i]], byTime, byTitle) == 0) {
            for (int j = 0; j < n; j++)
                order[j] = j;
            quicksortOrder(order, 0, n - 1, keys, byTime, byTitle);
            break;
        }
    }
    // Apply the permutation in place, one cycle at a time: position i takes
    // the entry that was at order[i].
    for (int i = 0; i < n; i++) {
        if (order[i] < 0 || order[i] == i)
            continue;
        tmp = v[i];
        int cur = i;
        while (true) {
            int src = order[cur];
            order[cur] = -1;
            if (src == i) {
                v[cur] = tmp;
                break;
            }
            v[cur] = v[src];
            cur = src;
        }
    }
}
