// DV_AudioDec: decodes the channel block that `second_block` names, as its own
// AAUX source pack describes it, after the source control pack test.
#include <cstddef>
#include <cstring>

#include "dispatch/decode_run.h"
#include "conceal/conceal.h"
#include "format/aaux_read.h"
#include "platform/library_lock.h"
#include "tessivox.h"

namespace tessivox {
namespace {

// Cleared when the source control pack test fails: 1080 four-byte sample frames.
constexpr size_t RefusedClearBytes = 4320;

Layout LayoutOf(const DV_AudioParam& p) {
    if (p.chn == 0) {
        return p.pa == 0 ? Layout::Stereo16 : Layout::Mono16;
    }
    if (p.audio_mode == 0) {
        return Layout::Pair12;
    }
    if (p.audio_mode == 2 && p.second_channel == 1) {
        return Layout::Second12;
    }
    return Layout::First12;
}

int32_t AudioDec(const uint8_t* frame, int16_t* pcm, DV_AudioParam* p) {
    const uint8_t* firstPack = frame + FirstSourcePack;
    if (!HasSourcePack(firstPack)) {
        p->samples = 0;
        p->bytes = 0;
        return DV_AUDIO_NO_SOURCE_PACK;
    }
    const SystemKernels& k = KernelsFor(PackSystemBit(firstPack));

    const int32_t channelBlock = p->second_block != 0 ? 1 : 0;
    const uint8_t* pack = frame + k.layout.SourcePack(channelBlock);
    // A second pack naming the other system would send the kernel outside the
    // frame that the first pack's 50/60 bit describes: treat it as missing.
    if (channelBlock == 1 && (!HasSourcePack(pack) || PackSystemBit(pack) != k.layout.bit5060)) {
        p->system = k.layout.bit5060;
        return DV_AUDIO_NO_SOURCE_PACK;
    }
    // The pack read next holds the same 50/60 bit, which sets p->system.

    ReadSourcePack(pack, p);
    const int32_t channels = DecodedChannels(*p);
    if (channels == 0) {
        return DV_AUDIO_UNDECODABLE;
    }
    if (channels == 2 && p->chn == 0 && channelBlock == 1) {
        return DV_AUDIO_STEREO_SECOND_BLOCK;
    }
    StoreFieldPair(p, offsetof(DV_AudioParam, channels), channels, PcmBytesOf(channels, p->samples));

    if (TestSourceControlPack(pack + SourceControlDistance, k.layout.bit5060) != SpeedTest::Normal) {
        std::memset(pcm, 0, RefusedClearBytes);
        return DV_AUDIO_BAD_SOURCE_CONTROL;
    }

    const uint32_t code = p->qu != 0 ? InvalidCode12Pair : InvalidCode16Pair;
    DecodeAndConceal(k, LayoutOf(*p), frame, channelBlock, pcm, p->samples, code);
    return DV_AUDIO_OK;
}

}  // namespace
}  // namespace tessivox

extern "C" TESSIVOX_API int32_t TESSIVOX_CALL DV_AudioDec(const uint8_t* frame, int16_t* pcm, DV_AudioParam* param) {
    tessivox::LibraryLockGuard lock;
    return tessivox::AudioDec(frame, pcm, param);
}
