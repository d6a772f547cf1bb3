#include "stream/analysis/missing_audio.h"

#include "format/system_layout.h"

namespace tessivox::stream {

void MarkMissingAudio(uint8_t* frame, int system, const MissingBlocks& missing, bool twelveBit) {
    const int sequences = 2 * LayoutFor(system).sequences;
    for (int s = 0; s < sequences; ++s) {
        for (int k = 0; k < AudioBlocksPerSequence; ++k) {
            if (!missing.Audio(s, k)) continue;
            uint8_t* data = frame + AudioBlockOffset(s, k) + AudioDataStart;
            for (int i = 0; i < AudioDataBytes; ++i) {
                data[i] = twelveBit ? (i % 3 == 2 ? 0x00 : 0x80) : (i % 2 == 0 ? 0x80 : 0x00);
            }
        }
    }
}

}  // namespace tessivox::stream
