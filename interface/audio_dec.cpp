// DV_AudioDec: decodes the channel block that `second_block` names, as its own
// AAUX source pack describes it, after the source control pack test.
#include <cstring>

#include "conceal/conceal.h"
#include "interface/aaux_read.h"
#include "interface/decode_run.h"
#include "interface/geometry.h"
#include "interface/library_lock.h"
#include "interface/tessivox.h"

namespace tessivox {
namespace {

// Cleared when the source control pack test fails: 1080 four-byte sample frames.
constexpr size_t RefusedClearBytes = 4320;

DecodeArrangement ArrangementOf(const DV_AudioParam& p) {
    if (p.chn == 0) {
        return p.pa == 0 ? DecodeArrangement::Stereo16 : DecodeArrangement::Mono16;
    }
    if (p.audio_mode == 0) {
        return DecodeArrangement::Pair12;
    }
    if (p.audio_mode == 2 && p.second_channel == 1) {
        return DecodeArrangement::Second12;
    }
    return DecodeArrangement::First12;
}

int32_t AudioDec(const uint8_t* frame, int16_t* pcm, DV_AudioParam* p) {
    if (!HasSourcePack(frame + FirstSourcePack)) {
        p->samples = 0;
        p->bytes = 0;
        return DV_AUDIO_NO_SOURCE_PACK;
    }
    const int32_t frameSystem = PackSystemBit(frame + FirstSourcePack);
    p->system = frameSystem;

    const uint8_t* block = frame;
    const uint8_t* pack = frame + FirstSourcePack;
    if (p->second_block != 0) {
        block = frame + (frameSystem == 0 ? System525::SecondBlock : System625::SecondBlock);
        pack = frame + (frameSystem == 0 ? SecondSourcePack<System525>() : SecondSourcePack<System625>());
        // A second pack naming the other system would send the kernel outside
        // the frame that byte 4326 describes: treat it as missing.
        if (!HasSourcePack(pack) || PackSystemBit(pack) != frameSystem) {
            return DV_AUDIO_NO_SOURCE_PACK;
        }
    }

    ReadSourcePack(pack, p);
    const int32_t channels = DecodedChannels(*p);
    if (channels == 0) {
        return DV_AUDIO_UNDECODABLE;
    }
    if (channels == 2 && p->chn == 0 && p->second_block != 0) {
        return DV_AUDIO_STEREO_SECOND_BLOCK;
    }
    p->channels = channels;
    p->bytes = PcmBytesOf(channels, p->samples);

    if (TestSourceControlPack(pack + SourceControlDistance, p->system) != SpeedTest::Normal) {
        std::memset(pcm, 0, RefusedClearBytes);
        return DV_AUDIO_BAD_SOURCE_CONTROL;
    }

    const uint32_t code = p->qu != 0 ? InvalidCode12Pair : InvalidCode16Pair;
    const DecodeArrangement arrangement = ArrangementOf(*p);
    DecodeAndConceal(KernelsFor(p->system), arrangement, arrangement == DecodeArrangement::Stereo16 ? frame : block,
                     pcm, p->samples, code);
    return DV_AUDIO_OK;
}

}  // namespace
}  // namespace tessivox

extern "C" TESSIVOX_API int32_t TESSIVOX_CALL DV_AudioDec(const uint8_t* frame, int16_t* pcm, DV_AudioParam* param) {
    tessivox::LibraryLockGuard lock;
    return tessivox::AudioDec(frame, pcm, param);
}
