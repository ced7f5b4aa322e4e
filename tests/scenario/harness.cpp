/*
 * Runs a program in a child process against a throwaway folder under /tmp and gathers what it
 * leaves behind. The Console constructor makes the folder, the file helpers fill it, and run()
 * writes the script beside it and builds the command line. runCommand() then forks, drains both
 * output pipes until they close or the deadline passes, reaps the child, and hands the console's
 * handover.log to parseHandovers(). The file helpers resolve their names against the console
 * folder, and the destructor removes the whole tree.
 */
#include "harness.h"
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace scenario {
namespace {

// A JSON reader for the records' one level of strings, numbers and arrays
// of strings.
struct Json {
    // Held by reference, so the parsed line must outlive the reader.
    const std::string &s;
    size_t at = 0;
    // Turns false on a malformed string and is not set back, so callers test it after str() before
    // relying on the result.
    bool ok = true;
    void blank()
    {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) at++;
    }
    // Consumes the character only on a match; blanks before it are skipped either way, so a failed
    // try can be followed by a try for another character.
    bool eat(char c)
    {
        blank();
        if (at < s.size() && s[at] == c) {
            at++;
            return true;
        }
        return false;
    }
    std::string str()
    {
        std::string out;
        if (!eat('"')) {
            ok = false;
            return out;
        }
        while (at < s.size() && s[at] != '"') {
            char c = s[at++];
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop, and the missing closing quote
            // below then marks the string bad.
            if (at >= s.size()) break;
            char e = s[at++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (at + 4 > s.size()) {
                    ok = false;
                    return out;
                }
                unsigned v = (unsigned)std::stoul(s.substr(at, 4), nullptr, 16);
                at += 4;
                if (v > 0xFF) ok = false;  // the records escape single bytes only
                out += (char)v;
                break;
            }
            // Covers the escapes that stand for themselves, such as the quote and the backslash.
            default: out += e;
            }
        }
        if (!eat('"')) ok = false;
        return out;
    }
};

}  // namespace

// Each non-empty line gives one record, good or bad, so the count and order of records follow the
// log. Commas are taken when present but not demanded.
std::vector<Handover> parseHandovers(const std::string &text)
{
    std::vector<Handover> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        Handover h;
        h.line = line;
        Json j{line};
        bool good = j.eat('{');
        while (good && !j.eat('}')) {
            std::string key = j.str();
            if (!j.ok || !j.eat(':')) {
                good = false;
                break;
            }
            if (key == "args") {
                if (!j.eat('[')) {
                    good = false;
                    break;
                }
                while (!j.eat(']')) {
                    h.args.push_back(j.str());
                    // Leaves only the inner loop; ok stays false, and the check at the end of the
                    // outer loop then ends the line.
                    if (!j.ok) break;
                    j.eat(',');
                }
            } else if (key == "code") {
                j.blank();
                // The number is scanned by hand because str() accepts only quoted values. For -1
                // the scan covers two characters and code becomes -1; with no digits hasCode stays
                // false.
                size_t end = j.at;
                while (end < line.size() && (line[end] == '-' || isdigit((unsigned char)line[end]))) end++;
                h.hasCode = end > j.at;
                if (h.hasCode) h.code = std::stol(line.substr(j.at, end - j.at));
                j.at = end;
            } else {
                // A key that is not known still has its value read, which moves the position past
                // it; that value must be a string.
                std::string v = j.str();
                if (key == "call") h.call = v;
                else if (key == "entry") h.entry = v;
                else if (key == "path") h.path = v;
                else if (key == "elf") {
                    // Tells an elf field that is present but empty from one that is absent.
                    h.hasElf = true;
                    h.elf = v;
                }
            }
            good = j.ok;
            j.eat(',');
        }
        if (!good) h.call.clear();
        out.push_back(h);
    }
    return out;
}

std::string readHostFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

Console::Console()
{
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char t[] = "/tmp/velscenXXXXXX";
    root_ = mkdtemp(t);
    // The console is a subfolder, which keeps the script and the shots out of the tree the program
    // is given.
    dir_ = root_ + "/console";
    fs::create_directories(dir_);
}

// Delegating makes the folder first; it also means the destructor still cleans up if the copy
// throws.
Console::Console(const std::string &fixture) : Console()
{
    fs::copy(fs::path(VEL_FIXTURES) / fixture, dir_, fs::copy_options::recursive);
}

Console::~Console()
{
    // The error code overload keeps a failed removal from throwing out of the destructor. Setting
    // VEL_KEEP_CONSOLE to any value leaves the tree for inspection.
    std::error_code ec;
    if (!std::getenv("VEL_KEEP_CONSOLE")) fs::remove_all(root_, ec);
}

void Console::write(const std::string &rel, const std::string &bytes) const
{
    fs::path p = path(rel);
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

void Console::copyIn(const std::string &hostFile, const std::string &rel) const
{
    fs::path p = path(rel);
    fs::create_directories(p.parent_path());
    fs::copy_file(hostFile, p, fs::copy_options::overwrite_existing);
}

void Console::mkdir(const std::string &rel) const { fs::create_directories(path(rel)); }

std::string Console::read(const std::string &rel) const { return readHostFile(path(rel)); }

bool Console::exists(const std::string &rel) const { return fs::exists(path(rel)); }

std::vector<std::string> Console::list(const std::string &rel) const
{
    std::vector<std::string> names;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (auto &e : fs::directory_iterator(path(rel), ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

RunResult Console::run(const std::string &script, const std::vector<std::string> &args, bool giveArgs,
                       const std::string &program, int timeoutSec) const
{
    const std::string scriptPath = root_ + "/script.txt";
    {
        // The inner scope closes the stream, so the script is fully on disk before the child
        // starts.
        std::ofstream f(scriptPath, std::ios::binary);
        f << script;
    }
    fs::create_directories(shotsDir());
    std::vector<std::string> argv = {program, "--console", dir_, "--headless", "--script", scriptPath,
                                     "--shots", shotsDir()};
    // giveArgs with an empty list still passes the bare "--", which lets a test tell an empty
    // argument list from none at all.
    if (giveArgs || !args.empty()) {
        argv.push_back("--");
        argv.insert(argv.end(), args.begin(), args.end());
    }
    return runCommand(argv, {}, timeoutSec);
}

RunResult Console::runCommand(std::vector<std::string> argv, const std::vector<std::string> &env,
                              int timeoutSec) const
{
    RunResult r;
    const std::string program = argv[0];
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        std::vector<char *> av;
        for (auto &a : argv) av.push_back(a.data());
        av.push_back(nullptr);
        // Removed before env is applied, so a caller can still set any of the three on purpose.
        unsetenv("VELMORANT_CONSOLE");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        execv(program.c_str(), av.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process.
        _exit(127);
    }
    // The parent must drop its write ends, or the reads below would never see end-of-file.
    close(outPipe[1]);
    close(errPipe[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        // Recomputed on each pass, so a program that keeps printing cannot push the deadline back.
        int ms = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                     .count();
        if (ms <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, ms) < 0) break;
        for (int i = 0; i < 2; i++) {
            // A pipe closed with nothing left to read may report only POLLHUP, so that must lead
            // to the read that finds end-of-file. A descriptor set to -1 is ignored by poll.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open--;
            } else {
                (i == 0 ? r.out : r.err).append(buf, (size_t)n);
            }
        }
    }
    for (auto &p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    // Needed after a kill as well, to reap the child.
    waitpid(pid, &status, 0);
    r.exitCode = (!killed && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    r.handovers = parseHandovers(read("handover.log"));
    return r;
}

}  // namespace scenario
