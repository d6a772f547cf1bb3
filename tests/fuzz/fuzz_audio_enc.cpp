// DV_AudioEnc with fuzzed system, qu, smp, channels and samples, from a PCM
// buffer of exactly the bytes its kernel reads; a frame it accepts must read
// back through DV_AudioInfo and DV_AudioDec as encoded.
#include "fuzz_support.h"

namespace {

using namespace fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    DV_AudioParam p = SentinelParam();
    p.system = in.SmallOrWide();
    p.qu = in.SmallOrWide();
    p.smp = in.SmallOrWide();
    p.channels = in.SmallOrWide();
    const uint8_t samplesChoice = in.Byte();
    const int32_t sys = p.system != 0 ? 1 : 0;
    const bool validSmp = p.smp >= 0 && p.smp <= 2;
    p.samples = samplesChoice < 200 && validSmp ? oracle::MinSamples[sys][p.smp] + samplesChoice % 80 - 8 : in.Word();
    const DV_AudioParam request = p;

    const bool accepted = (p.qu == 0 || p.qu == 1) && validSmp;
    const bool twoChannels = p.channels == 2;
    const size_t c16 = Capacity16(sys), c12 = Capacity12(sys);
    const size_t firstPlace = static_cast<size_t>(std::clamp<int32_t>(p.samples, 0, static_cast<int32_t>(c12)));
    size_t pcmBytes = 1;
    if (accepted) pcmBytes = p.qu == 0 ? (twoChannels ? 4 : 2) * c16 : (twoChannels ? 4 * c12 : 2 * firstPlace);
    std::vector<uint8_t> pcm(std::max<size_t>(pcmBytes, 1));
    std::vector<uint8_t> frame(FrameBytes(p.system));
    in.Fill(pcm.data(), pcm.size());
    in.Fill(frame.data(), frame.size());
    const std::vector<uint8_t> original = frame;

    const int32_t status = DV_AudioEnc(frame.data(), reinterpret_cast<const int16_t*>(pcm.data()), &p);
    ExpectLockFree();
    if (!accepted) {
        FUZZ_CHECK(status == 7);
        FUZZ_CHECK(frame == original);
        FUZZ_CHECK(std::memcmp(&p, &request, sizeof p) == 0);
        return 0;
    }
    FUZZ_CHECK(status == 0);
    FUZZ_CHECK(static_cast<uint32_t>(p.af_size) == static_cast<uint32_t>(p.samples) - static_cast<uint32_t>(oracle::MinSamples[sys][p.smp]));
    FUZZ_CHECK(p.ef == 1 && p.lf == 1 && p.ml == 1 && p.tc == 1 && p.sm == 0 && p.stype == 0);

    DV_AudioParam first = SentinelParam(), second = SentinelParam();
    FUZZ_CHECK(DV_AudioInfo(frame.data(), &first, &second) == 0);
    ExpectLockFree();
    const int32_t reported = oracle::MinSamples[sys][p.smp] + (p.af_size & 0x3F);
    for (const DV_AudioParam* r : {&first, &second}) {
        FUZZ_CHECK(r->system == sys && r->smp == p.smp && r->qu == p.qu && r->samples == reported);
    }
    FUZZ_CHECK(first.channels == (twoChannels ? 2 : 1));

    DV_AudioParam d = SentinelParam();
    d.second_block = 0;
    d.second_channel = 0;
    std::vector<uint8_t> out(DV_AUDIO_DEC_PCM_BYTES);
    FUZZ_CHECK(DV_AudioDec(frame.data(), reinterpret_cast<int16_t*>(out.data()), &d) == 0);
    ExpectLockFree();
    const size_t compared = p.qu == 1 && !twoChannels ? firstPlace : pcmBytes / 2;
    for (size_t i = 0; i < compared; ++i) {
        const int16_t x = Sample(pcm, i);
        FUZZ_CHECK(Sample(out, i) == (p.qu == 1 ? Through12(x) : Through16(x)));
    }
    return 0;
}
