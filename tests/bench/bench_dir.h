// A fresh console folder for one benchmark run, "" when none could be made.
#pragma once
#include <cstdlib>
#include <string>

inline std::string makeBenchDir()
{
    char tmpl[] = "/tmp/vel-bench-XXXXXX";
    return mkdtemp(tmpl) ? std::string(tmpl) : std::string();
}
