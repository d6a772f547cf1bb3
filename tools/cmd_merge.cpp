// tessivox merge: several captures of one tape into one audio, sample by sample.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "commands.h"
#include "run_common.h"
#include "stream/input/stream_error.h"
#include "stream/pipelines/merge_pipeline.h"

namespace tool {
namespace ts = tessivox::stream;

namespace {

struct MergeCli {
    std::vector<std::string> files;  // the inputs, then the output
    ts::MergeOptions run;
    std::string errors = "hold";
    bool quiet = false;
};

constexpr size_t MaxRecaptureLines = 20;

std::string Timecodes(const ts::RecaptureRange& g) {
    if (g.firstTimecode.empty()) return "no timecode";
    return g.firstFrame == g.lastFrame ? g.firstTimecode : g.firstTimecode + "-" + g.lastTimecode;
}

// What the merge did, in a few lines: each capture's damage before and its share, what remains,
// and the ranges to capture again.
void PrintSummary(const ts::MergeResult& r) {
    const ts::RunFacts& f = r.facts;
    const ts::MergeSummary& m = *f.merge;
    std::fprintf(stderr, "merged %zu captures into %lld tape frames in %zu segment(s)\n", m.inputs.size(),
                 static_cast<long long>(f.frames), r.segments.size());
    for (const auto& s : r.segments) {
        std::fprintf(stderr, "  segment %d: tape frames %lld-%lld, %s %d Hz %d-bit, %d channel(s)%s%s\n", s.index,
                     static_cast<long long>(s.firstFrame), static_cast<long long>(s.lastFrame),
                     ts::SystemName(s.system).c_str(), s.sampleRate, s.quantization, s.channels,
                     s.file.empty() ? "" : " -> ", s.file.c_str());
    }
    if (f.resampledTo > 0) std::fprintf(stderr, "  resampled to %d Hz -> %s\n", f.resampledTo, f.resampledFile.c_str());
    for (size_t i = 0; i < m.inputs.size(); ++i) {
        std::fprintf(stderr,
                     "  %s: %lld tape frames held, %lld invalid samples in them before the merge, %lld taken from it\n",
                     m.inputs[i].c_str(), static_cast<long long>(m.copiesIn[i]),
                     static_cast<long long>(m.invalidByInput[i]), static_cast<long long>(m.framesFrom[i]));
    }
    std::fprintf(stderr, "  after the merge: %lld invalid samples (errors: %s), %lld disagreements\n",
                 static_cast<long long>(f.invalidSamples), f.errors.c_str(), static_cast<long long>(m.disagreements));
    if (m.recapture.empty()) {
        std::fprintf(stderr, "  to capture again: nothing\n");
        return;
    }
    std::fprintf(stderr, "  to capture again (every copy damaged): %zu range(s)\n", m.recapture.size());
    const size_t shown = std::min(m.recapture.size(), MaxRecaptureLines);
    for (size_t i = 0; i < shown; ++i) {
        const ts::RecaptureRange& g = m.recapture[i];
        std::fprintf(stderr, "    %s (tape frames %lld-%lld, %lld invalid samples)\n", Timecodes(g).c_str(),
                     static_cast<long long>(g.firstFrame), static_cast<long long>(g.lastFrame),
                     static_cast<long long>(g.invalidSamples));
    }
    if (m.recapture.size() > shown) {
        std::fprintf(stderr, "    ... and %zu more (see --report)\n", m.recapture.size() - shown);
    }
}

}  // namespace

void AddMergeCommand(CLI::App& app, int& exitCode) {
    auto o = std::make_shared<MergeCli>();
    CLI::App* cmd = app.add_subcommand(
        "merge", "Merge several captures of one tape (IN1 IN2 [IN...]) sample by sample into the sound file OUT");
    cmd->add_option("files", o->files, "The captures (one may be - for standard input), then the output sound file")
        ->required()
        ->expected(3, -1)
        ->check(NamesAFile());
    cmd->add_option("--report", o->run.report, "Write the tape-frame report to FILE.json or FILE.csv")
        ->check(NamesAFile())
        ->check(EndsIn({".json", ".csv"}, "the report"));
    cmd->add_option("--html", o->run.html,
                    "Write the visual report, one self-contained page with a lane per capture, to FILE.html")
        ->check(NamesAFile())
        ->check(EndsIn({".html"}, "the page"));
    cmd->add_option("--input-hash", o->run.inputHash,
                    "Give each capture's digest in the report, computed as it is read")
        ->check(CLI::IsMember({"sha256", "md5"}));
    cmd->add_option("--manifest", o->run.manifest,
                    "Write a sha256sum list of every file the run writes to FILE (check it with sha256sum -c)")
        ->check(NamesAFile());
    cmd->add_option("--dv", o->run.dv, "Write the merged raw DV stream to OUT.dv")->check(NamesAFile());
    cmd->add_option("-j,--jobs", o->run.threads, "Threads (output identical to -j 1)")->check(CLI::Range(1, 64));
    cmd->add_option("--errors", o->errors, "What invalid samples become: hold (default), zero, keep, interpolate")
        ->check(CLI::IsMember({"hold", "zero", "keep", "interpolate"}));
    cmd->add_option("--pair", o->run.pair, "Only channel block 1 or 2 (the pair of 12-bit four-channel audio)")
        ->check(CLI::IsMember({1, 2}));
    cmd->add_option("--resample", o->run.resample, "Write one file at RATE Hz (libsoxr)")
        ->check(CLI::Range(8000, 192000));
    cmd->add_flag("--no-clobber", o->run.noClobber, "Refuse to replace an output that exists");
    cmd->add_flag("-q,--quiet", o->quiet, "No summary on stderr");
    cmd->footer(
        "Exit status: 0 every tape frame's audio whole after the merge; 1 the output was written but invalid samples\n"
        "remain; 2 a usage error; 3 the captures cannot be merged (different systems, no tape frame in common) or\n"
        "cannot be read, or an output cannot be written: nothing is written.\n"
        "Example: tessivox merge pass1.dv pass2.dv tape.wav --report tape.json --html tape.html --dv tape.dv");
    cmd->callback([o, &exitCode] {
        o->run.inputs.assign(o->files.begin(), o->files.end() - 1);
        o->run.output = o->files.back();
        o->run.command = ToolCommand();
        o->run.toolVersion = ToolVersion();
        ts::ParseErrorMode(o->errors, &o->run.errors);
        try {
            const ts::MergeResult r = ts::RunMerge(o->run);
            if (!o->quiet) PrintSummary(r);
            exitCode = r.Clean() ? 0 : 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tessivox: %s\n", e.what());
            exitCode = 3;
        }
    });
}

}  // namespace tool
