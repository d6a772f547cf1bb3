// tessivox decode: the audio of every frame, one file per segment.
#include <CLI/CLI.hpp>

#include "commands.h"
#include "run_common.h"

namespace tool {

void AddDecodeCommand(CLI::App& app, int& exitCode) {
    auto o = std::make_shared<CommonOptions>();
    CLI::App* cmd = app.add_subcommand(
        "decode",
        "Write the audio of a DV stream to OUT (.wav, .flac, .aiff, .w64; - for WAV on standard output); "
        "several segments go to OUT-001.EXT, OUT-002.EXT, ...");
    cmd->add_option("input", o->run.input, "DV stream: .dv/.dif, AVI, MOV, MKV, or - for standard input")->required();
    cmd->add_option("output", o->run.output, "Output sound file")->required()->check(NamesAFile());
    cmd->add_flag("--de-emphasis", o->run.deemphasis, "Apply 50/15 us de-emphasis where the packs say EF 0");
    cmd->add_option("--resample", o->run.resample, "Write one file at RATE Hz (libsoxr)")
        ->check(CLI::Range(8000, 192000));
    AddCommonOptions(*cmd, *o, true);
    cmd->callback([o, &exitCode] { exitCode = RunStream(*o, true); });
}

}  // namespace tool
