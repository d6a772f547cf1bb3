// DV_AudioInfo: the source packs of both channel blocks into two records,
// with the source control pack test of each; no sample is decoded.
#include "format/aaux_read.h"
#include "format/system_layout.h"
#include "platform/library_lock.h"
#include "tessivox.h"

namespace tessivox {
namespace {

void ReadBlockParams(const uint8_t* pack, DV_AudioParam* param) {
    ReadSourcePack(pack, param);
    if (const int32_t channels = DecodedChannels(*param); channels != 0) {
        param->channels = channels;
    }
    param->bytes = PcmBytesOf(param->channels, param->samples);
}

int32_t AudioInfo(const uint8_t* frame, DV_AudioParam* first, DV_AudioParam* second) {
    const uint8_t* firstPack = frame + FirstSourcePack;
    if (!HasSourcePack(firstPack)) {
        return DV_AUDIO_NO_SOURCE_PACK;
    }
    ReadBlockParams(firstPack, first);
    const SpeedTest firstSpeed = TestSourceControlPack(firstPack + SourceControlDistance, first->system);
    if (firstSpeed == SpeedTest::Refused) {
        return DV_AUDIO_BAD_SOURCE_CONTROL;
    }

    const uint8_t* secondPack = frame + LayoutFor(first->system).SourcePack(1);
    if (!HasSourcePack(secondPack)) {
        return DV_AUDIO_NO_SOURCE_PACK;
    }
    ReadBlockParams(secondPack, second);
    // At most one channel block may say "no information" (0xFF).
    const SpeedTest secondSpeed = TestSourceControlPack(secondPack + SourceControlDistance, second->system);
    if (secondSpeed == SpeedTest::Refused ||
        (secondSpeed == SpeedTest::NoInformation && firstSpeed == SpeedTest::NoInformation)) {
        return DV_AUDIO_BAD_SOURCE_CONTROL;
    }
    return DV_AUDIO_OK;
}

}  // namespace
}  // namespace tessivox

extern "C" TESSIVOX_API int32_t TESSIVOX_CALL DV_AudioInfo(const uint8_t* frame, DV_AudioParam* first,
                                                           DV_AudioParam* second) {
    tessivox::LibraryLockGuard lock;
    return tessivox::AudioInfo(frame, first, second);
}
