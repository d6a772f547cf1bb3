// DVEncodeAudio: PCM into the channel block the caller names; writes no pack.
#include "dispatch/encode_run.h"
#include "platform/library_lock.h"
#include "tessivox.h"

namespace tessivox {
namespace {

bool FillsSecondBlock(const DVAudioFormat& f) {
    if (f.four_channel == 0) return f.independent == 1 && f.channel == 1;
    if (f.independent == 0) return f.channel == 1;
    return f.independent == 1 && f.channel >= 2;
}

int32_t EncodeAudio(uint8_t* frame, const int16_t* pcm, const DVAudioFormat& f) {
    if (f.four_channel != 0 && f.four_channel != 1) {
        return DV_AUDIO_BAD_QUANTIZATION;
    }
    RunEncoder(KernelsFor(f.system), EncodeLayoutOf(f.four_channel == 1, f.independent == 0), frame,
               FillsSecondBlock(f) ? 1 : 0, pcm, f.samples);
    return DV_AUDIO_OK;
}

}  // namespace
}  // namespace tessivox

extern "C" TESSIVOX_API int32_t TESSIVOX_CALL DVEncodeAudio(uint8_t* frame, const int16_t* pcm,
                                                            const DVAudioFormat* format) {
    tessivox::LibraryLockGuard lock;
    return tessivox::EncodeAudio(frame, pcm, *format);
}
