#include "dispatch/encode_run.h"

#include <algorithm>

namespace tessivox {

void RunEncoder(const SystemKernels& k, EncodeArrangement arrangement, uint8_t* frame, int32_t channelBlock,
                const int16_t* pcm, int32_t samples) {
    const SystemLayout& l = k.layout;
    uint8_t* block = frame + l.BlockStart(channelBlock);
    switch (arrangement) {
        case EncodeArrangement::Stereo16:
            k.shuffleStereo16(frame, pcm, l.blockOffsets, l.secondBlock);
            break;
        case EncodeArrangement::Mono16:
            k.shuffleMono16(block, pcm, l.blockOffsets);
            break;
        case EncodeArrangement::Pair12:
            k.encode12Pair(block, pcm, l.blockOffsets);
            break;
        case EncodeArrangement::First12:
            k.encode12First(block, pcm, l.blockOffsets, std::clamp(samples, 0, l.groups12));
            break;
    }
}

}  // namespace tessivox
