// tessivox decode: the audio of every frame, one file per segment.
#include <CLI/CLI.hpp>

#include "commands.h"
#include "run_common.h"

namespace tool {

void AddDecodeCommand(CLI::App& app, int& exitCode) {
    const StreamCommand decode{
        "decode",
        "Write the audio of a DV stream to OUT (.wav, .flac, .aiff, .w64; - for WAV on standard output); "
        "several segments go to OUT-001.EXT, OUT-002.EXT, ... With --out-dir DIR, each input NAME.EXT (or each DV "
        "file of a folder) gives DIR/NAME.wav and DIR/NAME.json, and DIR/collection.csv lists them.",
        "files",
        "IN OUT: a DV stream (.dv/.dif, AVI, MOV, MKV, or - for standard input) and the sound file to write; with "
        "--out-dir, any number of DV files and folders",
        true};
    AddStreamCommand(app, exitCode, decode, [](CLI::App& cmd, CommonOptions& o) {
        cmd.add_flag("--de-emphasis", o.run.deemphasis, "Apply 50/15 us de-emphasis where the packs say EF 0");
        cmd.add_option("--resample", o.run.resample, "Write one file at RATE Hz (libsoxr)")
            ->check(CLI::Range(8000, 192000));
    });
}

}  // namespace tool
