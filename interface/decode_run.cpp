#include "interface/decode_run.h"

#include <algorithm>

#include "conceal/conceal.h"

namespace tessivox {

void DecodeAndConceal(const SystemKernels& k, DecodeArrangement arrangement, const uint8_t* start, int16_t* pcm,
                      int32_t samples, uint32_t invalidCode) {
    int32_t converted = k.samples16;
    bool stereo = false;
    switch (arrangement) {
        case DecodeArrangement::Stereo16:
            k.deshuffleStereo16(start, pcm, k.offsets, k.secondBlock);
            stereo = true;
            break;
        case DecodeArrangement::Mono16:
            k.deshuffleMono16(start, pcm, k.offsets);
            break;
        case DecodeArrangement::Pair12:
            k.decode12Pair(start, pcm);
            converted = k.groups12;
            stereo = true;
            break;
        case DecodeArrangement::First12:
            k.decode12First(start, pcm);
            converted = k.groups12;
            break;
        case DecodeArrangement::Second12:
            k.decode12Second(start, pcm);
            converted = k.groups12;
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
