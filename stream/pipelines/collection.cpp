#include "stream/pipelines/collection.h"

#include <cctype>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "stream/input/stream_error.h"
#include "stream/output/atomic_output.h"
#include "stream/output/text_output.h"

namespace tessivox::stream {
namespace {

namespace fs = std::filesystem;

// The NAME whose segment files NAME-001.EXT, NAME-002.EXT... `name` would be, or "".
std::string SegmentStem(const std::string& name) {
    const size_t dash = name.rfind('-');
    if (dash == std::string::npos || name.size() - dash - 1 < 3) return "";
    for (size_t i = dash + 1; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return "";
    }
    return name.substr(0, dash);
}

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string Field(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

const char* const TableColumns =
    "input,name,verdict,frames,frames_to_check,segments,invalid_samples,events,outputs,error";

std::string Row(const CollectionEntry& e) {
    std::string outputs;
    for (const std::string& f : e.outputs) outputs += (outputs.empty() ? "" : ";") + f;
    std::string row = Field(e.input.listed.path) + ',' + Field(e.input.name) + ',' + VerdictName(e.verdict) + ',';
    if (e.verdict == Verdict::Failed) {
        row += ",,,,,";
    } else {
        const RunFacts& f = e.result.facts;
        row += std::to_string(f.frames) + ',' + std::to_string(f.notCleanCount) + ',' +
               std::to_string(e.result.segments.size()) + ',' + std::to_string(f.invalidSamples) + ',' +
               std::to_string(f.events.size()) + ',';
    }
    return row + Field(outputs) + ',' + Field(e.error) + "\n";
}

// The names within the folder of the files a finished run wrote, in the order
// it reports them.
std::vector<std::string> Written(const DecodeResult& r, const DecodeOptions& o) {
    std::vector<std::string> files;
    const auto add = [&](const std::string& path) {
        if (path.empty()) return;
        const std::string name = fs::path(path).filename().string();
        for (const std::string& f : files) {
            if (f == name) return;
        }
        files.push_back(name);
    };
    for (const SegmentRecord& s : r.segments) add(s.file);
    add(r.facts.resampledFile);
    add(o.report);
    add(o.html);
    return files;
}

CollectionEntry RunOne(const CollectionInput& in, const CollectionOptions& o, const ProgressFn& progress) {
    CollectionEntry e;
    e.input = in;
    if (!in.listed.error.empty()) {
        e.error = in.listed.error;
        return e;
    }
    DecodeOptions run = o.run;
    const fs::path stem = fs::path(o.outDir) / in.name;
    run.input = in.listed.path;
    run.output = o.audioType.empty() ? "" : stem.string() + "." + o.audioType;
    run.report = stem.string() + ".json";
    run.html = o.html ? stem.string() + ".html" : "";
    run.jsonToStdout = false;
    try {
        e.result = RunDecode(run, progress);
    } catch (const std::exception& error) {
        e.error = error.what();
        return e;
    }
    e.outputs = Written(e.result, run);
    if (!o.audioType.empty() && e.result.segments.empty()) {
        e.verdict = Verdict::NoAudio;
        e.error = "no frame of " + in.listed.path + " carries AAUX source packs; no audio written";
    } else {
        e.verdict = e.result.Clean() ? Verdict::Clean : Verdict::Damaged;
    }
    return e;
}

void MakeFolder(const std::string& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return;
    if (fs::exists(fs::symlink_status(dir, ec))) throw StreamError(ErrorKind::Output, dir + " is not a folder");
    if (!fs::create_directories(dir, ec) && ec) {
        throw StreamError(ErrorKind::Output, "cannot make the folder " + dir + ": " + ec.message());
    }
}

}  // namespace

const char* VerdictName(Verdict v) {
    switch (v) {
        case Verdict::Clean:
            return "clean";
        case Verdict::Damaged:
            return "damaged";
        case Verdict::NoAudio:
            return "no_audio";
        case Verdict::Failed:
            break;
    }
    return "failed";
}

std::vector<CollectionInput> NameCollection(const std::vector<ListedInput>& inputs, bool writesAudio) {
    std::vector<CollectionInput> out;
    std::map<std::string, std::string> byName;  // NAME -> the input that has it
    for (const ListedInput& in : inputs) {
        if (in.path == "-") {
            throw CollectionNameError("standard input has no name for its outputs; name files or folders");
        }
        CollectionInput c{in, in.error.empty() ? fs::path(in.path).stem().string() : ""};
        if (!c.name.empty()) {
            const auto [at, added] = byName.emplace(c.name, in.path);
            if (!added) {
                throw CollectionNameError(at->second + " and " + in.path + " would both write " + c.name +
                                          ".*; rename one, or run them into different folders");
            }
        }
        out.push_back(c);
    }
    if (!writesAudio) return out;
    for (const auto& [name, path] : byName) {
        const auto owner = byName.find(SegmentStem(name));
        if (owner != byName.end()) {
            throw CollectionNameError(path + " would write " + name + ".*, the name of a segment file of " +
                                      owner->second + "; rename one, or run them into different folders");
        }
    }
    return out;
}

std::vector<CollectionEntry> RunCollection(const std::vector<CollectionInput>& inputs, const CollectionOptions& o,
                                           const CollectionHooks& hooks) {
    MakeFolder(o.outDir);
    const std::string tablePath = (fs::path(o.outDir) / "collection.csv").string();
    if (o.run.noClobber) RefuseExisting(tablePath);
    std::vector<std::string> paths;
    for (const CollectionInput& in : inputs) paths.push_back(in.listed.path);
    TextOutput table(tablePath, paths);
    table.Stream() << TableColumns << "\n";

    std::vector<CollectionEntry> entries;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (hooks.starting) hooks.starting(i, inputs.size(), inputs[i]);
        entries.push_back(RunOne(inputs[i], o, hooks.progress));
        table.Stream() << Row(entries.back());
        table.Check();
        if (hooks.finished) hooks.finished(entries.back());
    }
    table.Commit();
    return entries;
}

}  // namespace tessivox::stream
