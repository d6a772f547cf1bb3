// SSE2 12-bit decoders: four columns of sample groups per step.
#include "nonlinear12/decode12.h"
#include "nonlinear12/decode12_x86.h"

namespace tessivox::sse2 {

void DecodeNonlinear12Pair_525(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12X86<System525, SamplePlace::Both, false>(block, pcm);
}
void DecodeNonlinear12First_525(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12X86<System525, SamplePlace::First, false>(block, pcm);
}
void DecodeNonlinear12Second_525(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12X86<System525, SamplePlace::Second, false>(block, pcm);
}
void DecodeNonlinear12Pair_625(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12X86<System625, SamplePlace::Both, false>(block, pcm);
}
void DecodeNonlinear12First_625(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12X86<System625, SamplePlace::First, false>(block, pcm);
}
void DecodeNonlinear12Second_625(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12X86<System625, SamplePlace::Second, false>(block, pcm);
}

}  // namespace tessivox::sse2
