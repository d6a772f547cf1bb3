// The tool's info, decode and merge subcommands, thin over the stream layer.
#pragma once

namespace CLI {
class App;
}

namespace tool {

// Each registers its subcommand; the run's exit status goes to `exitCode`:
// 0 every frame clean, 1 output written but some frames were not clean,
// 2 a usage error, 3 an input that cannot be read or is not DV, or an output
// that cannot be written.
void AddInfoCommand(CLI::App& app, int& exitCode);
void AddDecodeCommand(CLI::App& app, int& exitCode);
// Exit 3 also when the captures cannot be merged (different systems, no tape frame in common).
void AddMergeCommand(CLI::App& app, int& exitCode);

}  // namespace tool
