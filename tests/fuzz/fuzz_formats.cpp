// DVDecodeAudio and DVEncodeAudio with every DVAudioFormat field from the
// description (values outside the decision tables included) on a frame expanded
// from it. Decoding must leave exactly the oracle's reading of the frame in a
// PCM buffer of exactly the bytes its arrangement converts; encoding, from a PCM
// buffer of exactly the bytes its kernel reads, must leave exactly the frame the
// oracle writes: the same audio data and no other byte changed.
#include <climits>
#include <memory>

#include "fuzz_support.h"

namespace {

using namespace fuzz;

enum Field : size_t {
    FormatSystem, Reserved, Quantization, FourChannel, Independent, Channel, Samples,
    InitArg, PcmFill, Threads, Fields
};

}  // namespace

const Schema& fuzz::DescriptionSchema() {
    static const Schema schema = [] {
        Schema s(Fields);
        s[FormatSystem] = WordField({0, 1, 2, -1, INT_MIN, INT_MAX});
        s[Reserved] = WordField({});
        s[Quantization] = WordField({0, 1, 2, -1});
        s[FourChannel] = WordField({0, 1, 2, -1, INT_MIN});
        s[Independent] = WordField({0, 1, 2, -1});
        s[Channel] = WordField({0, 1, 2, 3, 4, -1, INT_MIN, INT_MAX});
        s[Samples] = WordField({1600, 1620, 1080, 1296, 1944, 0, -1, 1, 1079, 1081, 1295, 1297, 1619, 1621, 1943,
                                1945, INT_MIN, INT_MAX, 1264, 1053});
        s[InitArg] = WordField({0, 1, -1, INT_MIN, INT_MAX});
        s[PcmFill].plausible = {0xC5, 0x00, 0x80};
        AddFrameFields(s);
        AddPcmFields(s);
        return s;
    }();
    return schema;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Description d(DescriptionSchema(), data, size);
    DVAudioFormat f;
    f.system = d.Value(FormatSystem);
    f.reserved = d.Value(Reserved);
    f.quantization = d.Value(Quantization);
    f.four_channel = d.Value(FourChannel);
    f.independent = d.Value(Independent);
    f.channel = d.Value(Channel);
    f.samples = d.Value(Samples);
    const DVAudioFormat request = f;
    const bool twoThreads = (d.Raw(Threads) & 3) == 1;
    const int system = f.system != 0 ? 1 : 0;
    const std::vector<uint8_t> frame = BuildFrame(d, Fields, system, d.Tail(), d.TailSize());

    const oracle::Decoding dec = oracle::ExpectDecodeAudio(ToFormat(f));
    const size_t decBytes = dec.status == 0 ? static_cast<size_t>(oracle::PcmBytesOf(system, dec.layout)) : 4;
    std::vector<uint8_t> wantPcm(decBytes, static_cast<uint8_t>(d.Value(PcmFill)));
    const std::vector<uint8_t> before = wantPcm;
    oracle::ApplyDecoding(frame.data(), dec, wantPcm);
    DecodingBehaviour(3, frame.data(), dec)
        .Add(f.quantization == 0 || f.quantization == 1 ? static_cast<uint32_t>(f.quantization) : 2, 3)
        .Observe();
    RunOnceOrTwice(twoThreads, [&] {
        std::vector<uint8_t> pcm = before;
        const std::vector<uint8_t> original = frame;
        CheckStatus("DVDecodeAudio", DVDecodeAudio(frame.data(), reinterpret_cast<int16_t*>(pcm.data()), &f),
                    dec.status);
        CheckBytes("DVDecodeAudio PCM", pcm, wantPcm);
        CheckBytes("DVDecodeAudio frame", frame, original);
        FUZZ_CHECK(std::memcmp(&f, &request, sizeof f) == 0);
    });
    ExpectLockFree(d.Value(InitArg));

    const oracle::Encoding enc = oracle::ExpectEncodeAudio(ToFormat(f));
    const size_t encBytes = oracle::PcmBytesRead(enc);
    const std::vector<uint8_t> source = BuildPcm(d, Fields + FrameFields, encBytes, d.Tail(), d.TailSize());
    // Exactly encBytes on the heap, even when that is none.
    const std::unique_ptr<uint8_t[]> pcm(new uint8_t[encBytes]);
    std::copy(source.begin(), source.end(), pcm.get());
    std::vector<uint8_t> wantFrame = frame;
    oracle::ApplyEncoding(enc, source.data(), wantFrame);
    EncodingBehaviour(4, enc, source.data())
        .Add(f.independent == 0 || f.independent == 1 ? static_cast<uint32_t>(f.independent) : 2, 3)
        .Observe();
    RunOnceOrTwice(twoThreads, [&] {
        std::vector<uint8_t> out = frame;
        CheckStatus("DVEncodeAudio", DVEncodeAudio(out.data(), reinterpret_cast<const int16_t*>(pcm.get()), &f),
                    enc.status);
        CheckEncodedFrame("DVEncodeAudio", out, wantFrame, frame);
        FUZZ_CHECK(std::equal(source.begin(), source.end(), pcm.get()));
        FUZZ_CHECK(std::memcmp(&f, &request, sizeof f) == 0);
    });
    ExpectLockFree(d.Value(InitArg));
    return 0;
}
