// DV_AudioEnc with system, qu, smp, channels and samples from the description,
// on a frame expanded from it and from a PCM buffer of exactly the bytes its
// kernel reads. The frame must come out as the oracle writes it: the audio data
// of the channel blocks the kernel fills (12-bit first-place groups only below
// the clamped count), the expected source and source control packs in every
// sequence, and no other byte changed; every record word as the oracle derives
// it. The encoded frame then reads through DV_AudioInfo and DV_AudioDec (both
// channel blocks) as the oracle reads it.
#include <climits>
#include <memory>

#include "fuzz_support.h"

namespace {

using namespace fuzz;

enum Field : size_t {
    ParamSystem, ParamQu, ParamSmp, ParamChannels, SamplesNearMinimum, SamplesWide, InitArg, RecordFill,
    SecondBlock, SecondChannel, Threads, Fields
};

void CheckReadBack(const std::vector<uint8_t>& frame, int32_t secondBlock, int32_t secondChannel) {
    CheckAudioDec("DV_AudioDec of the encoded frame", frame, secondBlock, secondChannel, 0x6B, 0xC5,
                  [&](const oracle::Decoding& d) { DecodingBehaviour(6, frame.data(), d).Observe(); });
}

}  // namespace

const Schema& fuzz::DescriptionSchema() {
    static const Schema schema = [] {
        Schema s(Fields);
        s[ParamSystem] = WordField({0, 1, 2, -1, INT_MIN, INT_MAX});
        s[ParamQu] = WordField({0, 1, 2, -1, 7});
        s[ParamSmp] = WordField({0, 1, 2, 3, -1, 7, INT_MIN});
        s[ParamChannels] = WordField({2, 1, 0, 3, -1, INT_MIN});
        s[SamplesWide] = WordField({INT_MIN, INT_MAX, 0, -1, 1080, 1081, 1296, 1297, 1620, 1944});
        s[InitArg] = WordField({0, 1, -1, INT_MIN, INT_MAX});
        s[RecordFill].plausible = {0x6B, 0x00, 0xFF};
        s[SecondBlock] = WordField({1, 0, -1, 2, INT_MIN});
        s[SecondChannel] = WordField({0, 1, 2, -1});
        AddFrameFields(s);
        AddPcmFields(s);
        return s;
    }();
    return schema;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Description d(DescriptionSchema(), data, size);
    DV_AudioParam p = FilledParam(static_cast<uint8_t>(d.Value(RecordFill)));
    p.system = d.Value(ParamSystem);
    p.qu = d.Value(ParamQu);
    p.smp = d.Value(ParamSmp);
    p.channels = d.Value(ParamChannels);
    const int system = p.system != 0 ? 1 : 0;
    const uint32_t near = d.Raw(SamplesNearMinimum);
    p.samples = near < 200 && p.smp >= 0 && p.smp <= 2 ? oracle::MinSamples[system][p.smp] + static_cast<int32_t>(near % 80) - 8
                                                       : d.Value(SamplesWide);
    const oracle::Record request = ToRecord(p);
    oracle::Record wantRecord = request;
    const oracle::Encoding enc = oracle::ExpectAudioEnc(wantRecord);
    const bool twoThreads = (d.Raw(Threads) & 3) == 1;

    const std::vector<uint8_t> frame = BuildFrame(d, Fields, system, d.Tail(), d.TailSize());
    const size_t pcmBytes = oracle::PcmBytesRead(enc);
    const std::vector<uint8_t> source = BuildPcm(d, Fields + FrameFields, pcmBytes, d.Tail(), d.TailSize());
    const std::unique_ptr<uint8_t[]> pcm(new uint8_t[pcmBytes]);
    std::copy(source.begin(), source.end(), pcm.get());
    const uint32_t afSize = static_cast<uint32_t>(wantRecord[oracle::AfSize]);
    EncodingBehaviour(5, enc, source.data())
        .Add(p.smp >= 0 && p.smp <= 2 ? static_cast<uint32_t>(p.smp) : 3, 4)
        .Add(afSize < 64 ? 0 : afSize < 0x80000000u ? 1 : 2, 3)
        .Add(p.channels == 2, 2)
        .Observe();
    std::vector<uint8_t> wantFrame = frame;
    if (enc.status == 0) {
        oracle::ApplyEncoding(enc, source.data(), wantFrame);
        oracle::ApplyEncodedPacks(request, wantFrame);
    }

    RunOnceOrTwice(twoThreads, [&] {
        std::vector<uint8_t> out = frame;
        DV_AudioParam param = p;
        CheckStatus("DV_AudioEnc", DV_AudioEnc(out.data(), reinterpret_cast<const int16_t*>(pcm.get()), &param),
                    enc.status);
        CheckRecord("DV_AudioEnc", param, wantRecord);
        CheckEncodedFrame("DV_AudioEnc", out, wantFrame, frame);
        FUZZ_CHECK(std::equal(source.begin(), source.end(), pcm.get()));
    });
    ExpectLockFree(d.Value(InitArg));
    if (enc.status != 0) return 0;

    // The packs stand in every sequence, so both channel blocks read back.
    const std::vector<uint8_t> info(wantFrame.begin(), wantFrame.begin() + 120000);
    DV_AudioParam first = FilledParam(0x6B), second = FilledParam(0x6B);
    oracle::Record wantFirst = ToRecord(first), wantSecond = ToRecord(second);
    const int infoStatus = oracle::ExpectAudioInfo(info.data(), wantFirst, wantSecond);
    FUZZ_CHECK(infoStatus == 0);
    CheckStatus("DV_AudioInfo of the encoded frame", DV_AudioInfo(info.data(), &first, &second), infoStatus);
    CheckRecord("DV_AudioInfo first of the encoded frame", first, wantFirst);
    CheckRecord("DV_AudioInfo second of the encoded frame", second, wantSecond);
    RunOnceOrTwice(twoThreads, [&] {
        CheckReadBack(wantFrame, 0, d.Value(SecondChannel));
        CheckReadBack(wantFrame, d.Value(SecondBlock), d.Value(SecondChannel));
    });
    ExpectLockFree(d.Value(InitArg));
    return 0;
}
