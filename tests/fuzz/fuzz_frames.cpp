// Whole frames from the fuzzer's bytes, shaped so that the AAUX packs are often
// valid: the first bytes choose the system, the pack fields and the source
// control PC3 of both channel blocks, the rest fills the frame. Then
// DV_AudioInfo, and DV_AudioDec into a PCM buffer of exactly the documented
// 7836 bytes for both channel blocks and several second_channel values. The
// frame buffer is exactly as long as the system its first source pack names.
#include "fuzz_support.h"

namespace {

using namespace fuzz;

constexpr size_t PcmBytes = DV_AUDIO_DEC_PCM_BYTES;
constexpr uint8_t Pattern = 0xC5;

uint8_t ControlPc3(uint8_t choice, uint8_t raw) {
    static constexpr uint8_t Known[] = {0xA0, 0xF8, 0xE4, 0xFF, 0x20, 0xA0, 0xA0};
    return choice < sizeof Known ? Known[choice] : raw;
}

void WritePacks(std::vector<uint8_t>& frame, Input& in, int32_t system, int block) {
    const int seq = block * (system == 0 ? 5 : 6);
    const size_t at = 12000u * seq + 480 + 1280 * (seq % 2 == 0 ? 3 : 0);
    const uint8_t flags = in.Byte();
    const uint8_t pc2 = in.Byte();
    const uint8_t pc4 = in.Byte();
    const uint8_t pc1 = in.Byte();
    const uint8_t control = in.Byte();
    const uint8_t raw = in.Byte();
    // Mostly the frame's own system; bit 1 names the other one.
    const int32_t packSystem = (flags & 2) ? 1 - system : system;
    if (!(flags & 1)) {
        frame[at + 3] = 0x50;
        frame[at + 4] = pc1;
        frame[at + 5] = pc2 & 0x7F;
        frame[at + 6] = static_cast<uint8_t>(0x80 | packSystem << 5 | (raw & 0x5F));
        frame[at + 7] = static_cast<uint8_t>((pc4 & 0xC0) | ((pc4 >> 3) % 4) << 3 | (pc4 & 7) % 3 | (flags & 0x80 ? pc4 & 0x3F : 0));
    }
    if (!(flags & 4)) {
        frame[at + 1283] = 0x51;
        frame[at + 1286] = ControlPc3(control % 8, raw);
    }
}

size_t ConvertedBytes(const DV_AudioParam& p) {
    if (p.chn == 0) return (p.pa == 0 ? 4u : 2u) * Capacity16(p.system);
    return (p.audio_mode == 0 ? 4u : 2u) * Capacity12(p.system);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const int32_t system = in.Byte() & 1;
    // The next 12 bytes shape the packs of both channel blocks.
    const size_t packBytes = std::min<size_t>(size - std::min<size_t>(size, 1), 12);
    Input packs(data + std::min<size_t>(size, 1), packBytes);
    in.Skip(12);
    std::vector<uint8_t> bytes(FrameBytes(1));
    in.Fill(bytes.data(), bytes.size());
    WritePacks(bytes, packs, system, 0);
    WritePacks(bytes, packs, system, 1);
    const int32_t named = bytes[4323] == 0x50 ? (bytes[4326] >> 5) & 1 : 0;
    std::vector<uint8_t> frame(bytes.begin(), bytes.begin() + static_cast<long>(FrameBytes(named)));
    const std::vector<uint8_t> original = frame;

    DV_AudioParam first = SentinelParam(), second = SentinelParam();
    const int32_t info = DV_AudioInfo(frame.data(), &first, &second);
    FUZZ_CHECK(info == 0 || info == 2 || info == 5);
    FUZZ_CHECK(frame == original);
    ExpectLockFree();

    for (int32_t secondBlock : {0, 1}) {
        for (int32_t secondChannel : {0, 1, 2}) {
            std::vector<uint8_t> pcm(PcmBytes, Pattern);
            DV_AudioParam p = SentinelParam();
            p.second_block = secondBlock;
            p.second_channel = secondChannel;
            const int32_t status = DV_AudioDec(frame.data(), reinterpret_cast<int16_t*>(pcm.data()), &p);
            ExpectLockFree();
            FUZZ_CHECK(frame == original);
            FUZZ_CHECK(p.second_block == secondBlock && p.second_channel == secondChannel);
            size_t untouchedFrom = 0;
            switch (status) {
                case 0:
                    untouchedFrom = ConvertedBytes(p);
                    FUZZ_CHECK(p.channels == 1 || p.channels == 2);
                    break;
                case 5:
                    for (size_t i = 0; i < 4320; ++i) FUZZ_CHECK(pcm[i] == 0);
                    untouchedFrom = 4320;
                    break;
                case 2:
                case 6:
                case 8:
                    break;
                default:
                    FUZZ_CHECK(!"unexpected status");
            }
            for (size_t i = untouchedFrom; i < pcm.size(); ++i) FUZZ_CHECK(pcm[i] == Pattern);
            if (status == 0 && info == 0 && secondBlock == 0) {
                FUZZ_CHECK(p.samples == first.samples && p.system == first.system);
            }
        }
    }
    return 0;
}
