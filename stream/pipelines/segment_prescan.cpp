#include "stream/pipelines/segment_prescan.h"

#include <sys/stat.h>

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

}  // namespace tessivox::stream
