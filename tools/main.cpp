// tessivox: the audio of DV streams, for tape archives.
#include <CLI/CLI.hpp>

#include "cmd_encode.h"
#include "commands.h"
#include "run_common.h"

#ifndef TESSIVOX_VERSION
#define TESSIVOX_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    CLI::App app{"tessivox: find, check and convert the audio of 25 Mbit/s DV streams"};
    app.set_version_flag("--version", "tessivox " TESSIVOX_VERSION);
    app.require_subcommand(1);
    app.footer(tool::ExitCodesHelp);
    tool::SetProvenance(argc, argv, TESSIVOX_VERSION);
    int exitCode = 0;
    tool::AddInfoCommand(app, exitCode);
    tool::AddDecodeCommand(app, exitCode);
    tool::AddEncodeCommand(app, exitCode);
    tool::AddMergeCommand(app, exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    return exitCode;
}
