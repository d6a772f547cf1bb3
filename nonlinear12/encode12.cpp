// Scalar 12-bit encode: group position n goes to offsets[n mod P] + 3*(n div P).
#include "nonlinear12/encode12.h"

#include "format/byte_order.h"
#include "format/dif_layout.h"
#include "nonlinear12/nonlinear12_code.h"
#include "nonlinear12/sample_place.h"

namespace tessivox {
namespace {

template <class System, SamplePlace Place>
void EncodeKernel(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count) {
    const uint8_t* in = PcmBytes(pcm);
    for (int32_t n = 0; n < count; ++n) {
        uint8_t* group = block + offsets[n % System::P] + 3 * (n / System::P);
        if constexpr (Place == SamplePlace::Both) {
            PackSampleGroup(group, CompressNonlinear12(LoadPcm(in, 2 * n)), CompressNonlinear12(LoadPcm(in, 2 * n + 1)));
        } else {
            PackSampleGroup(group, CompressNonlinear12(LoadPcm(in, n)), 0);
        }
    }
}

}  // namespace

#include "nonlinear12/encode12_members.h"

}  // namespace tessivox
