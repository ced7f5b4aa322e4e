// A fresh console folder per test, removed afterwards (kept, and named, when
// the test failed).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/console.h"

// Gives each test an empty temporary folder as its console and restarts the console before and
// after. Files are placed and read back on the host side with put and get, by paths relative to
// that folder, while the test works through the console's own calls. A derived fixture with its
// own SetUp must call this one first, since dir is empty until then.
class ConsoleFolder : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/vel-console-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        sim::setConsoleDir(dir.string());
        sim::resetConsole();
    }
    void TearDown() override
    {
        sim::resetConsole();
        // Without a folder there is nothing to remove.
        if (dir.empty()) return;
        if (HasFailure()) {
            std::fprintf(stderr, "console folder kept: %s\n", dir.c_str());
            return;
        }
        // With an error code, a failed removal doesn't throw out of the tear-down.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::filesystem::path at(const std::string &rel) const { return dir / rel; }
    void put(const std::string &rel, const std::string &data) const
    {
        std::filesystem::create_directories(at(rel).parent_path());
        std::ofstream(at(rel), std::ios::binary) << data;
    }
    std::string get(const std::string &rel) const
    {
        std::ifstream in(at(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void mkdirs(const std::string &rel) const { std::filesystem::create_directories(at(rel)); }
};
