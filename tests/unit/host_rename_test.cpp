// Renames on the host-folder devices never replace an entry: a USB unit
// refuses a name taken in any case, host: a name taken exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "browser_fixture.h"
#include "core/device_table.h"
#include "ee/fileXio_rpc.h"
#include "filemanager/copy_engine.h"
#include "filemanager/file_browser.h"

namespace fs = std::filesystem;

namespace {

class HostRename : public ConsoleFolder {
protected:
    // Every entry below a folder: "name/" for folders, else the file's bytes.
    std::map<std::string, std::string> tree(const std::string &rel) const
    {
        std::map<std::string, std::string> out;
        for (auto &e : fs::recursive_directory_iterator(at(rel))) {
            std::string name = fs::relative(e.path(), at(rel)).string();
            if (e.is_directory())
                out[name + "/"] = "";
            else
                out[name] = get(rel + "/" + name);
        }
        return out;
    }
};

// A.TXT, B.TXT, a folder D holding C.TXT and an empty folder E; each case
// renames one entry and gives the result and the name the entry then has.
TEST_F(HostRename, NeverReplacesAnEntry)
{
    struct Case {
        const char *unit;  // "mass0" or "host"
        const char *from, *to;
        int result;
        const char *now;  // the moved entry's name afterwards ("" when refused)
    } cases[] = {
        {"mass0", "A.TXT", "A.TXT", 0, ""},
        {"mass0", "a.txt", "A.TXT", 0, ""},
        {"mass0", "A.TXT", "a.txt", 0, "a.txt"},
        {"mass0", "d", "D", 0, ""},
        {"mass0", "D", "d", 0, "d/"},
        {"mass0", "A.TXT", "B.TXT", sim::IO_EEXIST, ""},
        {"mass0", "A.TXT", "b.txt", sim::IO_EEXIST, ""},
        {"mass0", "a.txt", "B.txt", sim::IO_EEXIST, ""},
        {"mass0", "A.TXT", "d/c.txt", sim::IO_EEXIST, ""},
        {"mass0", "D", "B.TXT", sim::IO_EEXIST, ""},
        {"mass0", "A.TXT", "D", sim::IO_EEXIST, ""},
        {"mass0", "A.TXT", "e", sim::IO_EEXIST, ""},
        {"mass0", "D", "E", sim::IO_EEXIST, ""},
        {"mass0", "A.TXT", "d/NEW.TXT", 0, "D/NEW.TXT"},
        {"host", "A.TXT", "A.TXT", 0, ""},
        {"host", "A.TXT", "a.txt", 0, "a.txt"},
        {"host", "A.TXT", "B.TXT", sim::IO_EEXIST, ""},
        {"host", "A.TXT", "b.txt", 0, "b.txt"},
        {"host", "A.TXT", "D/C.TXT", sim::IO_EEXIST, ""},
        {"host", "D", "B.TXT", sim::IO_EEXIST, ""},
        {"host", "A.TXT", "D", sim::IO_EEXIST, ""},
        {"host", "D", "E", sim::IO_EEXIST, ""},
    };
    ASSERT_EQ(sim::startBuiltinModule("usbhdfsd", 0, nullptr, "image"), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.unit) + ": " + c.from + " -> " + c.to);
        fs::remove_all(at(c.unit));
        put(std::string(c.unit) + "/A.TXT", "a");
        put(std::string(c.unit) + "/B.TXT", "b");
        put(std::string(c.unit) + "/D/C.TXT", "c");
        mkdirs(std::string(c.unit) + "/E");
        std::map<std::string, std::string> want = tree(c.unit);
        if (*c.now) {
            // The entry moves, a folder with what it holds.
            bool folder = std::string(c.now).back() == '/';
            std::string was = folder ? "D/" : "A.TXT";
            want.erase(was);
            want[c.now] = "";
            if (folder) {
                want.erase("D/C.TXT");
                want[std::string(c.now) + "C.TXT"] = "c";
            } else {
                want[c.now] = "a";
            }
        }
        std::string from = std::string(c.unit) + ":/" + c.from, to = std::string(c.unit) + ":/" + c.to;
        EXPECT_EQ(fileXioRename(from.c_str(), to.c_str()), c.result);
        EXPECT_EQ(tree(c.unit), want);
    }
}

// The browser's Rename from its menu on the first entry of a folder: the
// keyboard starts with the name, caret before the extension; "B" is typed.
class BrowserRename : public BrowserScreen {
protected:
    void renameFirst(const char *folder)
    {
        std::snprintf(lastBrowsedFolder, sizeof lastBrowsedFolder, "%s", folder);
        resetCopyEngine();
        browserMessage[0] = 0;
        // DOWN to the entry, R1, three DOWNs to Rename, "B" (cell 1), accept.
        run(BROWSE_MANAGER, {PAD_DOWN, PAD_R1, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_CIRCLE, PAD_RIGHT, PAD_CIRCLE,
                             PAD_START, PAD_CIRCLE, PAD_SELECT});
    }
};

// A.BIN renamed to AB.BIN: refused when the name is taken (on a USB unit in
// any case), with "Rename Failed" and both files whole.
TEST_F(BrowserRename, OntoATakenNameFails)
{
    struct Case {
        const char *folder, *unit, *taken;
        bool refused;
    } cases[] = {
        {"mass:/R/", "mass0/R", "AB.BIN", true},
        {"mass:/R/", "mass0/R", "ab.bin", true},
        {"host:/R/", "host/R", "AB.BIN", true},
        {"host:/R/", "host/R", "ab.bin", false},
        {"mass:/R/", "mass0/R", "AC.BIN", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " holding " + c.taken);
        fs::remove_all(at(c.unit));
        put(std::string(c.unit) + "/A.BIN", "a");
        put(std::string(c.unit) + "/" + c.taken, "taken");
        renameFirst(c.folder);
        EXPECT_EQ(std::string(browserMessage) == "Rename Failed", c.refused) << browserMessage;
        EXPECT_EQ(get(std::string(c.unit) + "/" + c.taken), "taken");
        EXPECT_EQ(get(std::string(c.unit) + "/" + (c.refused ? "A.BIN" : "AB.BIN")), "a");
        EXPECT_EQ(fs::exists(at(std::string(c.unit) + "/A.BIN")), c.refused);
    }
}

}  // namespace
