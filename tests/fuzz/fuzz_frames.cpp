// DV_AudioInfo and DV_AudioDec on frames expanded from a description: the
// system, both channel blocks' packs, audio and planted invalid codes. Status,
// every record word and every PCM byte must equal what the oracle reads from the
// same frame; the frame buffer is exactly as long as the system at byte 4326
// names (DV_AudioInfo gets a 120000-byte copy), the PCM buffer exactly the
// documented 7836 bytes.
#include <climits>

#include "fuzz_support.h"

namespace {

using namespace fuzz;

enum Field : size_t { System, InitArg, SecondBlock, SecondChannel, RecordFill, PcmFill, Threads, Fields };

// 0, 1 or anything else.
uint32_t Class(int32_t v) { return v == 0 || v == 1 ? static_cast<uint32_t>(v) : 2; }

void CheckDecode(const std::vector<uint8_t>& frame, int32_t secondBlock, int32_t secondChannel, uint8_t recordFill,
                 uint8_t pcmFill) {
    CheckAudioDec("DV_AudioDec", frame, secondBlock, secondChannel, recordFill, pcmFill,
                  [&](const oracle::Decoding& d) {
                      DecodingBehaviour(1, frame.data(), d)
                          .Add(Class(secondBlock), 3)
                          .Add(Class(secondChannel), 3)
                          .Observe();
                  });
}

}  // namespace

const Schema& fuzz::DescriptionSchema() {
    static const Schema schema = [] {
        Schema s(Fields);
        s[InitArg] = WordField({0, 1, -1, INT_MIN, INT_MAX});
        s[SecondBlock] = WordField({0, 1, -1, 2, INT_MIN, INT_MAX, 256});
        s[SecondChannel] = WordField({0, 1, 2, -1, INT_MIN, 257, 3});
        s[RecordFill].plausible = {0x6B, 0x00, 0xFF, 0x01, 0x02};
        s[PcmFill].plausible = {0xC5, 0x00, 0x80};
        AddFrameFields(s);
        return s;
    }();
    return schema;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Description d(DescriptionSchema(), data, size);
    const int system = static_cast<int>(d.Raw(System) & 1);
    const std::vector<uint8_t> built = BuildFrame(d, Fields, system, d.Tail(), d.TailSize());
    const int named = built[4323] == 0x50 ? built[4326] >> 5 & 1 : 0;
    std::vector<uint8_t> frame(FrameBytes(named));
    std::copy_n(built.begin(), std::min(built.size(), frame.size()), frame.begin());
    const auto recordFill = static_cast<uint8_t>(d.Value(RecordFill));
    const auto pcmFill = static_cast<uint8_t>(d.Value(PcmFill));
    const int32_t initArg = d.Value(InitArg);

    const std::vector<uint8_t> info(frame.begin(), frame.begin() + 120000);
    DV_AudioParam first = FilledParam(recordFill), second = FilledParam(recordFill);
    oracle::Record wantFirst = ToRecord(first), wantSecond = ToRecord(second);
    const int status = oracle::ExpectAudioInfo(info.data(), wantFirst, wantSecond);
    Behaviour(2)
        .Add(static_cast<uint32_t>(status), 6)
        .Add(static_cast<uint32_t>(oracle::ControlSpeed(info.data(), 4320, wantFirst[oracle::System])), 3)
        .Add(wantFirst[oracle::Chn] != 0 && wantFirst[oracle::AudioMode] > 2, 2)
        .Add(wantFirst[oracle::MaxSamplesWord] == 0, 2)
        .Add(wantSecond[oracle::System] != wantFirst[oracle::System], 2)
        .Observe();
    CheckStatus("DV_AudioInfo", DV_AudioInfo(info.data(), &first, &second), status);
    CheckRecord("DV_AudioInfo first", first, wantFirst);
    CheckRecord("DV_AudioInfo second", second, wantSecond);
    CheckBytes("DV_AudioInfo frame", info, std::vector<uint8_t>(frame.begin(), frame.begin() + 120000));
    ExpectLockFree(initArg);

    for (int32_t secondBlock : {0, 1}) {
        for (int32_t secondChannel : {0, 1}) CheckDecode(frame, secondBlock, secondChannel, recordFill, pcmFill);
    }
    RunOnceOrTwice((d.Raw(Threads) & 3) == 1, [&] {
        CheckDecode(frame, d.Value(SecondBlock), d.Value(SecondChannel), recordFill, pcmFill);
    });
    ExpectLockFree(initArg);
    return 0;
}
