// DV_AudioEnc: PCM into the first channel block (both, for 16-bit stereo), then
// the AAUX source and source control packs into every DIF sequence.
#include "dispatch/encode_run.h"
#include "format/aaux_write.h"
#include "platform/library_lock.h"
#include "tessivox.h"

namespace tessivox {
namespace {

int32_t AudioEnc(uint8_t* frame, const int16_t* pcm, DV_AudioParam* p) {
    // Without a known SMP there is no minimum sample count to derive AF_SIZE from.
    if ((p->qu != 0 && p->qu != 1) || p->smp < 0 || p->smp > 2) {
        return DV_AUDIO_BAD_QUANTIZATION;
    }
    const SystemKernels& k = KernelsFor(p->system);
    RunEncoder(k, EncodeLayoutOf(p->qu == 1, p->channels == 2), frame, 0, pcm, p->samples);
    SetEncodePackFields(k.layout, p);
    WriteAAUXPacks(frame, k.layout, p);
    return DV_AUDIO_OK;
}

}  // namespace
}  // namespace tessivox

extern "C" TESSIVOX_API int32_t TESSIVOX_CALL DV_AudioEnc(uint8_t* frame, const int16_t* pcm, DV_AudioParam* param) {
    tessivox::LibraryLockGuard lock;
    return tessivox::AudioEnc(frame, pcm, param);
}
