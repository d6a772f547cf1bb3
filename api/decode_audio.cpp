// DVDecodeAudio: decodes the arrangement the caller states; reads no pack.
#include "dispatch/decode_run.h"
#include "conceal/conceal.h"
#include "platform/library_lock.h"
#include "tessivox.h"

namespace tessivox {
namespace {

int32_t DecodeAudio(const uint8_t* frame, int16_t* pcm, const DVAudioFormat& f) {
    const SystemKernels& k = KernelsFor(f.system);
    Layout layout;
    int32_t channelBlock = 0;
    if (f.four_channel == 0 && f.independent == 0) {
        layout = Layout::Stereo16;
    } else if (f.independent == 0 || f.four_channel == 0) {
        // One channel block named by `channel`: 16-bit one channel, or a 12-bit pair.
        if (f.channel != 0 && f.channel != 1) {
            return DV_AUDIO_UNDECODABLE;
        }
        layout = f.four_channel == 0 ? Layout::Mono16 : Layout::Pair12;
        channelBlock = f.channel;
    } else {
        // Four-channel: channel = 2 * channel block + sample place.
        if (f.channel < 0 || f.channel > 3) {
            return DV_AUDIO_UNDECODABLE;
        }
        layout = f.channel % 2 == 0 ? Layout::First12 : Layout::Second12;
        channelBlock = f.channel / 2;
    }
    const uint32_t code = f.quantization == 1 ? InvalidCode12Pair : InvalidCode16Pair;
    DecodeAndConceal(k, layout, frame, channelBlock, pcm, f.samples, code);
    return DV_AUDIO_OK;
}

}  // namespace
}  // namespace tessivox

extern "C" TESSIVOX_API int32_t TESSIVOX_CALL DVDecodeAudio(const uint8_t* frame, int16_t* pcm,
                                                            const DVAudioFormat* format) {
    tessivox::LibraryLockGuard lock;
    return tessivox::DecodeAudio(frame, pcm, *format);
}
