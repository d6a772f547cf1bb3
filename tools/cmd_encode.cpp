// tessivox encode: the options, the run's messages and its exit status.
#include "cmd_encode.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "run_common.h"
#include "stream/input/stream_error.h"
#include "stream/pipelines/encode_pipeline.h"

namespace tool {
namespace {

namespace ts = tessivox::stream;

void PrintEncoded(const ts::EncodeOptions& o, const ts::EncodeResult& r) {
    std::fprintf(stderr, "encoded %lld sample frames into %lld frames (%s, %d Hz) of %s\n",
                 static_cast<long long>(r.taken), static_cast<long long>(r.frames), r.plan.c_str(), r.rate,
                 o.out.c_str());
    if (r.padded > 0) {
        std::fprintf(stderr, "%s ran out: padded %lld sample frames of silence; %lld frames carry silence\n",
                     o.sound.c_str(), static_cast<long long>(r.padded), static_cast<long long>(r.paddedFrames));
    }
    if (r.soundLeft > 0) {
        std::fprintf(stderr, "the video ran out: cut the last %lld sample frames of %s\n",
                     static_cast<long long>(r.soundLeft), o.sound.c_str());
    }
    if (r.junk > 0 || r.truncated > 0) {
        std::fprintf(stderr, "copied unchanged: %lld bytes of junk, %lld truncated frames\n",
                     static_cast<long long>(r.junk), static_cast<long long>(r.truncated));
    }
}

int Encode(const ts::EncodeOptions& o) {
    try {
        PrintEncoded(o, ts::RunEncode(o));
        return 0;
    } catch (const ts::EncodeUsageError& e) {
        std::fprintf(stderr, "tessivox encode: %s\n", e.what());
        return 2;
    } catch (const ts::StreamError& e) {
        std::fprintf(stderr, "tessivox: %s\n", e.what());
        return 3;
    }
}

}  // namespace

void AddEncodeCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<ts::EncodeOptions>();
    CLI::App* cmd = app.add_subcommand("encode", "Write a sound file's audio into the frames of a DV stream");
    cmd->add_option("IN", options->sound, "Sound file (WAV, FLAC, AIFF), 16-bit PCM")->required();
    cmd->add_option("FILE.dv", options->dv, "DV stream whose frames take the audio (- for standard input)")->required();
    cmd->add_option("OUT.dv", options->out, "The DV stream written (- for standard output)")
        ->required()
        ->check(NamesAFile());
    cmd->add_option("--quantization", options->quantization, "16 (48, 44.1, 32 kHz) or 12 (32 kHz, up to 4 channels)")
        ->check(CLI::IsMember({16, 12}));
    cmd->add_option("--pair", options->pair, "12-bit: write one pair only; 2 = channels 3/4 (an audio dub)")
        ->check(CLI::IsMember({1, 2}));
    cmd->add_flag("--keep-second-block", options->keepSecondBlock,
                  "Leave the second channel block as it was when the audio fills the first only");
    cmd->callback([options, &exitCode] { exitCode = Encode(*options); });
}

}  // namespace tool
