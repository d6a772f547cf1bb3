#include "run_common.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

#include "stream/input/stream_error.h"
#include "stream/output/atomic_output.h"
#include "stream/output/audio_file.h"
#include "stream/output/text_output.h"
#include "stream/pipelines/collection.h"
#include "stream/report/event_report.h"

namespace tool {
namespace ts = tessivox::stream;

CLI::Validator NamesAFile() {
    return CLI::Validator(
        [](std::string& name) { return name.empty() ? std::string("an empty name names no file") : std::string(); },
        "NAME", "NamesAFile");
}

namespace {

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

CLI::Validator EndsIn(std::vector<std::string> endings, std::string what) {
    return CLI::Validator(
        [endings, what](std::string& name) {
            // A FIFO or device takes a report or page whatever its name.
            if (name != "-" && ts::IsInPlaceOutput(name)) return std::string();
            for (const std::string& e : endings) {
                if (EndsWith(name, e)) return std::string();
            }
            return what + " " + name + " must end in " + endings.front() +
                   (endings.size() > 1 ? " or " + endings.back() : std::string());
        },
        "FILE" + endings.front());
}

namespace {

constexpr size_t MaxEventLines = 20;

struct ToolProvenance {
    std::string command, version;
};
ToolProvenance& Provenance() {
    static ToolProvenance p;
    return p;
}

}  // namespace

void SetProvenance(int argc, char** argv, const char* version) {
    std::string command = "tessivox";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool plain = !arg.empty() && arg.find_first_of(" \t\n'\"\\$`*?;&|<>()") == std::string::npos;
        command += " " + (plain ? arg : "'" + arg + "'");
    }
    Provenance() = {command, version};
}

const std::string& ToolCommand() { return Provenance().command; }
const std::string& ToolVersion() { return Provenance().version; }

namespace {

void AddCommonOptions(CLI::App& cmd, CommonOptions& o, bool writesAudio) {
    cmd.add_option("--report", o.run.report, "Write the frame-by-frame report to FILE.json or FILE.csv")
        ->check(NamesAFile())
        ->check(EndsIn({".json", ".csv"}, "the report"));
    o.html = cmd.add_option("--html", o.run.html,
                            "Write the visual report, one self-contained page, to FILE.html (with --out-dir: "
                            "--html alone, DIR/NAME.html for each input)")
                 ->expected(0, 1)
                 ->check(NamesAFile())
                 ->check(EndsIn({".html"}, "the page"));
    cmd.add_option("--out-dir", o.outDir,
                   "Run over several inputs (DV files, and folders for their .dv, .dif, .avi, .mov, .mkv files), "
                   "one after another, writing into DIR")
        ->check(NamesAFile());
    cmd.add_option("-j,--jobs", o.run.threads, "Decode frames on N threads (output identical to -j 1)")
        ->check(CLI::Range(1, 64));
    if (writesAudio) {
        cmd.add_option("--format", o.format, "With --out-dir: the sound files' type, wav (default), flac, aiff or w64")
            ->check(CLI::IsMember({"wav", "flac", "aiff", "w64"}));
        cmd.add_option("--errors", o.errors, "What invalid samples become: hold (default), zero, keep, interpolate")
            ->check(CLI::IsMember({"hold", "zero", "keep", "interpolate"}));
    }
    cmd.add_option("--pair", o.run.pair, "Only channel block 1 or 2 (the pair of 12-bit four-channel audio)")
        ->check(CLI::IsMember({1, 2}));
    cmd.add_flag("--fill-gaps", o.run.fillGaps,
                 "Give each frame a timecode gap says is missing the silence of its nominal length");
    cmd.add_flag("--no-clobber", o.run.noClobber, "Refuse to replace an output that exists");
    cmd.add_flag("--filled-as-errors", o.run.filledAsErrors,
                 "Take audio DIF blocks filled with one repeated value as invalid samples (decks that conceal so)");
    cmd.add_option("--input-hash", o.run.inputHash, "Give the input's digest in the report, computed as it is read")
        ->check(CLI::IsMember({"sha256", "md5"}));
    cmd.add_option("--manifest", o.run.manifest,
                   "Write a sha256sum list of every file the run writes to FILE (check it with sha256sum -c)")
        ->check(NamesAFile());
    cmd.add_flag("-q,--quiet", o.quiet, "No progress and no summary on stderr");
    cmd.footer(ExitCodesHelp);
}

}  // namespace

void AddStreamCommand(CLI::App& app, int& exitCode, const StreamCommand& c,
                      const std::function<void(CLI::App& cmd, CommonOptions& o)>& own) {
    auto o = std::make_shared<CommonOptions>();
    CLI::App* cmd = app.add_subcommand(c.name, c.about);
    cmd->add_option(c.files, o->files, c.filesHelp)->required();
    own(*cmd, *o);
    AddCommonOptions(*cmd, *o, c.writesAudio);
    cmd->callback([o, &exitCode, writesAudio = c.writesAudio] { exitCode = RunCommand(*o, writesAudio); });
}

namespace {

class Progress {
public:
    explicit Progress(bool on) : on_(on), start_(Clock::now()), last_(start_) {}
    void operator()(int64_t frames, int64_t bytes, int64_t total) {
        if (!on_) return;
        const auto now = Clock::now();
        if (now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double speed = seconds > 0 ? bytes / seconds : 0;
        std::fprintf(stderr, "\r%lld frames, %.1f MB, %.1f MB/s", static_cast<long long>(frames), bytes / 1e6,
                     speed / 1e6);
        if (total > 0 && speed > 0) std::fprintf(stderr, ", %.0f s left", (total - bytes) / speed);
        std::fprintf(stderr, "   ");
        shown_ = true;
    }
    void Done() {
        if (shown_) std::fprintf(stderr, "\r\033[K");
    }

private:
    using Clock = std::chrono::steady_clock;
    bool on_;
    Clock::time_point start_, last_;
    bool shown_ = false;
};

// Like fprintf, into `out`.
__attribute__((format(printf, 2, 3))) void Append(std::string& out, const char* format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) out.append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

std::string Summary(const ts::DecodeResult& r) {
    std::string out;
    const auto& f = r.facts;
    Append(out, "%s (%s): %lld frames in %zu segment(s)\n", f.input.c_str(), f.inputKind.c_str(),
                 static_cast<long long>(f.frames), r.segments.size());
    for (const auto& s : r.segments) {
        Append(out,
                     "  segment %d: frames %lld-%lld, %s %d Hz %d-bit, %d channel(s), %lld sample frames "
                     "(expected %lld, drift %+lld)%s%s\n",
                     s.index, static_cast<long long>(s.firstFrame), static_cast<long long>(s.lastFrame),
                     ts::SystemName(s.system).c_str(), s.sampleRate, s.quantization, s.channels,
                     static_cast<long long>(s.sampleFrames), static_cast<long long>(s.expectedSampleFrames),
                     static_cast<long long>(s.sampleFrames - s.expectedSampleFrames), s.file.empty() ? "" : " -> ",
                     s.file.c_str());
        if (!s.channelNote.empty()) Append(out, "    %d channels: %s\n", s.channels, s.channelNote.c_str());
        if (s.timecodeFrames >= 0 && s.timecodeFrames != s.frames) {
            Append(out, "    its timecode spans %lld frames, %lld more than it has\n",
                   static_cast<long long>(s.timecodeFrames), static_cast<long long>(s.timecodeFrames - s.frames));
        }
    }
    Append(out, "  frames:");
    const int junk = static_cast<int>(ts::FrameStatus::Junk), filled = static_cast<int>(ts::FrameStatus::Filled);
    for (int i = 0; i < ts::StatusCount; ++i) {
        if (i == filled && f.byStatus[i] == 0) continue;
        Append(out, "%s %lld %s", i ? "," : "", static_cast<long long>(f.byStatus[i]),
               i == junk ? "junk runs" : ts::StatusName(static_cast<ts::FrameStatus>(i)));
    }
    Append(out, "\n  invalid samples: %lld (errors: %s)\n", static_cast<long long>(f.invalidSamples),
                 f.errors.c_str());
    if (f.missingBlocks > 0) {
        Append(out, "  missing DIF blocks: %lld (%lld audio)\n", static_cast<long long>(f.missingBlocks),
               static_cast<long long>(f.missingAudioBlocks));
    }
    if (!f.events.empty()) {
        Append(out, "  events: %lld timecode gap(s), %lld timecode back(s), %lld recording start(s)\n",
               static_cast<long long>(f.EventCount(ts::EventKind::TimecodeGap)),
               static_cast<long long>(f.EventCount(ts::EventKind::TimecodeBack)),
               static_cast<long long>(f.EventCount(ts::EventKind::RecordingStart)));
        const int64_t sound = f.EventCount(ts::EventKind::Silence) + f.EventCount(ts::EventKind::Clipping) +
                              f.EventCount(ts::EventKind::DeadChannel) + f.EventCount(ts::EventKind::Polarity);
        if (sound > 0) {
            Append(out, "  sound: %lld silence(s), %lld clipping, %lld dead channel(s), %lld polarity\n",
                   static_cast<long long>(f.EventCount(ts::EventKind::Silence)),
                   static_cast<long long>(f.EventCount(ts::EventKind::Clipping)),
                   static_cast<long long>(f.EventCount(ts::EventKind::DeadChannel)),
                   static_cast<long long>(f.EventCount(ts::EventKind::Polarity)));
        }
        const size_t shown = std::min<size_t>(f.events.size(), MaxEventLines);
        for (size_t i = 0; i < shown; ++i) Append(out, "    %s\n", ts::EventText(f.events[i]).c_str());
        if (f.events.size() > shown) Append(out, "    ... and %zu more (see --report)\n", f.events.size() - shown);
    }
    if (f.resampledTo > 0) Append(out, "  resampled to %d Hz -> %s\n", f.resampledTo, f.resampledFile.c_str());
    if (f.notCleanCount > 0) {
        Append(out, "  to check:\n");
        for (const auto& line : f.notClean) Append(out, "    %s\n", line.c_str());
        const auto more = f.notCleanCount - static_cast<int64_t>(f.notClean.size());
        if (more > 0) Append(out, "    ... and %lld more (see --report)\n", static_cast<long long>(more));
    }
    return out;
}

}  // namespace

const char* const ExitCodesHelp =
    "Exit status: 0 every frame clean; 1 the output was written but some frames were not clean (or had invalid\n"
    "samples, junk was skipped, or the timecode skipped frames); 2 a usage error; 3 the input is unreadable\n"
    "or not DV, no frame carries audio, or an output cannot be written.\n"
    "With --out-dir, the status is the worst input's: a failed input is reported and the others still run.\n"
    "Example: tessivox decode tape.dv tape.wav --report tape.json; tessivox decode tapes/ --out-dir archive/ --html";

int RunStream(CommonOptions& o, bool writesAudio) {
    ts::ParseErrorMode(o.errors, &o.run.errors);
    o.run.command = Provenance().command;
    o.run.toolVersion = Provenance().version;
    // An unknown sound file type is a usage error; an output that is the input is refused as such (exit 3).
    const std::string& out = o.run.output;
    if (writesAudio && out != "-" && !ts::KnownSoundFile(out) && !ts::SameFile(out, o.run.input)) {
        std::fprintf(stderr,
                     "tessivox decode: %s: unknown sound file type; use .wav, .flac, .aiff, .aif or .w64 (or - for "
                     "WAV on standard output)\n",
                     out.c_str());
        return 2;
    }
    Progress progress(!o.quiet && !o.run.jsonToStdout && isatty(2));
    try {
        // The summary on standard output is one of the run's outputs: if it
        // cannot be written, the report is not committed either.
        const ts::DecodeResult r = ts::RunDecode(
            o.run, [&](int64_t f, int64_t b, int64_t t) { progress(f, b, t); },
            [&](const ts::DecodeResult& result) {
                if (writesAudio || o.run.jsonToStdout) return;
                progress.Done();
                ts::TextOutput out("-", {});
                out.Stream() << Summary(result);
                out.Commit();
            });
        progress.Done();
        if (const ts::RunFacts& f = r.facts; f.sizeChanged) {
            std::fprintf(stderr,
                         "tessivox: %s changed size while it was read: %lld bytes at the open, %lld at the end, "
                         "%lld read; what it holds from byte %lld on is not what was there at the open\n",
                         o.run.input.c_str(), static_cast<long long>(f.sizeAtOpen),
                         static_cast<long long>(f.sizeAtEnd), static_cast<long long>(f.bytesReadOfInput),
                         static_cast<long long>(f.ChangedAt()));
        }
        if ((writesAudio || o.run.jsonToStdout) && !o.quiet) {
            std::fputs(Summary(r).c_str(), stderr);
        }
        if (writesAudio && r.segments.empty()) {
            std::fprintf(stderr, "tessivox: no frame of %s carries AAUX source packs; no audio written\n",
                         o.run.input.c_str());
            return 3;
        }
        return r.Clean() ? 0 : 1;
    } catch (const ts::StreamError& e) {
        progress.Done();
        std::fprintf(stderr, "tessivox: %s\n", e.what());
        return 3;
    } catch (const std::exception& e) {
        progress.Done();
        std::fprintf(stderr, "tessivox: %s\n", e.what());
        return 3;
    }
}

namespace {

int UsageError(bool writesAudio, const std::string& message) {
    std::fprintf(stderr, "tessivox %s: %s\n", writesAudio ? "decode" : "info", message.c_str());
    return 2;
}

int ExitStatus(ts::Verdict v) {
    switch (v) {
        case ts::Verdict::Clean:
            return 0;
        case ts::Verdict::Damaged:
            return 1;
        case ts::Verdict::NoAudio:
        case ts::Verdict::Failed:
            break;
    }
    return 3;
}

int RunCollection(CommonOptions& o, bool writesAudio) {
    if (!o.run.report.empty()) {
        return UsageError(writesAudio, "with --out-dir each input's report is DIR/NAME.json; --report names one file");
    }
    if (o.run.jsonToStdout) return UsageError(writesAudio, "--json prints one report; with --out-dir they go to DIR");
    if (!o.run.html.empty()) {
        return UsageError(writesAudio, "with --out-dir, --html takes no name: each input's page is DIR/NAME.html");
    }
    std::vector<ts::CollectionInput> inputs;
    try {
        inputs = ts::NameCollection(ts::ListInputs(o.files), writesAudio);
    } catch (const ts::CollectionNameError& e) {
        return UsageError(writesAudio, e.what());
    }
    ts::CollectionOptions c;
    c.outDir = o.outDir;
    c.audioType = writesAudio ? (o.format.empty() ? "wav" : o.format) : "";
    c.html = o.html->count() > 0;
    ts::ParseErrorMode(o.errors, &o.run.errors);
    c.run = o.run;

    std::unique_ptr<Progress> progress;
    int worst = 0;
    int64_t byVerdict[4] = {};
    ts::CollectionHooks hooks;
    hooks.starting = [&](size_t, size_t, const ts::CollectionInput&) {
        progress = std::make_unique<Progress>(!o.quiet && isatty(2));
    };
    hooks.progress = [&](int64_t f, int64_t b, int64_t t) { (*progress)(f, b, t); };
    hooks.finished = [&](const ts::CollectionEntry& e) {
        progress->Done();
        worst = std::max(worst, ExitStatus(e.verdict));
        ++byVerdict[static_cast<int>(e.verdict)];
        if (e.verdict != ts::Verdict::Failed && !o.quiet) std::fputs(Summary(e.result).c_str(), stderr);
        if (!e.error.empty()) std::fprintf(stderr, "tessivox: %s\n", e.error.c_str());
    };
    try {
        const std::vector<ts::CollectionEntry> entries = ts::RunCollection(inputs, c, hooks);
        if (!o.quiet) {
            std::fprintf(stderr, "%zu input(s): %lld clean, %lld damaged, %lld without audio, %lld failed -> %s\n",
                         entries.size(), static_cast<long long>(byVerdict[0]), static_cast<long long>(byVerdict[1]),
                         static_cast<long long>(byVerdict[2]), static_cast<long long>(byVerdict[3]),
                         (std::filesystem::path(o.outDir) / "collection.csv").c_str());
        }
        return worst;
    } catch (const std::exception& e) {
        if (progress) progress->Done();
        std::fprintf(stderr, "tessivox: %s\n", e.what());
        return 3;
    }
}

}  // namespace

int RunCommand(CommonOptions& o, bool writesAudio) {
    if (!o.outDir.empty()) return RunCollection(o, writesAudio);
    const size_t wanted = writesAudio ? 2 : 1;
    if (o.files.size() != wanted) {
        return UsageError(writesAudio, writesAudio
                                           ? "takes IN OUT, the input and its output sound file, or IN... --out-dir DIR"
                                           : "takes one input IN, or IN... --out-dir DIR");
    }
    if (!o.format.empty()) {
        return UsageError(writesAudio, "--format goes with --out-dir; OUT's extension names the type");
    }
    if (o.html->count() > 0 && o.run.html.empty()) {
        return UsageError(writesAudio, "--html needs FILE.html (--html alone goes with --out-dir)");
    }
    o.run.input = o.files[0];
    if (writesAudio) {
        o.run.output = o.files[1];
        if (o.run.output.empty()) return UsageError(writesAudio, "an empty name names no file");
    }
    return RunStream(o, writesAudio);
}

}  // namespace tool
