// tessivox info: every frame of a DV stream accounted for, without writing audio.
#include <CLI/CLI.hpp>

#include "commands.h"
#include "run_common.h"

namespace tool {

void AddInfoCommand(CLI::App& app, int& exitCode) {
    auto o = std::make_shared<CommonOptions>();
    CLI::App* cmd = app.add_subcommand("info", "Report the frames, segments and errors of a DV stream");
    cmd->add_option("input", o->run.input, "DV stream: .dv/.dif, AVI, MOV, MKV, or - for standard input")->required();
    cmd->add_flag("--json", o->run.jsonToStdout, "Print the JSON report on standard output");
    AddCommonOptions(*cmd, *o, false);
    cmd->callback([o, &exitCode] { exitCode = RunStream(*o, false); });
}

}  // namespace tool
