#include "stream/analysis/audio_rewrite.h"

#include <cstring>
#include <vector>

#include "dispatch/kernel_table.h"

namespace tessivox::stream {

void RewriteAudio(uint8_t* frame, int system, const Arrangement& a, const int16_t* pcm, int samples,
                  const uint8_t* packs) {
    const SystemKernels& k = KernelsFor(system);
    const SystemLayout& l = k.layout;
    if (packs && packs != frame) {
        for (int s = 0; s < 2 * l.sequences; ++s) {
            for (int b = 0; b < AudioBlocksPerSequence; ++b) {
                const int at = AudioBlockOffset(s, b) + PackHeaderByte;
                std::memcpy(frame + at, packs + at, PackBytes);
            }
        }
    }
    const int ch = a.channels;
    // The whole capacity the kernels read, silence after the frame's samples.
    const auto Padded = [&](int capacity, int channels, int first, int stride) {
        std::vector<int16_t> out(static_cast<size_t>(capacity * channels), 0);
        for (int n = 0; n < samples && n < capacity; ++n) {
            for (int c = 0; c < channels; ++c) out[n * channels + c] = pcm[n * stride + first + c];
        }
        return out;
    };
    switch (a.layout) {
        case Layout::Stereo16: {
            const std::vector<int16_t> p = Padded(l.samples16, 2, 0, ch);
            k.shuffleStereo16(frame, p.data(), l.blockOffsets, l.secondBlock);
            break;
        }
        case Layout::Mono16: {
            const std::vector<int16_t> p = Padded(l.samples16, 1, 0, ch);
            k.shuffleMono16(frame + l.BlockStart(a.block), p.data(), l.blockOffsets);
            break;
        }
        case Layout::Pair12: {
            const std::vector<int16_t> p = Padded(l.groups12, 2, 0, ch);
            k.encode12Pair(frame + l.BlockStart(a.block), p.data(), l.blockOffsets);
            break;
        }
        case Layout::Four12: {
            const std::vector<int16_t> first = Padded(l.groups12, 2, 0, ch);
            const std::vector<int16_t> second = Padded(l.groups12, 2, 2, ch);
            k.encode12Pair(frame, first.data(), l.blockOffsets);
            k.encode12Pair(frame + l.secondBlock, second.data(), l.blockOffsets);
            break;
        }
        case Layout::First12: {
            const std::vector<int16_t> p = Padded(l.groups12, 1, 0, ch);
            k.encode12First(frame, p.data(), l.blockOffsets, samples);
            break;
        }
        case Layout::None:
            break;
    }
}

}  // namespace tessivox::stream
