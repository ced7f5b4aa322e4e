// The script of a run through the menus: each step pressed 150 ms after the
// last, once the main menu is up; "wait N", "shot F", "hold B N" and "power"
// steps go in as they are. The tail follows the last step.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace scenario {

inline std::string pressScript(const std::vector<std::string> &steps, const std::string &tail = "wait 300\n")
{
    std::ostringstream script;
    script << "wait 1500\n";
    for (const std::string &s : steps) {
        if (s.rfind("wait ", 0) == 0 || s.rfind("shot ", 0) == 0 || s.rfind("hold ", 0) == 0 || s == "power")
            script << s << "\n";
        else
            script << "press " << s << "\nwait 150\n";
    }
    script << tail;
    return script.str();
}

}  // namespace scenario
