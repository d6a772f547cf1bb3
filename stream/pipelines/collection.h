// A collection run: several DV inputs (or the DV files of folders), one after
// another, into one folder. Input NAME.EXT gives NAME.json, NAME.html with the
// page, and for decode NAME.wav (or NAME-001.wav, ... for its segments);
// collection.csv holds one row per input. An input that fails is recorded and
// the run goes on to the next.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "stream/input/input_list.h"
#include "stream/pipelines/decode_pipeline.h"

namespace tessivox::stream {

// Names that cannot be run as a collection, found before anything is written:
// standard input (no name for its outputs), or two inputs whose outputs would
// take the same file.
class CollectionNameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CollectionInput {
    ListedInput listed;
    std::string name;  // the file name less its extension; "" for a folder's error
};

// Names every input; throws CollectionNameError for "-" and for names that
// clash: two inputs of one NAME, or (with audio) one named as another's
// segment file (NAME-001 beside NAME).
std::vector<CollectionInput> NameCollection(const std::vector<ListedInput>& inputs, bool writesAudio);

struct CollectionOptions {
    std::string outDir;
    std::string audioType;  // the sound files' extension without the dot ("wav", "flac"...); "" for info
    bool html = false;      // NAME.html beside NAME.json
    DecodeOptions run;      // for every input; its input, output, report, html and jsonToStdout are set per input
};

enum class Verdict { Clean, Damaged, NoAudio, Failed };
const char* VerdictName(Verdict v);  // "clean", "damaged", "no_audio", "failed"

struct CollectionEntry {
    CollectionInput input;
    Verdict verdict = Verdict::Failed;
    std::string error;                 // why it failed, or why it has no audio
    DecodeResult result;               // of a run that finished
    std::vector<std::string> outputs;  // the files written, names within the folder
};

struct CollectionHooks {
    std::function<void(size_t index, size_t count, const CollectionInput& input)> starting;
    ProgressFn progress;
    std::function<void(const CollectionEntry& entry)> finished;
};

// Makes the folder when it is missing and refuses, before any input runs, a
// collection.csv that cannot be written (or exists, with noClobber); each
// input's files take their final names when its own run succeeds, and
// collection.csv when every input has run. Throws StreamError(Output) when
// the folder or collection.csv cannot be made or written.
std::vector<CollectionEntry> RunCollection(const std::vector<CollectionInput>& inputs, const CollectionOptions& o,
                                           const CollectionHooks& hooks = {});

}  // namespace tessivox::stream
