/* The public header compiles alone as C. */
#include "tessivox.h"

int32_t (TESSIVOX_CALL *const decode)(const uint8_t*, int16_t*, DV_AudioParam*) = DV_AudioDec;

int main(void) {
    DV_AudioParam p = {0};
    DVAudioFormat f = {0};
    return (int)(sizeof p + sizeof f) == 148 && DV_AUDIO_DEC_PCM_BYTES == 7836 ? 0 : 1;
}
