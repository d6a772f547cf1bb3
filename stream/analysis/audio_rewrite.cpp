#include "stream/analysis/audio_rewrite.h"

#include <cstring>

#include "format/system_layout.h"
#include "nonlinear12/nonlinear12_code.h"
#include "stream/analysis/sample_merger.h"

namespace tessivox::stream {
namespace {

constexpr uint16_t InvalidCode12 = 0x800;

uint16_t CodeAt(const uint8_t* group, int place) {
    const GroupCodes g = UnpackSampleGroup(group);
    return place == 0 ? g.first : g.second;
}

void SetCode(uint8_t* group, int place, uint16_t code) {
    const GroupCodes g = UnpackSampleGroup(group);
    PackSampleGroup(group, place == 0 ? code : g.first, place == 0 ? g.second : code);
}

}  // namespace

void RewriteAudio(uint8_t* frame, int system, const Arrangement& a, int samples, const std::vector<int8_t>& source,
                  const std::vector<const uint8_t*>& copies, const uint8_t* packs) {
    const SystemLayout& l = LayoutFor(system);
    if (packs != frame) {
        for (int s = 0; s < 2 * l.sequences; ++s) {
            for (int b = 0; b < AudioBlocksPerSequence; ++b) {
                const int at = AudioBlockOffset(s, b) + PackHeaderByte;
                std::memcpy(frame + at, packs + at, PackBytes);
            }
        }
    }
    const int p = l.sequences * AudioBlocksPerSequence;
    const bool twelve = a.quantization == 12;
    const int capacity = twelve ? l.groups12 : l.samples16;
    for (int n = 0; n < capacity; ++n) {
        for (int c = 0; c < a.channels; ++c) {
            const int at = l.BlockStart(ChannelBlockOf(a, c)) + l.blockOffsets[n % p] + (twelve ? 3 : 2) * (n / p);
            const int k = n < samples ? source[static_cast<size_t>(n * a.channels + c)] : -1;
            if (twelve) {
                const int place = a.layout == Layout::First12 ? 0 : a.layout == Layout::Second12 ? 1 : c % 2;
                const uint16_t code = n >= samples ? 0 : k < 0 ? InvalidCode12 : CodeAt(copies[k] + at, place);
                SetCode(frame + at, place, code);
            } else if (n >= samples) {
                frame[at] = frame[at + 1] = 0;
            } else if (k < 0) {
                frame[at] = 0x80;
                frame[at + 1] = 0x00;
            } else {
                std::memcpy(frame + at, copies[k] + at, 2);
            }
        }
    }
}

}  // namespace tessivox::stream
