#include "dispatch/decode_run.h"

#include <algorithm>

namespace tessivox {

void DecodeAndConceal(const SystemKernels& k, DecodeArrangement arrangement, const uint8_t* frame,
                      int32_t channelBlock, int16_t* pcm, int32_t samples, uint32_t invalidCode) {
    const SystemLayout& l = k.layout;
    const uint8_t* block = frame + l.BlockStart(channelBlock);
    const int32_t count16 = std::min(samples, l.samples16);
    const int32_t count12 = std::min(samples, l.groups12);
    // The 16-bit kernels find invalid samples while de-shuffling, so a frame
    // without any is not read a second time.
    switch (arrangement) {
        case DecodeArrangement::Stereo16:
            if (k.deshuffleScanStereo16(frame, pcm, l.blockOffsets, l.secondBlock, count16, invalidCode)) {
                k.concealStereo(pcm, count16, invalidCode);
            }
            break;
        case DecodeArrangement::Mono16:
            if (k.deshuffleScanMono16(block, pcm, l.blockOffsets, count16, invalidCode)) {
                k.concealMono(pcm, count16, invalidCode);
            }
            break;
        // So do the 12-bit ones for the 12-bit code; no other code can come
        // out of the expansion, but concealment is left to decide that.
        case DecodeArrangement::Pair12:
            if (invalidCode != InvalidCode12Pair) {
                k.decode12Pair(block, pcm);
                k.concealStereo(pcm, count12, invalidCode);
            } else if (k.decodeScan12Pair(block, pcm, count12)) {
                k.concealStereo(pcm, count12, invalidCode);
            }
            break;
        case DecodeArrangement::First12:
            if (invalidCode != InvalidCode12Pair) {
                k.decode12First(block, pcm);
                k.concealMono(pcm, count12, invalidCode);
            } else if (k.decodeScan12First(block, pcm, count12)) {
                k.concealMono(pcm, count12, invalidCode);
            }
            break;
        case DecodeArrangement::Second12:
            if (invalidCode != InvalidCode12Pair) {
                k.decode12Second(block, pcm);
                k.concealMono(pcm, count12, invalidCode);
            } else if (k.decodeScan12Second(block, pcm, count12)) {
                k.concealMono(pcm, count12, invalidCode);
            }
            break;
    }
}

}  // namespace tessivox
