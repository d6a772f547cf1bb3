// Scalar 12-bit decode: walks the channel block in frame order (sequence, audio
// DIF block, row) and stores each group at the number the group-start table gives.
#include "nonlinear12/decode12.h"

#include "format/byte_order.h"
#include "format/dif_layout.h"
#include "format/group_start.h"
#include "nonlinear12/nonlinear12_code.h"
#include "nonlinear12/sample_place.h"

namespace tessivox {
namespace {

template <class System, SamplePlace Place>
void DecodeNonlinear12(const uint8_t* block, int16_t* pcm) {
    constexpr auto& groupStart = GroupStart<System>();
    uint8_t* out = PcmBytes(pcm);
    for (int32_t s = 0; s < System::Sequences; ++s) {
        for (int32_t a = 0; a < 9; ++a) {
            const uint8_t* data = block + AudioBlockOffset(s, a) + AudioDataStart;
            const int32_t first = groupStart[9 * s + a];
            for (int32_t j = 0; j < 24; ++j) {
                const int32_t n = first + System::P * j;
                const GroupCodes codes = UnpackSampleGroup(data + 3 * j);
                if constexpr (Place == SamplePlace::Both) {
                    StorePcm(out, 2 * n, ExpandNonlinear12(codes.first));
                    StorePcm(out, 2 * n + 1, ExpandNonlinear12(codes.second));
                } else if constexpr (Place == SamplePlace::First) {
                    StorePcm(out, n, ExpandNonlinear12(codes.first));
                } else {
                    StorePcm(out, n, ExpandNonlinear12(codes.second));
                }
            }
        }
    }
}

template <class System, SamplePlace Place>
bool DecodeScanNonlinear12(const uint8_t* block, int16_t* pcm, int32_t count) {
    DecodeNonlinear12<System, Place>(block, pcm);
    const int32_t frames = count < 0 ? 0 : count < System::Groups12 ? count : System::Groups12;
    const int32_t samples = (Place == SamplePlace::Both ? 2 : 1) * frames;
    const uint8_t* out = PcmBytes(pcm);
    bool found = false;
    for (int32_t i = 0; i < samples; ++i) found |= LoadPcm(out, i) == InvalidSample12;
    return found;
}

template <class System, SamplePlace Place, bool Scan>
bool DecodeKernel(const uint8_t* block, int16_t* pcm, int32_t count) {
    if constexpr (Scan) {
        return DecodeScanNonlinear12<System, Place>(block, pcm, count);
    } else {
        DecodeNonlinear12<System, Place>(block, pcm);
        return false;
    }
}

}  // namespace

#include "nonlinear12/decode12_members.h"

}  // namespace tessivox
