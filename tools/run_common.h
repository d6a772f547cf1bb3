// What info and decode share: the stream options, progress on a terminal, the
// summary and the exit status.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "stream/pipelines/decode_pipeline.h"

namespace tool {

struct CommonOptions {
    tessivox::stream::DecodeOptions run;
    std::string errors = "hold";
    bool quiet = false;
};

// Refuses an empty output name (a usage error).
CLI::Validator NamesAFile();
// The options of both commands: --report, --html, -j, --pair, --fill-gaps,
// --no-clobber, --quiet, and --errors for the one that writes audio; the help
// ends with the exit codes.
void AddCommonOptions(CLI::App& cmd, CommonOptions& o, bool writesAudio);
// The command line and version the reports name as their tool's.
void SetProvenance(int argc, char** argv, const char* version);
// The exit codes and an example, for the end of --help.
extern const char* const ExitCodesHelp;
// Runs the pipeline, prints progress and the summary on stderr, and returns
// the exit status.
int RunStream(CommonOptions& o, bool writesAudio);

}  // namespace tool
