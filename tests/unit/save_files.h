// Save files made from their public layouts: icon.sys, single-file saves and
// .psu archives.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// A 964-byte icon.sys with the title (Shift-JIS, at most 68 bytes) at 0xC0.
inline std::string iconSys(const std::string &title)
{
    std::string s(964, '\0');
    std::memcpy(&s[0], "PS2D", 4);
    s[12] = 0x40;
    std::memcpy(&s[0xC0], title.data(), std::min<size_t>(title.size(), 68));
    std::memcpy(&s[0x104], "icon.icn", 8);
    return s;
}

// A PlayStation save file: "SC", a byte pair, the title at 4.
inline std::string singleSave(const std::string &title, size_t size = 8192)
{
    std::string s(size, '\0');
    s[0] = 'S';
    s[1] = 'C';
    s[2] = 0x11;
    s[3] = 0x01;
    std::memcpy(&s[4], title.data(), std::min<size_t>(title.size(), 64));
    return s;
}

inline void putLe32(std::string &s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s[at + i] = (char)(v >> (8 * i));
}

// One 512-byte archive header.
inline std::string psuHeader(uint16_t attr, uint32_t size, const std::string &name)
{
    std::string h(512, '\0');
    h[0] = (char)(attr & 0xFF);
    h[1] = (char)(attr >> 8);
    putLe32(h, 4, size);
    h[24 + 6] = (char)0xD0;  // modified year 2000 + ...
    h[24 + 7] = 0x07;
    std::memcpy(&h[64], name.data(), std::min<size_t>(name.size(), 32));
    return h;
}

// A .psu archive of the folder and its files, each file's data padded to
// a multiple of 1024 with 0xFF.
inline std::string psuArchive(const std::string &folder,
                              const std::vector<std::pair<std::string, std::string>> &files)
{
    std::string s = psuHeader(0x8427, (uint32_t)files.size() + 2, folder);
    s += psuHeader(0x8427, 0, ".");
    s += psuHeader(0x8427, 0, "..");
    for (auto &[name, data] : files) {
        s += psuHeader(0x8497, (uint32_t)data.size(), name);
        s += data;
        if (data.size() % 1024)
            s += std::string(1024 - data.size() % 1024, '\xFF');
    }
    return s;
}
