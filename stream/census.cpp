#include "stream/census.h"

#include <cstddef>
#include <map>

#include "format/dif_layout.h"
#include "format/system_layout.h"
#include "nonlinear12/nonlinear12_code.h"

namespace tessivox::stream {

std::vector<int> CountInvalid(const int16_t* pcm, int frames, int channels, int16_t code) {
    std::vector<int> counts(static_cast<size_t>(channels), 0);
    const size_t total = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    bool any = false;
    for (size_t i = 0; i < total; ++i) any |= pcm[i] == code;
    if (!any) return counts;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) counts[c] += pcm[i * channels + c] == code;
    }
    return counts;
}

FilledBlocks CountFilledBlocks(const uint8_t* frame, int system, int firstBlock, int lastBlock, bool twelveBit) {
    const SystemLayout& l = LayoutFor(system);
    const int period = twelveBit ? 3 : 2;
    FilledBlocks f;
    std::map<int, int> values;
    for (int s = firstBlock * l.sequences; s < (lastBlock + 1) * l.sequences; ++s) {
        for (int k = 0; k < AudioBlocksPerSequence; ++k) {
            const uint8_t* data = frame + AudioBlockOffset(s, k) + AudioDataStart;
            bool filled = true;
            for (int i = period; i < AudioDataBytes && filled; ++i) filled = data[i] == data[i - period];
            if (!filled) continue;
            (s % 2 == 0 ? f.even : f.odd) += 1;
            ++values[twelveBit ? UnpackSampleGroup(data).first : data[0] << 8 | data[1]];
        }
    }
    int most = 0;
    for (const auto& [value, count] : values) {
        if (count > most) {
            most = count;
            f.value = value;
        }
    }
    return f;
}

}  // namespace tessivox::stream
