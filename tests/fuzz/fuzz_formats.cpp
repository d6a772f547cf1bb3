// Every field of DVAudioFormat from the fuzzer (values outside the decision
// tables included), then DVDecodeAudio into a PCM buffer of exactly the bytes
// its arrangement converts and DVEncodeAudio from a PCM buffer of exactly the
// bytes its kernel reads; encoding then decoding the same arrangement must
// return the PCM.
#include "fuzz_support.h"

namespace {

using namespace fuzz;

struct Decoding {
    int32_t status;
    size_t bytes;  // PCM bytes written
};

Decoding ExpectedDecoding(const DVAudioFormat& f) {
    const size_t c16 = Capacity16(f.system != 0), c12 = Capacity12(f.system != 0);
    if (f.four_channel == 0 && f.independent == 0) return {0, 4 * c16};
    if (f.four_channel == 0) return f.channel == 0 || f.channel == 1 ? Decoding{0, 2 * c16} : Decoding{6, 0};
    if (f.independent == 0) return f.channel == 0 || f.channel == 1 ? Decoding{0, 4 * c12} : Decoding{6, 0};
    return f.channel >= 0 && f.channel <= 3 ? Decoding{0, 2 * c12} : Decoding{6, 0};
}

struct Encoding {
    int32_t status;
    size_t bytes;     // PCM bytes read
    int block;        // channel block written, -1 for both
    DVAudioFormat readBack;  // the DVDecodeAudio arrangement that returns it
    size_t compared;  // samples of the read-back that must match
};

Encoding ExpectedEncoding(const DVAudioFormat& f) {
    const int32_t sys = f.system;
    const size_t c16 = Capacity16(sys != 0), c12 = Capacity12(sys != 0);
    if (f.four_channel != 0 && f.four_channel != 1) return {7, 0, 0, {}, 0};
    if (f.four_channel == 0) {
        if (f.independent == 0) return {0, 4 * c16, -1, {sys, 0, 0, 0, 0, 0, 0}, 2 * c16};
        const int block = f.independent == 1 && f.channel == 1 ? 1 : 0;
        return {0, 2 * c16, block, {sys, 0, 0, 0, 1, block, 0}, c16};
    }
    if (f.independent == 0) {
        const int block = f.channel == 1 ? 1 : 0;
        return {0, 4 * c12, block, {sys, 0, 0, 1, 0, block, 0}, 2 * c12};
    }
    const int block = f.independent == 1 && f.channel >= 2 ? 1 : 0;
    const size_t n = static_cast<size_t>(std::clamp<int32_t>(f.samples, 0, static_cast<int32_t>(c12)));
    return {0, 2 * n, block, {sys, 0, 0, 1, 1, 2 * block, 0}, n};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    DVAudioFormat f;
    f.system = in.SmallOrWide();
    f.reserved = in.Word();
    f.quantization = in.SmallOrWide();
    f.four_channel = in.SmallOrWide();
    f.independent = in.SmallOrWide();
    f.channel = in.SmallOrWide();
    const uint8_t samplesChoice = in.Byte();
    f.samples = samplesChoice < 200 ? 1000 + 3 * samplesChoice : in.Word();
    const DVAudioFormat formatCopy = f;

    std::vector<uint8_t> frame(FrameBytes(f.system));
    in.Fill(frame.data(), frame.size());
    const std::vector<uint8_t> original = frame;

    // Decoding.
    const Decoding dec = ExpectedDecoding(f);
    std::vector<uint8_t> pcm(std::max<size_t>(dec.bytes, 1), 0xC5);
    const int32_t status = DVDecodeAudio(frame.data(), reinterpret_cast<int16_t*>(pcm.data()), &f);
    ExpectLockFree();
    FUZZ_CHECK(status == dec.status);
    FUZZ_CHECK(frame == original);
    FUZZ_CHECK(std::memcmp(&f, &formatCopy, sizeof f) == 0);
    if (status != 0) FUZZ_CHECK(pcm[0] == 0xC5);

    // Encoding, from PCM made of the frame's own bytes.
    const Encoding enc = ExpectedEncoding(f);
    std::vector<uint8_t> source(std::max<size_t>(enc.bytes, 1));
    in.Fill(source.data(), source.size());
    const std::vector<uint8_t> sourceCopy = source;
    const int32_t encStatus = DVEncodeAudio(frame.data(), reinterpret_cast<const int16_t*>(source.data()), &f);
    ExpectLockFree();
    FUZZ_CHECK(encStatus == enc.status);
    FUZZ_CHECK(source == sourceCopy);
    const size_t secondBlock = frame.size() / 2;
    for (size_t i = 0; i < frame.size(); ++i) {
        const int block = i < secondBlock ? 0 : 1;
        const bool owned = encStatus == 0 && oracle::IsAudioData(i) && (enc.block < 0 || enc.block == block);
        if (!owned) FUZZ_CHECK(frame[i] == original[i]);
    }
    if (encStatus != 0) return 0;

    const Decoding back = ExpectedDecoding(enc.readBack);
    std::vector<uint8_t> out(back.bytes);
    FUZZ_CHECK(DVDecodeAudio(frame.data(), reinterpret_cast<int16_t*>(out.data()), &enc.readBack) == 0);
    for (size_t i = 0; i < enc.compared; ++i) {
        const int16_t x = Sample(source, i);
        FUZZ_CHECK(Sample(out, i) == (f.four_channel == 1 ? Through12(x) : Through16(x)));
    }
    return 0;
}
