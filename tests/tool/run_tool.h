// Runs the built tessivox tool (TESSIVOX_TOOL) with a shell command line and
// collects its exit code and everything it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace tooltest {

struct Output {
    int status;
    std::string text;
};

inline Output RunTool(const std::string& args) {
    const std::string command = std::string(TESSIVOX_TOOL) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

}  // namespace tooltest
