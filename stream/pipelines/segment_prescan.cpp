#include "stream/pipelines/segment_prescan.h"

#include <sys/stat.h>

#include <memory>
#include <optional>

#include "stream/analysis/pack_recovery.h"
#include "stream/analysis/segmenter.h"
#include "stream/input/dv_input.h"
#include "stream/input/input_chunks.h"

namespace tessivox::stream {

bool CanReadTwice(const std::string& input) {
    struct stat st {};
    return input != "-" && stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FirstSegmentChange(const std::string& input, int pair) {
    const std::unique_ptr<DvInput> in = DvInput::Open(input);
    const std::unique_ptr<ChunkSource> chunks = ChunksOf(*in);
    std::optional<Arrangement> first;
    Chunk c;
    for (int64_t number = 0;; ++number) {
        do {
            if (!chunks->Next(c)) return -1;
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
