// A console folder built by a test, and runs of velmorant on it.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace road {

namespace fs = std::filesystem;

inline void writeFile(const fs::path &p, const std::string &bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// An ELF32 little-endian header with one loadable segment; e_type 2 is an
// executable.
inline std::string elfImage(uint16_t type = 2, uint32_t entry = 0x00100008)
{
    std::string b(0x54 + 16, '\0');
    auto put16 = [&](size_t at, uint16_t v) { b[at] = (char)v; b[at + 1] = (char)(v >> 8); };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = (char)(v >> (8 * i));
    };
    b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F';
    b[4] = 1, b[5] = 1, b[6] = 1;
    put16(16, type);
    put16(18, 8);  // MIPS
    put32(20, 1);
    put32(24, entry);
    put32(28, 52);  // e_phoff
    put16(40, 52);
    put16(42, 32);
    put16(44, 1);
    // The program header: PT_LOAD of the 16 bytes after the headers.
    put32(52, 1);
    put32(56, 0x54);
    put32(60, 0x00100000);
    put32(64, 0x00100000);
    put32(68, 16);
    put32(72, 16);
    put32(76, 7);
    put32(80, 16);
    return b;
}

inline std::string cnfText(const std::vector<std::string> &lines)
{
    std::string t = "CNF_version = 3\r\n";
    for (const auto &l : lines)
        t += l + "\r\n";
    return t;
}

struct Run {
    int exitCode = -1;
    std::string out;
    std::vector<std::string> handovers;
};

class Console {
public:
    explicit Console(const std::string &name)
    {
        dir = fs::temp_directory_path() / ("vel_road_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "mc0");
        fs::create_directories(dir / "rom0");
        writeFile(dir / "rom0" / "ROMVER", "0160EC20040614");
    }
    ~Console() { fs::remove_all(dir); }

    fs::path path(const std::string &rel) const { return dir / rel; }
    void file(const std::string &rel, const std::string &bytes) const { writeFile(dir / rel, bytes); }
    // The launcher's CNF in the folder the default argument starts it from.
    void cnf(const std::vector<std::string> &lines) const { file("mc0/BOOT/VELMORANT.CNF", cnfText(lines)); }
    // The CNF of a launcher started as "host:VELMORANT.ELF" (runFromHost).
    void hostCnf(const std::vector<std::string> &lines) const { file("host/VELMORANT.CNF", cnfText(lines)); }
    Run runFromHost(const std::string &script) const { return run(script, {"host:VELMORANT.ELF"}); }

    Run run(const std::string &script, const std::vector<std::string> &args = {}) const
    {
        writeFile(dir / "run.script", script);
        std::string cmd = std::string("'") + VELMORANT_BIN + "' --console '" + dir.string() +
                          "' --headless --script '" + (dir / "run.script").string() + "'";
        if (!args.empty()) {
            cmd += " --";
            for (const auto &a : args)
                cmd += " '" + a + "'";
        }
        cmd += " > '" + (dir / "run.out").string() + "' 2>&1";
        Run r;
        int st = std::system(cmd.c_str());
        r.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = readFile(dir / "run.out");
        std::istringstream log(readFile(dir / "handover.log"));
        for (std::string line; std::getline(log, line);)
            if (!line.empty())
                r.handovers.push_back(line);
        return r;
    }

    fs::path dir;
};

// The value of a JSON string field of a hand-over record, "" when absent.
inline std::string field(const std::string &record, const std::string &name)
{
    std::string key = "\"" + name + "\":\"";
    size_t at = record.find(key);
    if (at == std::string::npos)
        return "";
    std::string out;
    for (size_t i = at + key.size(); i < record.size() && record[i] != '"'; i++) {
        if (record[i] == '\\' && i + 1 < record.size())
            i++;
        out += record[i];
    }
    return out;
}

// The "args" array of a hand-over record as its strings.
inline std::vector<std::string> args(const std::string &record)
{
    std::vector<std::string> out;
    size_t at = record.find("\"args\":[");
    if (at == std::string::npos)
        return out;
    size_t i = at + 8;
    while (i < record.size() && record[i] != ']') {
        if (record[i] == '"') {
            std::string s;
            for (i++; i < record.size() && record[i] != '"'; i++) {
                if (record[i] == '\\' && i + 1 < record.size())
                    i++;
                s += record[i];
            }
            out.push_back(s);
        }
        i++;
    }
    return out;
}

// Builds an ISO 9660 image of a staging folder with xorriso; the disc type
// goes into the sidecar beside it.
inline bool makeIso(const fs::path &staging, const fs::path &iso, const std::string &type)
{
    fs::create_directories(staging);
    std::string cmd = "xorriso -as mkisofs -quiet -o '" + iso.string() + "' '" + staging.string() +
                      "' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(iso))
        return false;  // xorriso makes no image of an empty folder
    fs::path t = iso;
    t.replace_extension(".type");
    writeFile(t, type + "\n");
    return true;
}

// Writes "+NSR" at bytes 25-28 of sector 14 of an image.
inline void markEsr(const fs::path &iso)
{
    std::fstream f(iso, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(14 * 2048 + 25);
    f.write("+NSR", 4);
}

}  // namespace road
