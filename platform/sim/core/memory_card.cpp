// The memory cards' model: entries in the order they were made, with their
// attributes and times, kept in a journal beside each card folder and
// checked against the folder whenever the card lists a folder.
#include "core/memory_card.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "core/console.h"
#include "core/console_reset.h"
#include "core/device_table.h"
#include "core/host_fs.h"

namespace sim::mc {

namespace {

// Answers card requests from an in-memory list of entries that is kept in step with a host folder.
// A request enters through withCard, which locks the card and loads it if needed: readJournal
// replays the saved entries, then syncTree compares them with the folder. syncEntry and syncFolder
// repeat that check for the paths a request names. Files and folders are made, renamed and deleted
// on the host first, then in the model and its journal, while usedClusters works out the space
// taken from the model.
struct Entry {
    std::string path;  // "SAVE" or "SAVE/FILE": no leading '/'
    bool folder = false;
    u16 attr = 0;
    u8 ctime[8] = {};
    u8 mtime[8] = {};
    u16 reserve1 = 0;
    u32 reserve2 = 0;
    u32 pdaAplNo = 0;
    u64 size = 0;  // files: the host file's size
};

// entries and index must agree: whoever erases or renames entries calls reindex, which also voids
// used. Pointers into entries, such as those from find and syncEntry, hold only until the vector
// next changes. kids can be relied on only while used is 0 or more.
struct Card {
    std::mutex lock;
    int port = 0;
    bool loaded = false;
    std::string root;  // the folder the model was read from
    std::vector<Entry> entries;  // in the order they were made
    std::unordered_map<std::string, size_t> index;
    int journalLines = 0;
    long used = -1;  // clusters in use; -1 until counted
    std::unordered_map<std::string, long> kids;  // entries per folder, counted with used
};

Card cards[2];

constexpr const char *kHeader = "VELCARD 1";

std::string parentOf(const std::string &p)
{
    size_t s = p.rfind('/');
    return s == std::string::npos ? "" : p.substr(0, s);
}

std::string nameOf(const std::string &p)
{
    size_t s = p.rfind('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// Control characters are refused for the journal's sake too: a newline ends a journal line and a
// tab splits the two paths of a rename. Spaces and bytes from 0x80 up are allowed.
bool validName(const std::string &n)
{
    if (n.empty() || n.size() > kMaxName || n == "." || n == "..") return false;
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7F || c == '?' || c == '*' || c == '/' || c == '\\') return false;
    return true;
}

// A request path as the card's own: "/A/B/", "A/B" -> "A/B"; "" the root.
int cardPath(const char *in, std::string &out)
{
    // Empty parts vanish, so "A//B" gives "A/B". "." and ".." are refused rather than resolved, so
    // a path cannot climb out of the card folder. On failure out may hold the parts accepted so
    // far.
    out.clear();
    if (!in) return IO_EINVAL;
    std::string cur;
    auto flush = [&]() -> int {
        if (cur.empty()) return 0;
        // Asked before validName, which would also refuse a long name but could not tell
        // IO_ENAMETOOLONG from IO_EINVAL.
        if (cur.size() > kMaxName) return IO_ENAMETOOLONG;
        if (cur == "." || cur == "..") return IO_EACCES;
        if (!validName(cur)) return IO_EINVAL;
        if (!out.empty()) out += '/';
        out += cur;
        cur.clear();
        return 0;
    };
    for (const char *c = in; *c; c++) {
        if (*c == '/') {
            if (int r = flush(); r < 0) return r;
        } else {
            cur += *c;
        }
    }
    return flush();
}

void nowTime(u8 out[8]) { hostfs::toConsoleTime(std::time(nullptr), out); }

// ---- the journal ------------------------------------------------------------------

u32 crc32(const std::string &s)
{
    // The usual reflected CRC-32, bit by bit: 0u - (c & 1) is all ones when the low bit is set and
    // 0 otherwise, so the polynomial is applied without a branch.
    u32 c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

std::string hex(u64 v, int digits)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*llx", digits, (unsigned long long)v);
    return buf;
}

std::string hexBytes(const u8 *b, int n)
{
    std::string s;
    for (int i = 0; i < n; i++) s += hex(b[i], 2);
    return s;
}

// At most 16 digits, so v cannot overflow. Capital letters are refused; hex writes small ones.
bool parseHex(const std::string &s, u64 &v)
{
    if (s.empty() || s.size() > 16) return false;
    v = 0;
    for (char c : s) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + u64(d);
    }
    return true;
}

bool parseBytes(const std::string &s, u8 *b, int n)
{
    if (int(s.size()) != 2 * n) return false;
    for (int i = 0; i < n; i++) {
        u64 v;
        if (!parseHex(s.substr(size_t(2 * i), 2), v)) return false;
        b[i] = u8(v);
    }
    return true;
}

// The path comes last because it may hold spaces. The size is left out, as it is taken from the
// host file when the folder is synced.
std::string entryLine(const Entry &e)
{
    return "E " + std::string(e.folder ? "D" : "F") + " " + hex(e.attr, 4) + " " + hexBytes(e.ctime, 8) + " " +
           hexBytes(e.mtime, 8) + " " + hex(e.reserve1, 4) + " " + hex(e.reserve2, 8) + " " + hex(e.pdaAplNo, 8) +
           " " + e.path;
}

// The checksum covers the body alone, without the space or the newline, as readJournal checks it.
std::string framed(const std::string &body) { return hex(crc32(body), 8) + " " + body + "\n"; }

std::string metaPath(int port) { return consolePath("mc" + std::to_string(port) + ".meta"); }

// The cluster count is voided as well, since the entries it was made from have changed.
void reindex(Card &c)
{
    c.index.clear();
    for (size_t i = 0; i < c.entries.size(); i++) c.index[c.entries[i].path] = i;
    c.used = -1;
}

Entry *find(Card &c, const std::string &path)
{
    auto it = c.index.find(path);
    return it == c.index.end() ? nullptr : &c.entries[it->second];
}

// The '/' test keeps neighbours apart: "SAVE2" starts with "SAVE" but is not under it.
bool isUnder(const std::string &p, const std::string &folder)
{
    return p.size() > folder.size() && p.compare(0, folder.size(), folder) == 0 && p[folder.size()] == '/';
}

void dropTree(Card &c, const std::string &path)
{
    std::erase_if(c.entries, [&](const Entry &e) { return e.path == path || isUnder(e.path, path); });
    reindex(c);
}

// Drops every entry at or below one of paths, in one pass over the card.
void dropTrees(Card &c, const std::vector<std::string> &paths)
{
    if (paths.empty()) return;
    std::unordered_set<std::string> gone(paths.begin(), paths.end());
    std::erase_if(c.entries, [&](const Entry &e) {
        // Walks up from the entry to its top folder, so "A/B" goes when either "A/B" or "A" is in
        // gone.
        for (std::string p = e.path;; p = parentOf(p)) {
            if (gone.count(p)) return true;
            if (p.find('/') == std::string::npos) return false;
        }
    });
    reindex(c);
}

void renameTree(Card &c, const std::string &from, const std::string &to)
{
    for (Entry &e : c.entries) {
        if (e.path == from) e.path = to;
        else if (isUnder(e.path, from)) e.path = to + e.path.substr(from.size());
    }
    reindex(c);
}

// A replaced entry keeps its place in the order and its size, because an entry read from the
// journal carries none.
void upsert(Card &c, const Entry &e)
{
    if (Entry *old = find(c, e.path)) {
        if (old->folder != e.folder) c.used = -1;
        u64 size = old->size;
        *old = e;
        old->size = size;
        return;
    }
    c.entries.push_back(e);
    c.index[e.path] = c.entries.size() - 1;
    if (c.used >= 0) {  // counted on, so that filling a folder stays linear
        long &n = c.kids[parentOf(e.path)];
        // A folder of n entries, with "." and ".." added, takes (n + 3) / 2 clusters, two records
        // to a cluster. Going from 0 to 1 entries gives 4/2 - 3/2 = 1 more; from 1 to 2, 5/2 - 4/2
        // = 0.
        c.used += (n + 3 + 1) / 2 - (n + 2 + 1) / 2;
        n++;
        if (e.folder) {
            c.kids[e.path] = 0;
            // The new folder's own cluster, for its "." and "..".
            c.used += 1;
        } else {
            c.used += long((e.size + kClusterSize - 1) / kClusterSize);
        }
    }
}

void setSize(Card &c, Entry &e, u64 size)
{
    if (c.used >= 0)
        c.used += long((size + kClusterSize - 1) / kClusterSize) - long((e.size + kClusterSize - 1) / kClusterSize);
    e.size = size;
}

// Applies one journal body; false when it does not parse.
bool applyLine(Card &c, const std::string &body)
{
    // The shortest body is a letter, a space and one character, so rest is not empty below.
    if (body.size() < 3 || body[1] != ' ') return false;
    std::string rest = body.substr(2);
    if (body[0] == 'X') {
        dropTree(c, rest);
        return !rest.empty();
    }
    if (body[0] == 'R') {
        size_t tab = rest.find('\t');
        // Both sides of the tab must hold something, or an entry would end up with an empty path,
        // which stands for the root.
        if (tab == std::string::npos || tab == 0 || tab + 1 >= rest.size()) return false;
        renameTree(c, rest.substr(0, tab), rest.substr(tab + 1));
        return true;
    }
    if (body[0] != 'E') return false;
    std::vector<std::string> f;
    size_t pos = 0;
    // Seven fields end at a space: kind, attributes, two times, two reserved values and pdaAplNo.
    // What follows the seventh space is the path, spaces and all.
    for (int i = 0; i < 7; i++) {
        size_t sp = rest.find(' ', pos);
        if (sp == std::string::npos) return false;
        f.push_back(rest.substr(pos, sp - pos));
        pos = sp + 1;
    }
    Entry e;
    e.path = rest.substr(pos);
    u64 attr, r1, r2, pda;
    if ((f[0] != "D" && f[0] != "F") || !parseHex(f[1], attr) || !parseBytes(f[2], e.ctime, 8) ||
        !parseBytes(f[3], e.mtime, 8) || !parseHex(f[4], r1) || !parseHex(f[5], r2) || !parseHex(f[6], pda) ||
        e.path.empty())
        return false;
    e.folder = f[0] == "D";
    e.attr = u16(attr);
    e.reserve1 = u16(r1);
    e.reserve2 = u32(r2);
    e.pdaAplNo = u32(pda);
    upsert(c, e);
    return true;
}

// Appends lines to the journal in one write.
void journalAll(Card &c, const std::vector<std::string> &bodies)
{
    if (bodies.empty()) return;
    int fd = ::open(metaPath(c.port).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::string text;
    struct stat st;
    // A new or empty file gets the header first, as readJournal refuses a journal without it.
    if (::fstat(fd, &st) == 0 && st.st_size == 0) text = std::string(kHeader) + "\n";
    for (const std::string &b : bodies) text += framed(b);
    ssize_t n = ::write(fd, text.data(), text.size());
    (void)n;
    ::close(fd);
    c.journalLines += int(bodies.size());
}

void journal(Card &c, const std::string &body) { journalAll(c, {body}); }

// Adds or replaces an entry, in the model and in its journal.
void keep(Card &c, const Entry &e)
{
    upsert(c, e);
    journal(c, entryLine(e));
}

// An entry the console makes now.
Entry madeNow(const std::string &path, bool folder)
{
    // Size starts at 0; creation and modification time come from one reading of the clock, so they
    // are equal.
    Entry e;
    e.path = path;
    e.folder = folder;
    e.attr = folder ? kNewFolderAttr : kNewFileAttr;
    nowTime(e.ctime);
    std::memcpy(e.mtime, e.ctime, 8);
    return e;
}

// Writes the whole model afresh; the old journal is replaced in one step.
void compact(Card &c)
{
    std::string text = std::string(kHeader) + "\n";
    for (const Entry &e : c.entries) text += framed(entryLine(e));
    // Written in full under another name, then renamed over the journal, so a failed write leaves
    // the old journal in place.
    std::string tmp = metaPath(c.port) + ".new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (ok && ::rename(tmp.c_str(), metaPath(c.port).c_str()) == 0) {
        // One line per entry, with the header left out of the count, as in readJournal.
        c.journalLines = int(c.entries.size());
    } else {
        ::unlink(tmp.c_str());
    }
}

// Reads the journal; false when it is damaged (the entries read before the
// damage are kept).
bool readJournal(Card &c, int &badLine)
{
    badLine = 0;
    int fd = ::open(metaPath(c.port).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;  // none yet: made from the folder
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    ::close(fd);
    size_t pos = 0;
    int line = 0;
    while (pos < text.size()) {
        line++;
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            badLine = line;  // cut short
            return false;
        }
        std::string l = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (line == 1) {
            if (l != kHeader) {
                badLine = 1;
                return false;
            }
            continue;
        }
        u64 crc;
        // Eight checksum digits, a space and at least one body byte make 10. Reading stops at the
        // first bad line, because later lines such as a rename build on the ones before.
        if (l.size() < 10 || l[8] != ' ' || !parseHex(l.substr(0, 8), crc) || u32(crc) != crc32(l.substr(9)) ||
            !applyLine(c, l.substr(9))) {
            badLine = line;
            return false;
        }
        c.journalLines++;
    }
    if (line == 0) {
        badLine = 1;  // an empty file: not even the header
        return false;
    }
    return true;
}

// ---- the card folder ------------------------------------------------------------------

std::string cardRoot(int port)
{
    return consoleDir().empty() ? std::string() : consolePath("mc" + std::to_string(port));
}

bool folderExists(const std::string &p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Attributes are the card's defaults, as the host file knows nothing of them; the creation time
// comes from birthTime.
Entry fromHost(const std::string &path, int parentFd, const std::string &leaf, const struct stat &st)
{
    Entry e;
    e.path = path;
    e.folder = S_ISDIR(st.st_mode);
    e.attr = e.folder ? kNewFolderAttr : kNewFileAttr;
    hostfs::toConsoleTime(hostfs::birthTime(parentFd, leaf, st), e.ctime);
    hostfs::toConsoleTime(st.st_mtime, e.mtime);
    e.size = e.folder ? 0 : u64(st.st_size);
    return e;
}

// Brings the model of one folder's children in line with the host folder:
// entries gone from the folder are dropped, new ones added after the rest.
// Returns whether anything changed.
bool syncFolder(Card &c, const std::string &folder)
{
    int fd = hostfs::openFolder(c.root, folder);
    if (fd < 0) {
        // A folder that is there but cannot be read tells nothing of its
        // entries: they stay, and so does the journal.
        if (folder.empty() || fd != IO_ENOENT) return false;
        bool had = find(c, folder) != nullptr;
        if (had) {
            dropTree(c, folder);
            journal(c, "X " + folder);
        }
        return had;
    }
    struct Host {
        std::string name;
        struct stat st;
        time_t born;
    };
    std::vector<Host> host;
    for (const std::string &n : hostfs::folderNames(fd)) {
        struct stat st;
        // Host names that the card cannot hold are passed over, so they do not show as entries.
        if (!validName(n)) continue;
        int r = hostfs::statEntry(fd, n, st);
        // One entry that cannot be looked at leaves the whole folder as the model has it; going on
        // would take that entry for a deleted one.
        if (r == IO_EACCES) {
            ::close(fd);
            return false;
        }
        if (r < 0) continue;
        host.push_back({n, st, hostfs::birthTime(fd, n, st)});
    }
    bool changed = false;
    std::unordered_map<std::string, const Host *> byName;
    // These pointers go into host, so byName may not be used after the sort below.
    for (const Host &h : host) byName[h.name] = &h;
    std::vector<std::string> gone;
    for (Entry &e : c.entries) {
        if (parentOf(e.path) != folder) continue;
        auto it = byName.find(nameOf(e.path));
        // A file replaced by a folder of the same name, or the reverse, counts as gone and is
        // added again as new below.
        if (it == byName.end() || S_ISDIR(it->second->st.st_mode) != e.folder) {
            gone.push_back(e.path);
        } else if (!e.folder && e.size != u64(it->second->st.st_size)) {
            // A new size alone is not reported as a change and writes no line, as the journal does
            // not hold sizes.
            setSize(c, e, u64(it->second->st.st_size));
        }
    }
    // In one pass: a journal of many entries for missing files repairs in
    // time linear in its size.
    dropTrees(c, gone);
    std::vector<std::string> lines;
    for (const std::string &g : gone) lines.push_back("X " + g);
    journalAll(c, lines);
    changed = !gone.empty();
    // Entries new to the card, oldest first.
    std::stable_sort(host.begin(), host.end(), [](const Host &a, const Host &b) { return a.born < b.born; });
    for (const Host &h : host) {
        std::string p = folder.empty() ? h.name : folder + "/" + h.name;
        if (find(c, p)) continue;
        keep(c, fromHost(p, fd, h.name, h.st));
        changed = true;
    }
    ::close(fd);
    return changed;
}

void syncTree(Card &c, const std::string &folder, int depth)
{
    syncFolder(c, folder);
    // Folders at depth 16 are still synced, but their subfolders are left until a request reaches
    // them; the limit bounds the recursion.
    if (depth >= 16) return;
    std::vector<std::string> kids;
    // Paths are copied out first because the recursion may move or reallocate c.entries.
    for (const Entry &e : c.entries)
        if (e.folder && parentOf(e.path) == folder) kids.push_back(e.path);
    for (const std::string &k : kids) syncTree(c, k, depth + 1);
}

// Checks one entry against the host: a vanished entry is dropped, a new one
// added. Returns the entry, or nullptr when there is none.
Entry *syncEntry(Card &c, const std::string &path, int depth = 0)
{
    if (path.empty() || depth > 64) return nullptr;
    std::string up = parentOf(path);
    if (!up.empty() && !find(c, up)) syncEntry(c, up, depth + 1);  // a folder made from outside
    std::string leaf;
    int parent = hostfs::openParent(c.root, path, leaf);
    struct stat st;
    // When the parent cannot be opened, its error stands for the entry's own.
    int sr = parent >= 0 ? hostfs::statEntry(parent, leaf, st) : parent;
    bool onHost = sr == 0;
    Entry *e = find(c, path);
    if (sr == IO_EACCES) {  // cannot be looked at: as the model has it
        if (parent >= 0) ::close(parent);
        return e;
    }
    if (e && (!onHost || S_ISDIR(st.st_mode) != e->folder)) {
        dropTree(c, path);
        journal(c, "X " + path);
        e = nullptr;
    }
    // An entry is added only at the root or below a folder the model knows, so it does not end up
    // without a parent.
    if (!e && onHost && (parentOf(path).empty() || find(c, parentOf(path)))) {
        keep(c, fromHost(path, parent, leaf, st));
        e = find(c, path);
    } else if (e && !e->folder && e->size != u64(st.st_size)) {
        // An entry still in e was found on the host, so st is filled.
        setSize(c, *e, u64(st.st_size));
    }
    if (parent >= 0) ::close(parent);
    return e;
}

bool isFolder(Card &c, const std::string &path)
{
    if (path.empty()) return true;
    Entry *e = syncEntry(c, path);
    return e && e->folder;
}

void load(Card &c)
{
    c.entries.clear();
    c.index.clear();
    c.journalLines = 0;
    c.used = -1;
    c.root = cardRoot(c.port);
    int bad = 0;
    bool sound = readJournal(c, bad);
    if (!sound)
        std::fprintf(stderr, "memory card %d: %s is damaged at line %d; rebuilt from the card folder\n", c.port,
                     metaPath(c.port).c_str(), bad);
    syncTree(c, "", 0);
    // Rewrites once the journal is much longer than the model: with 10 entries, from 85 lines on.
    // After damage it is required, since readJournal would stop at the same bad line next time and
    // miss what syncTree appended behind it.
    if (!sound || c.journalLines > 2 * int(c.entries.size()) + 64) compact(c);
    c.loaded = true;
}

// Example: the root holds SAVE, and SAVE holds two files of 1 byte. The root takes (1 + 3) / 2 = 2
// clusters, SAVE (2 + 3) / 2 = 2 and the files 1 each, 6 in all.
long usedClusters(Card &c)
{
    if (c.used >= 0) return c.used;
    std::unordered_map<std::string, long> &kids = c.kids;
    kids.clear();
    long files = 0;
    for (const Entry &e : c.entries) {
        kids[parentOf(e.path)]++;
        // Adding 0 creates the count, so an empty folder is charged its one cluster; the same goes
        // for the root below.
        if (e.folder) kids[e.path] += 0;
        else files += long((e.size + kClusterSize - 1) / kClusterSize);
    }
    kids[""] += 0;
    long folders = 0;
    for (auto &[path, n] : kids) folders += (n + 2 + 1) / 2;
    c.used = folders + files;
    return c.used;
}

// Files put into the host folder can pass the card's capacity; the free space then reads 0, not a
// negative number, which mcGetInfo would take for a missing card.
long freeOf(Card &c) { return std::max(0L, kCardClusters - usedClusters(c)); }

// Clusters a new entry in folder costs its parent (a new half of a cluster).
long entryCost(Card &c, const std::string &folder)
{
    // Called for its side effect: kids is filled. With n = 0 or 2 a new cluster is needed, with n
    // = 1 or 3 the free half is used.
    usedClusters(c);
    auto it = c.kids.find(folder);
    long n = it == c.kids.end() ? 0 : it->second;
    return (n + 2) % 2 == 0 ? 1 : 0;
}

// Runs fn on the loaded card of port, under its lock.
template <typename Fn>
int withCard(int port, Fn fn)
{
    if (port != 0 && port != 1) return IO_ENODEV;
    Card &c = cards[port];
    // The mutex is not recursive, so fn must work with the card it is given and not call a request
    // function that locks again.
    std::lock_guard<std::mutex> g(c.lock);
    c.port = port;
    if (!folderExists(cardRoot(port))) {
        // Marks the model stale, so a card folder that comes back is read afresh.
        c.loaded = false;
        return IO_ENODEV;
    }
    if (!c.loaded || c.root != cardRoot(port)) load(c);
    return fn(c);
}

void fillRecord(const Entry &e, const std::string &name, sceMcTblGetDir &r, u32 size)
{
    std::memset(&r, 0, sizeof r);
    std::memcpy(&r._Create, e.ctime, 8);
    std::memcpy(&r._Modify, e.mtime, 8);
    r.FileSizeByte = size;
    r.AttrFile = e.attr;
    r.Reserve1 = e.reserve1;
    r.Reserve2 = e.reserve2;
    r.PdaAplNo = e.pdaAplNo;
    // A name as long as the field leaves no terminating zero; shorter ones are followed by zeros
    // from the memset.
    std::memcpy(r.EntryName, name.data(), std::min(name.size(), sizeof r.EntryName));
}

bool glob(const char *p, const char *s)
{
    if (!*p) return !*s;
    // The star either matches nothing more or takes one more character and stays.
    if (*p == '*') return glob(p + 1, s) || (*s && glob(p, s + 1));
    if (!*s) return false;
    return (*p == '?' || *p == *s) && glob(p + 1, s + 1);
}

// The folder's own entry, or the root's stand-in.
Entry folderEntry(Card &c, const std::string &folder)
{
    if (Entry *e = find(c, folder)) return *e;
    Entry root;
    root.folder = true;
    root.attr = kNewFolderAttr;
    struct stat st;
    if (::stat(c.root.c_str(), &st) == 0) {
        hostfs::toConsoleTime(st.st_mtime, root.ctime);
        hostfs::toConsoleTime(st.st_mtime, root.mtime);
    }
    return root;
}

int listInto(Card &c, const char *name, std::vector<sceMcTblGetDir> &out)
{
    std::string req = name ? name : "";
    size_t slash = req.rfind('/');
    std::string pattern = slash == std::string::npos ? req : req.substr(slash + 1);
    std::string folderPart = slash == std::string::npos ? "" : req.substr(0, slash);
    std::string folder;
    if (int r = cardPath(folderPart.c_str(), folder); r < 0) return r;
    if (pattern.empty()) pattern = "*";
    if (!isFolder(c, folder)) return IO_ENOENT;
    syncFolder(c, folder);
    bool wild = pattern.find_first_of("*?") != std::string::npos;
    if (!wild) {
        std::string p = folder.empty() ? pattern : folder + "/" + pattern;
        Entry *e = validName(pattern) ? syncEntry(c, p) : nullptr;
        if (!e) return IO_ENOENT;
        sceMcTblGetDir r;
        // A folder asked for by name shows size 0, while in a wildcard listing it shows its entry
        // count.
        fillRecord(*e, pattern, r, e->folder ? 0 : u32(e->size));
        out.push_back(r);
        return 1;
    }
    usedClusters(c);  // counts the entries of every folder
    auto own = c.kids.find(folder);
    // "." and ".." count too: a folder with 3 entries shows 5.
    long count = 2 + (own == c.kids.end() ? 0 : own->second);
    Entry self = folderEntry(c, folder);
    sceMcTblGetDir r;
    if (glob(pattern.c_str(), ".")) {
        fillRecord(self, ".", r, u32(count));
        r.AttrFile = kNewFolderAttr;
        out.push_back(r);
    }
    if (glob(pattern.c_str(), "..")) {
        fillRecord(self, "..", r, 0);
        r.AttrFile = folder.empty() ? kRootParentAttr : kNewFolderAttr;
        out.push_back(r);
    }
    for (const Entry &e : c.entries) {
        if (parentOf(e.path) != folder) continue;
        std::string n = nameOf(e.path);
        if (!glob(pattern.c_str(), n.c_str())) continue;
        auto k = e.folder ? c.kids.find(e.path) : c.kids.end();
        long kids = 2 + (k == c.kids.end() ? 0 : k->second);
        fillRecord(e, n, r, e.folder ? u32(kids) : u32(e.size));
        out.push_back(r);
    }
    // The result is the size of out, so callers pass it in empty.
    return int(out.size());
}

void setHostMtime(Card &c, const std::string &path, const u8 *mtime)
{
    std::string leaf;
    int parent = hostfs::openParent(c.root, path, leaf);
    if (parent < 0) return;
    struct timespec ts[2];
    // UTIME_OMIT leaves the host's access time as it is.
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1] = {hostfs::fromConsoleTime(mtime), 0};
    if (!leaf.empty()) ::utimensat(parent, leaf.c_str(), ts, AT_SYMLINK_NOFOLLOW);
    ::close(parent);
}

int renameLocked(Card &c, const std::string &from, const std::string &newName)
{
    if (!validName(newName)) return newName.size() > kMaxName ? IO_ENAMETOOLONG : IO_EINVAL;
    std::string folder = parentOf(from);
    std::string to = folder.empty() ? newName : folder + "/" + newName;
    if (to == from) return 0;
    // syncEntry also finds a target made from outside; RENAME_NOREPLACE covers one that appears
    // between this check and the rename.
    if (syncEntry(c, to)) return IO_EEXIST;
    std::string leaf, newLeaf;
    int p = hostfs::openParent(c.root, from, leaf);
    if (p < 0) return p;
    int r = ::renameat2(p, leaf.c_str(), p, newName.c_str(), RENAME_NOREPLACE) < 0 ? hostfs::fromErrno(errno) : 0;
    ::close(p);
    if (r < 0) return r;
    renameTree(c, from, to);
    journal(c, "R " + from + "\t" + to);
    return 0;
}

}  // namespace

// ---- requests ------------------------------------------------------------------------

bool cardPresent(int port) { return withCard(port, [](Card &) { return 0; }) == 0; }

int freeClusters(int port)
{
    return withCard(port, [](Card &c) { return int(freeOf(c)); });
}

int listEntries(int port, const char *name, int max, sceMcTblGetDir *table)
{
    return withCard(port, [&](Card &c) {
        std::vector<sceMcTblGetDir> all;
        int r = listInto(c, name, all);
        if (r < 0) return r;
        // A negative max counts as 0. Without a table the result is 0, however many entries
        // matched.
        int n = std::min(int(all.size()), std::max(max, 0));
        if (table && n > 0) std::memcpy(table, all.data(), size_t(n) * sizeof *table);
        return table ? n : 0;
    });
}

int folderRecords(int port, const char *path, std::vector<sceMcTblGetDir> &out)
{
    std::string pattern = std::string(path ? path : "");
    while (!pattern.empty() && pattern.back() == '/') pattern.pop_back();
    pattern += "/*";
    return withCard(port, [&](Card &c) { return listInto(c, pattern.c_str(), out); });
}

int makeFolder(int port, const char *path)
{
    return withCard(port, [&](Card &c) {
        std::string p;
        if (int r = cardPath(path, p); r < 0) return r;
        if (p.empty() || syncEntry(c, p)) return int(IO_EEXIST);
        std::string folder = parentOf(p);
        if (!isFolder(c, folder)) return int(IO_ENOENT);
        // One cluster for the new folder itself, plus what its parent needs: with 2 entries in the
        // parent 2 clusters must be free, with 3 just 1.
        if (freeOf(c) < 1 + entryCost(c, folder)) return int(IO_ENOSPC);
        std::string leaf;
        int parent = hostfs::openParent(c.root, p, leaf);
        if (parent < 0) return parent;
        int r = ::mkdirat(parent, leaf.c_str(), 0777) < 0 ? hostfs::fromErrno(errno) : 0;
        ::close(parent);
        if (r < 0) return r;
        keep(c, madeNow(p, true));
        return 0;
    });
}

int deleteEntry(int port, const char *path)
{
    return withCard(port, [&](Card &c) {
        std::string p;
        if (int r = cardPath(path, p); r < 0) return r;
        if (p.empty()) return int(IO_EACCES);
        Entry *e = syncEntry(c, p);
        if (!e) return int(IO_ENOENT);
        // Copied because syncFolder may drop or move entries, after which e no longer holds.
        bool folder = e->folder;
        if (folder) {
            syncFolder(c, p);
            for (const Entry &k : c.entries)
                if (parentOf(k.path) == p) return int(IO_ENOTEMPTY);
        }
        std::string leaf;
        int parent = hostfs::openParent(c.root, p, leaf);
        if (parent < 0) return parent;
        int r = ::unlinkat(parent, leaf.c_str(), folder ? AT_REMOVEDIR : 0) < 0 ? hostfs::fromErrno(errno) : 0;
        ::close(parent);
        if (r < 0) return r;
        dropTree(c, p);
        journal(c, "X " + p);
        return 0;
    });
}

int setEntryInfo(int port, const char *path, const sceMcTblGetDir *info, unsigned flags)
{
    if (!info) return IO_EINVAL;
    return withCard(port, [&](Card &c) {
        std::string p;
        if (int r = cardPath(path, p); r < 0) return r;
        if (p.empty()) return int(IO_EACCES);
        Entry *e = syncEntry(c, p);
        if (!e) return int(IO_ENOENT);
        bool all = flags == MC_INFO_ALL;
        bool ctime = all || (flags & 0x01), mtime = all || (flags & MC_INFO_MODIFY_TIME);
        // A file given AttrFile 0x8427 ends with 0x8417: the bits 0x30 are cleared, 0x10 marks it
        // a file, and 0x8000 is set.
        bool attr = all || (flags & 0x04);
        if (ctime) std::memcpy(e->ctime, &info->_Create, 8);
        if (mtime) std::memcpy(e->mtime, &info->_Modify, 8);
        // The kind of an entry is the card's, whatever the record says.
        if (attr) e->attr = u16((info->AttrFile & ~0x30u) | (e->folder ? 0x20u : 0x10u) | 0x8000u);
        if (all) {
            e->reserve1 = info->Reserve1;
            e->reserve2 = info->Reserve2;
            e->pdaAplNo = info->PdaAplNo;
        }
        if (ctime || mtime || attr) {
            journal(c, entryLine(*e));
            if (mtime) setHostMtime(c, p, e->mtime);
        }
        // The rename comes last, so the journal holds the new values under the old path and then
        // the R line that moves them. With MC_INFO_ALL the name is ignored.
        if (!all && (flags & MC_INFO_NAME)) {
            const char *n = reinterpret_cast<const char *>(info->EntryName);
            // strnlen, because a name that fills the field has no terminating zero.
            return renameLocked(c, p, std::string(n, strnlen(n, sizeof info->EntryName)));
        }
        return 0;
    });
}

void startCardModules()
{
    startBuiltinModule("mcman_cex", 0, nullptr, "image");
    startBuiltinModule("mcserv", 0, nullptr, "image");
}

std::string sidecarPath(int port) { return metaPath(port); }

// ---- for the "mc" device -----------------------------------------------------------

int statEntry(int port, const char *path, EntryStat &st)
{
    return withCard(port, [&](Card &c) {
        std::string p;
        if (int r = cardPath(path, p); r < 0) return r;
        Entry e;
        if (p.empty()) {
            e = folderEntry(c, p);
        } else {
            Entry *f = syncEntry(c, p);
            if (!f) return int(IO_ENOENT);
            e = *f;
        }
        st.folder = e.folder;
        st.attr = e.attr;
        std::memcpy(st.ctime, e.ctime, 8);
        std::memcpy(st.mtime, e.mtime, 8);
        st.size = e.size;
        return 0;
    });
}

int openFile(int port, const char *path, int fioFlags, std::string &key)
{
    return withCard(port, [&](Card &c) {
        std::string p;
        if (int r = cardPath(path, p); r < 0) return r;
        if (p.empty()) return int(IO_EISDIR);
        Entry *e = syncEntry(c, p);
        if (e && e->folder) return int(IO_EISDIR);
        if (e && (fioFlags & FIO_O_CREAT) && (fioFlags & FIO_O_EXCL)) return int(IO_EEXIST);
        if (!e && !(fioFlags & FIO_O_CREAT)) return int(IO_ENOENT);
        std::string folder = parentOf(p);
        if (!e) {
            if (!isFolder(c, folder)) return int(IO_ENOENT);
            // An empty file takes no clusters of its own, so just its record in the parent has to
            // fit.
            if (freeOf(c) < entryCost(c, folder)) return int(IO_ENOSPC);
        }
        int hf = O_CLOEXEC | O_NOFOLLOW;
        // FIO_O_RDWR serves as the mask for both access bits; with neither set the file is opened
        // for reading.
        switch (fioFlags & FIO_O_RDWR) {
        case FIO_O_WRONLY: hf |= O_WRONLY; break;
        case FIO_O_RDWR: hf |= O_RDWR; break;
        default: hf |= O_RDONLY; break;
        }
        if (fioFlags & FIO_O_TRUNC) hf |= O_TRUNC;
        if (fioFlags & FIO_O_APPEND) hf |= O_APPEND;
        // The model holds no such file, so O_EXCL turns one that has appeared since into an error.
        if (!e) hf |= O_CREAT | O_EXCL;
        std::string leaf;
        int parent = hostfs::openParent(c.root, p, leaf);
        if (parent < 0) return parent;
        int fd = ::openat(parent, leaf.c_str(), hf, 0666);
        // Saved before close can change it. ELOOP here means O_NOFOLLOW met a symbolic link.
        int err = errno;
        ::close(parent);
        if (fd < 0) return err == ELOOP ? int(IO_EACCES) : hostfs::fromErrno(err);
        if (!e) {
            keep(c, madeNow(p, false));
        } else if (fioFlags & FIO_O_TRUNC) {
            setSize(c, *e, 0);
        }
        key = p;
        return fd;
    });
}

u64 writable(int port, const std::string &key, u64 pos, u64 want)
{
    int r = withCard(port, [&](Card &c) {
        Entry *e = find(c, key);
        u64 size = e ? e->size : 0;
        // The rest of the file's last cluster is already paid for: a file of 1 byte with 2
        // clusters free may grow to 3 whole clusters.
        u64 have = (size + kClusterSize - 1) / kClusterSize;
        u64 limit = (have + u64(freeOf(c))) * kClusterSize;
        u64 fit = pos >= limit ? 0 : std::min(want, limit - pos);
        // withCard returns int, and a larger value would turn negative and read as an error.
        return int(std::min<u64>(fit, 0x7FFFFFFF));
    });
    return r < 0 ? 0 : u64(r);
}

void fileChanged(int port, const std::string &key, u64 size, bool written)
{
    withCard(port, [&](Card &c) {
        // find, not syncEntry: the size comes from the caller's open descriptor, and an entry
        // deleted meanwhile is not brought back.
        Entry *e = find(c, key);
        if (!e) return 0;
        if (e->size != size) setSize(c, *e, size);
        if (written) {
            nowTime(e->mtime);
            journal(c, entryLine(*e));
        }
        return 0;
    });
}

int renameEntry(int port, const char *oldPath, const char *newPath)
{
    return withCard(port, [&](Card &c) {
        std::string from, to;
        if (int r = cardPath(oldPath, from); r < 0) return r;
        if (int r = cardPath(newPath, to); r < 0) return r;
        if (from.empty() || to.empty()) return int(IO_EACCES);
        if (!syncEntry(c, from)) return int(IO_ENOENT);
        if (parentOf(from) != parentOf(to)) return int(IO_EXDEV);  // a card renames in place
        return renameLocked(c, from, nameOf(to));
    });
}

// A null ctime or mtime leaves that time as it is.
int setTimes(int port, const char *path, const u8 *ctime, const u8 *mtime)
{
    return withCard(port, [&](Card &c) {
        std::string p;
        if (int r = cardPath(path, p); r < 0) return r;
        Entry *e = p.empty() ? nullptr : syncEntry(c, p);
        if (!e) return p.empty() ? int(IO_EACCES) : int(IO_ENOENT);
        if (ctime) std::memcpy(e->ctime, ctime, 8);
        if (mtime) std::memcpy(e->mtime, mtime, 8);
        journal(c, entryLine(*e));
        if (mtime) setHostMtime(c, p, mtime);
        return 0;
    });
}

}  // namespace sim::mc

namespace sim {

void resetMemoryCards()
{
    for (mc::Card &c : mc::cards) {
        std::lock_guard<std::mutex> g(c.lock);
        // With loaded false the next request reads journal and folder again; taking the lock waits
        // for a request still running.
        c.loaded = false;
        c.entries.clear();
        c.index.clear();
        c.used = -1;
    }
}

}  // namespace sim
