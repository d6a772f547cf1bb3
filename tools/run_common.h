// What info and decode share: the stream options, progress on a terminal, the
// summary and the exit status.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "stream/pipelines/decode_pipeline.h"

namespace tool {

struct CommonOptions {
    tessivox::stream::DecodeOptions run;
    std::vector<std::string> files;  // IN OUT (decode) or IN (info); with --out-dir, the inputs
    std::string outDir;              // --out-dir: a collection run into that folder
    std::string format;              // --format: the collection's sound files (decode)
    CLI::Option* html = nullptr;     // --html: FILE.html, or alone with --out-dir
    std::string errors = "hold";
    bool quiet = false;
};

// Refuses an empty output name (a usage error).
CLI::Validator NamesAFile();
// Refuses a name that does not end in one of `endings` (a usage error naming `what`),
// unless it names a FIFO or device.
CLI::Validator EndsIn(std::vector<std::string> endings, std::string what);
// How info and decode differ: name, help, the files positional, and whether
// it writes audio.
struct StreamCommand {
    const char* name;
    const char* about;
    const char* files;  // the positional's name
    const char* filesHelp;
    bool writesAudio;
};
// Registers the command, run by RunCommand: the files, then what `own` adds
// (the command's own options), then the options both share: --out-dir,
// --report, --html, -j, --pair, --fill-gaps, --no-clobber, --quiet, and --errors
// and --format for the one that writes audio; the help ends with the exit codes.
void AddStreamCommand(CLI::App& app, int& exitCode, const StreamCommand& c,
                      const std::function<void(CLI::App& cmd, CommonOptions& o)>& own);
// The command line and version the reports name as their tool's.
void SetProvenance(int argc, char** argv, const char* version);
const std::string& ToolCommand();
const std::string& ToolVersion();
// The exit codes and an example, for the end of --help.
extern const char* const ExitCodesHelp;
// Runs the command: one input (RunStream) or, with --out-dir, a collection;
// returns the exit status, 2 for files and options that do not fit together.
int RunCommand(CommonOptions& o, bool writesAudio);
// Runs the pipeline, prints progress and the summary on stderr, and returns
// the exit status.
int RunStream(CommonOptions& o, bool writesAudio);

}  // namespace tool
