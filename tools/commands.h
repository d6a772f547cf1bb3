// The tool's subcommands; each returns the process exit status.
#pragma once

#include <string>

namespace tool {

int RunInfo(const std::string& dvPath);
int RunDecode(const std::string& dvPath, const std::string& outPath);
// quantization: 16 or 12.
int RunEncode(const std::string& soundPath, const std::string& dvPath, const std::string& outPath, int quantization);

}  // namespace tool
