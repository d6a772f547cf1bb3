#include "stream/pipelines/segment_prescan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "stream/analysis/pack_recovery.h"
#include "stream/analysis/segmenter.h"
#include "stream/input/dv_input.h"
#include "stream/input/frame_finder.h"
#include "stream/input/mapped_file.h"

namespace tessivox::stream {

bool CanReadTwice(const std::string& input) {
    struct stat st {};
    return input != "-" && stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FirstSegmentChange(const std::string& input, int pair) {
    const std::unique_ptr<DvInput> in = DvInput::Open(input);
    MappedFile map(in->Kind() == "raw DV" ? input : "");
    FrameFinder finder = map.Data() ? FrameFinder(map.Data(), map.Size())
                                    : FrameFinder([&](uint8_t* b, size_t n) { return in->Read(b, n); });
    std::optional<Arrangement> first;
    Chunk c;
    for (int64_t number = 0;; ++number) {
        map.Advance(finder.BytesRead() - 8 * Frame625Bytes, finder.BytesRead() + 8 * Frame625Bytes);
        do {
            if (!finder.Next(c)) return -1;
        } while (c.kind == ChunkKind::Junk);
        if (c.kind != ChunkKind::Frame) continue;
        const Arrangement arr = ArrangementOf(ReadFramePacks(c.bytes, c.system), c.system, pair);
        if (arr.layout == Layout::None) continue;
        if (!first) {
            first = arr;
        } else if (!first->SameSegment(arr)) {
            return number;
        }
    }
}

std::string OnePlaceRefusal(const std::string& output, int64_t frame, bool written) {
    struct stat st {};
    const bool known = output == "-" ? fstat(STDOUT_FILENO, &st) == 0 : stat(output.c_str(), &st) == 0;
    const std::string what = output == "-"                   ? "standard output"
                             : known && S_ISFIFO(st.st_mode) ? output + " is a FIFO and"
                                                             : output + " is a device and";
    return what + " takes one sound file, but the audio changes at frame " + std::to_string(frame) +
           " (a second segment); " +
           (written ? "it holds the audio before that frame, which is not the whole input"
                    : "nothing was written") +
           ": name a file (the segments then go to NAME-001.EXT, NAME-002.EXT...) or use --resample RATE for one file";
}

}  // namespace tessivox::stream
