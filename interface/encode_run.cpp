#include "interface/encode_run.h"

#include <algorithm>

namespace tessivox {

void RunEncoder(const SystemKernels& k, EncodeArrangement arrangement, uint8_t* frame, uint8_t* block,
                const int16_t* pcm, int32_t samples) {
    switch (arrangement) {
        case EncodeArrangement::Stereo16:
            k.shuffleStereo16(frame, pcm, k.offsets, k.secondBlock);
            break;
        case EncodeArrangement::Mono16:
            k.shuffleMono16(block, pcm, k.offsets);
            break;
        case EncodeArrangement::Pair12:
            k.encode12Pair(block, pcm, k.offsets);
            break;
        case EncodeArrangement::First12:
            k.encode12First(block, pcm, k.offsets, std::clamp(samples, 0, k.groups12));
            break;
    }
}

}  // namespace tessivox
