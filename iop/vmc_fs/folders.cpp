// Folders of a mounted card: lookups by path, entries added and removed,
// cluster chains walked with a bound so that a broken image cannot loop.
#include <cstring>

#include "iop/vmc_fs/vmc_fs.h"

namespace vmc {

namespace {

// Bounds the recursion of removeEntry, and with it the stack a deeply nested tree can use.
constexpr int kMaxDepth = 128;

// Each entry takes one page. Turns a relative cluster and an entry's place in its folder into a
// page of the card: with allocOffset 41 and two pages per cluster, cluster 3 and index 5 give 44 *
// 2 + 1 = 89.
uint32_t pageOf(const Unit &u, uint32_t rel, uint32_t index)
{
    return (u.allocOffset + rel) * kPagesPerCluster + index % kPagesPerCluster;
}

// The next component of a path; false after the last.
bool nextComponent(const char *&p, const char *&start, uint32_t &len)
{
    while (*p == '/') p++;
    if (!*p) return false;
    // start points into the caller's path and is not terminated, hence the separate length.
    // "//a/b/" yields "a", then "b".
    start = p;
    while (*p && *p != '/') p++;
    len = uint32_t(p - start);
    return true;
}

bool isDot(const char *s, uint32_t len) { return len == 1 && s[0] == '.'; }
bool isDotDot(const char *s, uint32_t len) { return len == 2 && s[0] == '.' && s[1] == '.'; }

// Follows steps links from first. A chain that ends sooner is reported as R_UNFORMATTED, just like
// a read error.
int walkTo(Unit &u, uint32_t first, uint32_t steps, uint32_t &cluster)
{
    if (!validCluster(u, first)) return R_UNFORMATTED;
    cluster = first;
    for (uint32_t i = 0; i < steps; i++) {
        uint32_t next;
        if (nextCluster(u, cluster, next) != 1) return R_UNFORMATTED;
        cluster = next;
    }
    return 0;
}

}  // namespace

bool Entry::named(const char *n, uint32_t len) const
{
    if (len == 0 || len > kNameSize) return false;
    if (std::memcmp(name(), n, len) != 0) return false;
    // After the equal part the stored name must end too, or "ab" would match "abc". A name of full
    // length has no terminator to test.
    return len == kNameSize || name()[len] == '\0';
}

// Returns 1 with an entry, 0 after the last and a negative code on error. The folder's count
// bounds the walk, so a chain that loops cannot keep it going. Removed entries are returned as
// well; callers test exists().
int FolderCursor::next(Unit &u, Entry &entry, uint32_t &page)
{
    if (index >= folder.count) return 0;
    uint32_t want = index / kPagesPerCluster;
    // The first call sets up the position from folder, so a caller fills in just that field.
    if (index == 0) {
        if (!validCluster(u, folder.first)) return R_UNFORMATTED;
        cluster = folder.first;
        clusterIndex = 0;
        loaded = false;
    }
    // Index 5 lies in the third cluster, want 2, second slot. Moving to another cluster makes the
    // pages held out of date.
    while (clusterIndex < want) {
        uint32_t n;
        if (nextCluster(u, cluster, n) != 1) return R_UNFORMATTED;
        cluster = n;
        clusterIndex++;
        loaded = false;
    }
    // Both entries of a cluster come in one read.
    if (!loaded) {
        if (readFolderCluster(u, u.allocOffset + cluster, pages) < 0) return R_UNFORMATTED;
        loaded = true;
    }
    page = pageOf(u, cluster, index);
    entry = pages[index % kPagesPerCluster];
    // Already one past the entry returned, which is why findInFolder subtracts 1 and removeEntry
    // compares with 2.
    index++;
    return 1;
}

// The root starts at relative cluster 0, and its own "." entry carries its count. That page
// therefore serves as countPage.
int rootFolder(Unit &u, Folder &out, Entry *dot, uint32_t *dotPage)
{
    Entry pair[kPagesPerCluster];
    uint32_t page = pageOf(u, 0, 0);
    if (!validCluster(u, 0) || readFolderCluster(u, u.allocOffset, pair) < 0) return R_UNFORMATTED;
    Entry &e = pair[0];
    if (!e.exists() || !e.isFolder()) return R_UNFORMATTED;
    // The two entries "." and ".." are the least a root has, and two per table entry the most its
    // clusters could hold.
    if (e.length() < 2 || e.length() > 2 * u.fatEntries) return R_UNFORMATTED;
    out.first = 0;
    out.count = e.length();
    out.countPage = page;
    if (dot) *dot = e;
    if (dotPage) *dotPage = page;
    return 0;
}

// For a folder below the root the count lives in its entry in the parent, so the page of that
// entry becomes countPage, which addEntry rewrites.
int folderOf(Unit &u, const Entry &entry, uint32_t page, Folder &out)
{
    if (!entry.isFolder() || !validCluster(u, entry.cluster())) return R_UNFORMATTED;
    if (entry.length() > 2 * u.fatEntries) return R_UNFORMATTED;
    out.first = entry.cluster();
    out.count = entry.length();
    out.countPage = page;
    return 0;
}

// Returns 1 for a live entry, 2 for a removed one and 0 for none; out is left alone when there is
// no match. The search goes on past a removed match, since a live entry of the same name may
// follow and takes precedence.
int findInFolder(Unit &u, const Folder &folder, const char *name, Found &out)
{
    // Counts one character beyond the limit, so a name that is too long comes out as such and
    // named() refuses it, instead of matching on its first kNameSize characters.
    uint32_t len = uint32_t(strnlen(name, kNameSize + 1));
    FolderCursor c;
    c.folder = folder;
    Entry e;
    uint32_t page;
    int removed = 0;
    int r;
    while ((r = c.next(u, e, page)) == 1) {
        if (!e.named(name, len)) continue;
        // Of several removed entries the first is kept.
        if (e.exists() || !removed) {
            out.entry = e;
            out.page = page;
            out.index = c.index - 1;
            out.parent = folder;
            out.root = false;
        }
        if (e.exists()) return 1;
        removed = 1;
    }
    if (r < 0) return r;
    return removed ? 2 : 0;
}

// Starts at the root, which is also the answer for an empty or null path, and goes down one
// component at a time. Each result of findInFolder becomes the folder for the next round.
int lookup(Unit &u, const char *path, Found &out)
{
    Folder cur;
    Entry dot;
    uint32_t dotPage;
    if (rootFolder(u, cur, &dot, &dotPage) < 0) return R_UNFORMATTED;
    out.entry = dot;
    out.page = dotPage;
    out.index = 0;
    out.parent = cur;
    out.root = true;
    const char *p = path ? path : "";
    const char *start;
    uint32_t len;
    while (nextComponent(p, start, len)) {
        if (isDot(start, len)) continue;
        // ".." is not followed. The length test also keeps the copy below within name.
        if (isDotDot(start, len) || len > kNameSize) return R_FAIL;
        // Only done when another component follows, so the last one may be a file, while "file/x"
        // fails.
        if (!out.root) {
            if (!out.entry.isFolder()) return R_FAIL;
            if (folderOf(u, out.entry, out.page, cur) < 0) return R_UNFORMATTED;
        }
        char name[kNameSize + 1];
        std::memcpy(name, start, len);
        name[len] = '\0';
        int r = findInFolder(u, cur, name, out);
        if (r < 0) return r;
        // A removed entry, result 2, counts as not found.
        if (r != 1) return R_FAIL;
    }
    return 0;
}

// Splits the path at its last component: "/a/b/" looks up "/a/" and gives "b" in name. The
// component itself need not exist, and "." or ".." come back as they stand for the caller to
// judge.
int lookupParent(Unit &u, const char *path, Folder &parent, char name[kNameSize + 1])
{
    const char *p = path ? path : "";
    const char *last = nullptr, *start;
    uint32_t lastLen = 0, len;
    while (nextComponent(p, start, len)) {
        last = start;
        lastLen = len;
    }
    if (!last) return R_FAIL;
    if (lastLen > kNameSize) return R_NAME_TOO_LONG;
    // The folder part: everything before the last component.
    char folder[1025];
    uint32_t n = uint32_t(last - (path ? path : ""));
    if (n >= sizeof folder) return R_FAIL;
    std::memcpy(folder, path, n);
    folder[n] = '\0';
    Found f;
    int r = lookup(u, folder, f);
    if (r < 0) return r;
    if (f.root) {
        if (rootFolder(u, parent) < 0) return R_UNFORMATTED;
    } else {
        if (!f.entry.isFolder()) return R_FAIL;
        if (folderOf(u, f.entry, f.page, parent) < 0) return R_UNFORMATTED;
    }
    std::memcpy(name, last, lastLen);
    name[lastLen] = '\0';
    return 0;
}

int addEntry(Unit &u, Folder &parent, const Found *reuse, Entry &entry, uint32_t &page, uint32_t &index)
{
    // The slot already lies within the folder's count, so neither the count nor the chain changes.
    if (reuse) {
        page = reuse->page;
        index = reuse->index;
        return writePage(u, page, &entry);
    }
    index = parent.count;
    // An index of 0 would make the step count below wrap, and one beyond two per table entry
    // cannot belong to a real folder.
    if (index >= 2 * u.fatEntries || index < 1) return R_UNFORMATTED;
    uint32_t cluster;
    // An odd count means the last cluster has a free second slot: count 5 goes two links on, to
    // slot 1. An even one means it is full: count 6 walks to the third cluster and needs a fourth.
    if (index % kPagesPerCluster) {
        if (walkTo(u, parent.first, index / kPagesPerCluster, cluster) < 0) return R_UNFORMATTED;
    } else {
        uint32_t last;
        if (walkTo(u, parent.first, index / kPagesPerCluster - 1, last) < 0) return R_UNFORMATTED;
        int r = nextCluster(u, last, cluster);
        if (r < 0) return r;
        // The chain may already run on past the count; that cluster is then used and no new one
        // taken.
        if (r == 0) {
            r = allocCluster(u, cluster);
            if (r < 0) return r;
            if (fatSet(u, last, FAT_USED | cluster) < 0) return R_UNFORMATTED;
        }
    }
    page = pageOf(u, cluster, index);
    // The entry and the table are written before the count. Until the count rises the new slot
    // lies beyond the folder's end, so stopping in between leaves the folder as it was.
    if (writePage(u, page, &entry) < 0 || fatFlush(u) < 0) return R_UNFORMATTED;
    Entry holder;
    if (readPage(u, parent.countPage, &holder) < 0) return R_UNFORMATTED;
    holder.setLength(parent.count + 1);
    if (writePage(u, parent.countPage, &holder) < 0) return R_UNFORMATTED;
    // Keeps the caller's copy in step with the card, so it can add another entry without a fresh
    // lookup.
    parent.count++;
    return 0;
}

// Doubles as the check that a chain is whole: each cluster in range and marked used, with a proper
// end. Callers run it before they start to free anything.
int chainLength(Unit &u, uint32_t first, uint32_t &clusters)
{
    clusters = 0;
    if (first == NO_CLUSTER) return 0;
    if (!validCluster(u, first)) return R_UNFORMATTED;
    uint32_t c = first;
    for (;;) {
        // A chain with more clusters than the table has entries must loop.
        if (++clusters > u.fatEntries) return R_UNFORMATTED;
        uint32_t v;
        if (fatGet(u, c, v) < 0 || !(v & FAT_USED)) return R_UNFORMATTED;
        if (v == FAT_END) return 0;
        c = v & ~FAT_USED;
        if (!validCluster(u, c)) return R_UNFORMATTED;
    }
}

namespace {

// Clears the used mark along a chain. With keepLinks, a chain 5, 9, 12 leaves 9 in entry 5, 12 in
// entry 9 and FAT_FREE in entry 12, the pattern undelete looks for. The next cluster is read
// before its link is overwritten.
int releaseChain(Unit &u, uint32_t first, bool keepLinks)
{
    uint32_t c = first;
    for (uint32_t steps = 0; c != NO_CLUSTER && steps <= u.fatEntries; steps++) {
        uint32_t next = NO_CLUSTER;
        int r = nextCluster(u, c, next);
        if (r < 0) return r;
        if (r == 0) next = NO_CLUSTER;
        if (fatSet(u, c, keepLinks && next != NO_CLUSTER ? next : FAT_FREE) < 0) return R_UNFORMATTED;
        noteFree(u, c);
        c = next;
    }
    return 0;
}

// Marks every cluster of a chain in visited; a cluster met twice is a broken image.
int markChain(Unit &u, uint32_t first, uint8_t *visited)
{
    uint32_t n;
    if (chainLength(u, first, n) < 0) return R_UNFORMATTED;
    uint32_t c = first;
    for (uint32_t i = 0; i < n; i++) {
        // One bit per cluster: 19 is bit 3 of byte 2. The bitmap is shared across the whole tree,
        // so two entries that claim the same cluster are caught as well.
        if (visited[c / 8] & (1 << (c % 8))) return R_UNFORMATTED;
        visited[c / 8] |= uint8_t(1 << (c % 8));
        uint32_t next = 0;
        if (i + 1 < n && nextCluster(u, c, next) != 1) return R_UNFORMATTED;
        c = next;
    }
    return 0;
}

}  // namespace

int removeChain(Unit &u, uint32_t first) { return first == NO_CLUSTER ? 0 : releaseChain(u, first, true); }
int freeChain(Unit &u, uint32_t first) { return first == NO_CLUSTER ? 0 : releaseChain(u, first, false); }

// With visited it checks the tree and changes nothing; without, it removes. Children go before
// their folder, because the cursor still needs the folder's chain to reach them.
int removeEntry(Unit &u, Entry &entry, uint32_t page, uint8_t *visited, int depth)
{
    if (depth > kMaxDepth) return R_UNFORMATTED;
    // A folder's own clusters are marked before its entries are walked, so a
    // folder that holds itself is caught at once.
    if (visited && markChain(u, entry.cluster(), visited) < 0) return R_UNFORMATTED;
    if (entry.isFolder()) {
        Folder f;
        if (folderOf(u, entry, page, f) < 0) return R_UNFORMATTED;
        FolderCursor c;
        c.folder = f;
        Entry child;
        uint32_t childPage;
        int r;
        while ((r = c.next(u, child, childPage)) == 1) {
            // index is already past the entry, so this skips "." and "..", which lead back to this
            // folder and its parent.
            if (c.index <= 2 || !child.exists()) continue;
            if (removeEntry(u, child, childPage, visited, depth + 1) < 0) return R_UNFORMATTED;
        }
        if (r < 0) return r;
    }
    if (visited) return 0;
    uint32_t n;
    // Run again at the point of removal, since vmcRemove comes here without a checking pass.
    if (chainLength(u, entry.cluster(), n) < 0) return R_UNFORMATTED;
    if (removeChain(u, entry.cluster()) < 0) return R_UNFORMATTED;
    // Clearing the mark is all that happens to the entry: name, length and first cluster stay for
    // undelete, and the parent's count still includes the slot, which addEntry can reuse.
    entry.setMode(uint16_t(entry.mode() & ~MODE_EXISTS));
    if (writePage(u, page, &entry) < 0) return R_UNFORMATTED;
    return fatFlush(u);
}

}  // namespace vmc
