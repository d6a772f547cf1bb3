#include "stream/analysis/census.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "format/dif_layout.h"
#include "format/system_layout.h"
#include "nonlinear12/nonlinear12_code.h"

namespace tessivox::stream {

std::vector<int> CountInvalid(const int16_t* pcm, int frames, int channels, int16_t code) {
    std::vector<int> counts(static_cast<size_t>(channels), 0);
    const size_t total = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    // Four samples a word: a lane equal to the code is a zero lane of w ^ pattern.
    const uint64_t pattern = 0x0001000100010001ull * static_cast<uint16_t>(code);
    uint64_t hit = 0;
    size_t i = 0;
    for (; i + 4 <= total; i += 4) {
        uint64_t w;
        std::memcpy(&w, pcm + i, sizeof w);
        const uint64_t x = w ^ pattern;
        hit |= (x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull;
    }
    for (; i < total; ++i) hit |= pcm[i] == code;
    if (hit == 0) return counts;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) counts[c] += pcm[i * channels + c] == code;
    }
    return counts;
}

FilledBlocks CountFilledBlocks(const uint8_t* frame, int system, int firstBlock, int lastBlock, bool twelveBit,
                               const MissingBlocks& missing) {
    const SystemLayout& l = LayoutFor(system);
    const int period = twelveBit ? 3 : 2;
    // Each filled block's value and how many blocks hold it: at most every audio
    // DIF block of both channel blocks, kept here rather than allocated.
    struct Tally {
        int value, count;
    };
    std::array<Tally, 2 * 6 * AudioBlocksPerSequence> tallies;
    size_t used = 0;
    FilledBlocks f;
    for (int s = firstBlock * l.sequences; s < (lastBlock + 1) * l.sequences; ++s) {
        for (int k = 0; k < AudioBlocksPerSequence; ++k) {
            if (missing.Audio(s, k)) continue;
            const uint8_t* data = frame + AudioBlockOffset(s, k) + AudioDataStart;
            // A block repeats one value when it equals itself moved by one sample.
            if (std::memcmp(data, data + period, static_cast<size_t>(AudioDataBytes - period)) != 0) continue;
            (s % 2 == 0 ? f.even : f.odd) += 1;
            const int value = twelveBit ? UnpackSampleGroup(data).first : data[0] << 8 | data[1];
            size_t t = 0;
            while (t < used && tallies[t].value != value) ++t;
            if (t == used) tallies[used++] = {value, 0};
            ++tallies[t].count;
        }
    }
    // The value most blocks hold; of equal counts, the smallest value.
    int most = 0;
    for (size_t t = 0; t < used; ++t) {
        const Tally& x = tallies[t];
        if (x.count > most || (x.count == most && x.value < f.value)) {
            most = x.count;
            f.value = x.value;
        }
    }
    return f;
}

}  // namespace tessivox::stream
