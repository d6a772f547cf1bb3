// SSSE3 12-bit decoders: four columns of sample groups per step.
#include "nonlinear12/decode12.h"
#include "nonlinear12/decode12_x86.h"

namespace tessivox::ssse3 {

void DecodeNonlinear12Pair_525(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12X86<System525, SamplePlace::Both, true, false>(block, pcm, 0);
}
void DecodeNonlinear12First_525(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12X86<System525, SamplePlace::First, true, false>(block, pcm, 0);
}
void DecodeNonlinear12Second_525(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12X86<System525, SamplePlace::Second, true, false>(block, pcm, 0);
}
void DecodeNonlinear12Pair_625(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12X86<System625, SamplePlace::Both, true, false>(block, pcm, 0);
}
void DecodeNonlinear12First_625(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12X86<System625, SamplePlace::First, true, false>(block, pcm, 0);
}
void DecodeNonlinear12Second_625(const uint8_t* block, int16_t* pcm) {
    DecodeNonlinear12X86<System625, SamplePlace::Second, true, false>(block, pcm, 0);
}

bool DecodeScanNonlinear12Pair_525(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeNonlinear12X86<System525, SamplePlace::Both, true, true>(block, pcm, count);
}
bool DecodeScanNonlinear12First_525(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeNonlinear12X86<System525, SamplePlace::First, true, true>(block, pcm, count);
}
bool DecodeScanNonlinear12Second_525(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeNonlinear12X86<System525, SamplePlace::Second, true, true>(block, pcm, count);
}
bool DecodeScanNonlinear12Pair_625(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeNonlinear12X86<System625, SamplePlace::Both, true, true>(block, pcm, count);
}
bool DecodeScanNonlinear12First_625(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeNonlinear12X86<System625, SamplePlace::First, true, true>(block, pcm, count);
}
bool DecodeScanNonlinear12Second_625(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeNonlinear12X86<System625, SamplePlace::Second, true, true>(block, pcm, count);
}

}  // namespace tessivox::ssse3
