// The tool's subcommands; each returns the process exit status.
#pragma once

#include <string>

namespace tool {

int RunInfo(const std::string& dvPath);
int RunDecode(const std::string& dvPath, const std::string& outPath);

}  // namespace tool
