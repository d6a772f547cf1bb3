// tessivox info: every frame of a DV stream accounted for, without writing audio.
#include <CLI/CLI.hpp>

#include "commands.h"
#include "run_common.h"

namespace tool {

void AddInfoCommand(CLI::App& app, int& exitCode) {
    const StreamCommand info{
        "info",
        "Report the frames, segments and errors of a DV stream. With --out-dir DIR, each input NAME.EXT (or each DV "
        "file of a folder) gives DIR/NAME.json, and DIR/collection.csv lists them.",
        "inputs",
        "IN: a DV stream (.dv/.dif, AVI, MOV, MKV, or - for standard input); with --out-dir, any number of DV files "
        "and folders",
        false};
    AddStreamCommand(app, exitCode, info, [](CLI::App& cmd, CommonOptions& o) {
        cmd.add_flag("--json", o.run.jsonToStdout, "Print the JSON report on standard output");
    });
}

}  // namespace tool
