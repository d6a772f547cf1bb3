// SSSE3 12-bit encoders: four columns of sample groups per step.
#include "nonlinear12/encode12.h"
#include "nonlinear12/encode12_x86.h"

namespace tessivox::ssse3 {

void EncodeNonlinear12Pair_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets) {
    EncodeNonlinear12X86<System525, SamplePlace::Both, true>(block, pcm, offsets, System525::Groups12);
}
void EncodeNonlinear12First_525(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count) {
    EncodeNonlinear12X86<System525, SamplePlace::First, true>(block, pcm, offsets, count);
}
void EncodeNonlinear12Pair_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets) {
    EncodeNonlinear12X86<System625, SamplePlace::Both, true>(block, pcm, offsets, System625::Groups12);
}
void EncodeNonlinear12First_625(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count) {
    EncodeNonlinear12X86<System625, SamplePlace::First, true>(block, pcm, offsets, count);
}

}  // namespace tessivox::ssse3
