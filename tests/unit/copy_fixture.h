// Copy-engine tests on the simulated devices: both cards, a USB unit, the
// host folder and (on request) a partition, with pastes driven by presses.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "core/memory_card.h"
#include "ee/fileXio_rpc.h"
#include "ee/libmc.h"
#include "filemanager/clipboard.h"
#include "filemanager/copy_engine.h"
#include "filemanager/file_op_menu.h"
#include "hdd/apa.h"
#include "hdd_files.h"

// Where each device form used below keeps its files.
struct Device {
    const char *folder;      // the browser's form
    const char *host;        // its folder in the console folder, or the partition
    bool partition = false;  // inside the disk image, read through the pfs device
};

class Copying : public BrowserScreen {
protected:
    void make(const Device &d, const std::string &name, const std::string &data = "")
    {
        if (d.partition) {
            std::string where = std::string(d.host) + "/" + name;
            if (name.back() == '/')
                ASSERT_EQ(hddfiles::mkdirs(where.substr(0, where.size() - 1)), 0) << where;
            else
                ASSERT_EQ(hddfiles::put(where, data), 0) << where;
            return;
        }
        if (std::strncmp(d.folder, "mc", 2) != 0) {
            if (name.back() == '/')
                mkdirs(std::string(d.host) + "/" + name);
            else
                put(std::string(d.host) + "/" + name, data);
            return;
        }
        std::string path = std::string(d.folder) + name;
        if (name.back() == '/') {
            path.pop_back();
            ASSERT_EQ(fileXioMkdir(path.c_str()), 0) << path;
            return;
        }
        int fd = fileXioOpen(path.c_str(), EE_O_WRONLY | EE_O_CREAT | EE_O_TRUNC);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(fileXioWrite(fd, data.data(), (int)data.size()), (int)data.size());
        fileXioClose(fd);
    }
    void SetUp() override
    {
        BrowserScreen::SetUp();
        mkdirs("mc0");
        mkdirs("mc1");
        mkdirs("host");
        sim::mc::startCardModules();
        ASSERT_EQ(mcInit(0), 0);
        resetCopyEngine();
        clearClipboard();
    }
    void TearDown() override
    {
        clearClipboard();
        BrowserScreen::TearDown();
    }
    void partition()
    {
        for (const char *m : {"dev9", "atad", "hdd_driver", "pfs_driver"})
            ASSERT_EQ(sim::startBuiltinModule(m, 0, nullptr, "image"), 0) << m;
        ASSERT_TRUE(sim::hdd::makeBlankImage(at("hdd0.img").string(), 4096));
        ASSERT_EQ(sim::hdd::formatDisk(), 0);
        uint32_t made = 0;
        ASSERT_EQ(sim::hdd::createPartition("PART", 128, sim::hdd::kTypePfs, &made), 0);
        ASSERT_TRUE(hddfiles::isDir("PART"));
    }
    // The listed entry of that name in folder.
    DirEntry listed(const char *folder, const std::string &name)
    {
        static DirEntry all[MAX_LISTED];
        int n = listDir(folder, all);
        for (int i = 0; i < n; i++)
            if (name == all[i].name)
                return all[i];
        ADD_FAILURE() << name << " not listed in " << folder;
        return DirEntry{};
    }
    // Pastes the named entries of from into to in mode, pressing steps.
    int paste(const char *from, std::vector<std::string> names, const char *to, PasteMode mode, bool cut = false,
              std::vector<u32> steps = {})
    {
        clearClipboard();
        std::snprintf(clipboardFolder, sizeof clipboardFolder, "%s", from);
        for (const std::string &n : names)
            clipboardEntries[clipboardCount++] = listed(from, n);
        clipboardIsCut = cut ? 1 : 0;
        pasteMode = mode;
        browserMessage[0] = 0;
        // After the steps no button is pressed, since a press would stop the
        // copy; a dialog still open long after them is cancelled, so a test
        // that goes wrong ends.
        size_t count = steps.size();
        feeder = PadFeeder{std::move(steps)};
        sim::setEventPump([this, count] {
            if (feeder.frame / 4 < count || feeder.frame / 4 > count + 3000) {
                feeder();
                if (feeder.frame / 4 > count + 3000)
                    sim::padPort(0).buttons = feeder.frame % 4 < 2 ? 0u : (u32)PAD_CROSS;
            } else {
                feeder.frame++;
                sim::padPort(0).buttons = 0;
            }
        });
        int r = pasteClipboard(browserMessage, to);
        sim::setEventPump(nullptr);
        return r;
    }
    sceMcTblGetDir record(int port, const std::string &path)
    {
        sceMcTblGetDir t[4]{};
        int r = -1;
        EXPECT_EQ(mcGetDir(port, 0, path.c_str(), 0, 4, t), 0);
        mcSync(0, nullptr, &r);
        EXPECT_EQ(r, 1) << path;
        return t[0];
    }
    void setRecord(int port, const std::string &path, u16 attr, sceMcStDateTime created, sceMcStDateTime modified)
    {
        sceMcTblGetDir info{};
        info.AttrFile = attr;
        info._Create = created;
        info._Modify = modified;
        int r = -1;
        ASSERT_EQ(mcSetFileInfo(port, 0, path.c_str(), &info, MC_INFO_ALL), 0);
        mcSync(0, nullptr, &r);
        ASSERT_EQ(r, 0) << path;
    }
    // On a device: every file below a folder, a file's bytes, whether a name
    // is there, and its removal with what it holds.
    std::map<std::string, std::string> tree(const Device &d, const std::string &name) const
    {
        return d.partition ? hddfiles::tree(std::string(d.host) + "/" + name) : tree(std::string(d.host) + "/" + name);
    }
    std::string read(const Device &d, const std::string &name) const
    {
        return d.partition ? hddfiles::get(std::string(d.host) + "/" + name) : get(std::string(d.host) + "/" + name);
    }
    bool has(const Device &d, const std::string &name) const
    {
        return d.partition ? hddfiles::exists(std::string(d.host) + "/" + name)
                           : std::filesystem::exists(at(std::string(d.host) + "/" + name));
    }
    void clear(const Device &d, const std::string &name) const
    {
        if (d.partition) {
            hddfiles::removeAll(std::string(d.host) + "/" + name);
            return;
        }
        std::error_code ec;
        std::filesystem::remove_all(at(std::string(d.host) + "/" + name), ec);
    }
    // Every file below rel (host side), relative name -> bytes.
    std::map<std::string, std::string> tree(const std::string &rel) const
    {
        std::map<std::string, std::string> files;
        if (!std::filesystem::exists(at(rel)))
            return files;
        for (auto &e : std::filesystem::recursive_directory_iterator(at(rel)))
            files[std::filesystem::relative(e.path(), at(rel)).string() + (e.is_directory() ? "/" : "")] =
                e.is_directory() ? "" : get(std::filesystem::relative(e.path(), dir).string());
        return files;
    }
};

