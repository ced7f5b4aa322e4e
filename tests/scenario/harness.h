// Whole runs on a console folder of their own: make the folder, run a
// program headless with a script, read what it left behind.
#pragma once
#include <string>
#include <vector>

namespace scenario {

// One line of handover.log.
struct Handover {
    std::string call;  // "ExecPS2", "LoadExecPS2", "Exit", "PowerOff"
    std::string entry;
    std::string path;
    std::vector<std::string> args;
    bool hasElf = false;
    std::string elf;
    bool hasCode = false;
    long code = 0;
    std::string line;  // the line as written
};
// The records of a handover.log text; a line that does not parse gives a
// record with an empty call.
std::vector<Handover> parseHandovers(const std::string &text);

struct RunResult {
    int exitCode = -1;  // -1: killed (signal or time-out)
    std::string out;
    std::string err;
    std::vector<Handover> handovers;
};

class Console {
public:
    // An empty console; or a copy of tests/fixtures/FIXTURE.
    Console();
    explicit Console(const std::string &fixture);
    ~Console();
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    const std::string &dir() const { return dir_; }
    std::string path(const std::string &rel) const { return dir_ + "/" + rel; }
    // Writes a file in the console folder, making its folders.
    void write(const std::string &rel, const std::string &bytes) const;
    void copyIn(const std::string &hostFile, const std::string &rel) const;
    void mkdir(const std::string &rel) const;
    std::string read(const std::string &rel) const;
    bool exists(const std::string &rel) const;
    // Names in a folder of the console, sorted.
    std::vector<std::string> list(const std::string &rel) const;

    // Runs program (velmorant by default) with --console, --headless and the
    // script; args after "--" when given. Killed after timeoutSec.
    RunResult run(const std::string &script, const std::vector<std::string> &args = {}, bool giveArgs = false,
                  const std::string &program = VELMORANT_BIN, int timeoutSec = 60) const;
    // Runs argv (argv[0] the program) as it stands, with env entries
    // ("NAME=value") added and no display; the records of this console.
    RunResult runCommand(std::vector<std::string> argv, const std::vector<std::string> &env = {},
                         int timeoutSec = 60) const;
    // Where script shots go.
    std::string shotsDir() const { return root_ + "/shots"; }
    std::string shot(const std::string &name) const { return shotsDir() + "/" + name; }

private:
    std::string root_;
    std::string dir_;
};

std::string readHostFile(const std::string &path);

}  // namespace scenario
