#include "dispatch/encode_run.h"

#include <algorithm>

namespace tessivox {

void RunEncoder(const SystemKernels& k, Layout layout, uint8_t* frame, int32_t channelBlock,
                const int16_t* pcm, int32_t samples) {
    const SystemLayout& l = k.layout;
    uint8_t* block = frame + l.BlockStart(channelBlock);
    switch (layout) {
        case Layout::Stereo16:
            k.shuffleStereo16(frame, pcm, l.blockOffsets, l.secondBlock);
            break;
        case Layout::Mono16:
            k.shuffleMono16(block, pcm, l.blockOffsets);
            break;
        case Layout::Pair12:
            k.encode12Pair(block, pcm, l.blockOffsets);
            break;
        case Layout::First12:
            k.encode12First(block, pcm, l.blockOffsets, std::clamp(samples, 0, l.groups12));
            break;
        case Layout::None:
        case Layout::Second12:
        case Layout::Four12:
            break;
    }
}

}  // namespace tessivox
