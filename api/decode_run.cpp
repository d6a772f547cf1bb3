#include "api/decode_run.h"

#include <algorithm>

#include "conceal/conceal.h"

namespace tessivox {

void DecodeAndConceal(const SystemKernels& k, DecodeArrangement arrangement, const uint8_t* frame,
                      int32_t channelBlock, int16_t* pcm, int32_t samples, uint32_t invalidCode) {
    const SystemLayout& l = k.layout;
    const uint8_t* block = frame + l.BlockStart(channelBlock);
    int32_t converted = l.samples16;
    bool stereo = false;
    switch (arrangement) {
        case DecodeArrangement::Stereo16:
            k.deshuffleStereo16(frame, pcm, l.blockOffsets, l.secondBlock);
            stereo = true;
            break;
        case DecodeArrangement::Mono16:
            k.deshuffleMono16(block, pcm, l.blockOffsets);
            break;
        case DecodeArrangement::Pair12:
            k.decode12Pair(block, pcm);
            converted = l.groups12;
            stereo = true;
            break;
        case DecodeArrangement::First12:
            k.decode12First(block, pcm);
            converted = l.groups12;
            break;
        case DecodeArrangement::Second12:
            k.decode12Second(block, pcm);
            converted = l.groups12;
            break;
    }
    const int32_t count = std::min(samples, converted);
    if (stereo) {
        ConcealStereo(pcm, count, invalidCode);
    } else {
        ConcealMono(pcm, count, invalidCode);
    }
}

}  // namespace tessivox
