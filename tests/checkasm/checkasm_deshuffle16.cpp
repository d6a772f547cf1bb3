// checkasm rows of the 16-bit de-shuffle.
#include "checkasm/checkasm.h"

namespace checkasm {
namespace {

void CheckDeshuffleMono(const Pair& k, Input& in) {
    const auto frame = RandomAudioFrame(in);
    const SystemLayout& l = k.ref.layout;
    for (int block = 0; block < 2; ++block) {
        CompareOutputs("mono", oracle::Guarded(2 * l.samples16, 0x99), [&](int which, oracle::Guarded& pcm) {
            (which == 0 ? k.ref : k.var)
                .deshuffleMono16(frame.data() + block * l.secondBlock, pcm.pcm(), l.blockOffsets);
        });
    }
}

void CheckDeshuffleStereo(const Pair& k, Input& in) {
    const auto frame = RandomAudioFrame(in);
    const SystemLayout& l = k.ref.layout;
    CompareOutputs("stereo", oracle::Guarded(4 * l.samples16, 0x99), [&](int which, oracle::Guarded& pcm) {
        (which == 0 ? k.ref : k.var).deshuffleStereo16(frame.data(), pcm.pcm(), l.blockOffsets, l.secondBlock);
    });
}

template <int Channels>
void CheckDeshuffleScan(const Pair& k, Input& in) {
    const SystemLayout& l = k.ref.layout;
    const auto run = [&](const std::vector<uint8_t>& frame, int32_t count, uint32_t code, const std::string& what) {
        bool found[2] = {};
        CompareOutputs(
            what.c_str(), oracle::Guarded(2 * Channels * l.samples16, 0x99), [&](int which, oracle::Guarded& pcm) {
                const SystemKernels& s = which == 0 ? k.ref : k.var;
                found[which] =
                    Channels == 1
                        ? s.deshuffleScanMono16(frame.data(), pcm.pcm(), l.blockOffsets, count, code)
                        : s.deshuffleScanStereo16(frame.data(), pcm.pcm(), l.blockOffsets, l.secondBlock, count, code);
            });
        EXPECT_EQ(found[0], found[1]) << what;
    };
    const auto random = RandomAudioFrame(in);
    const auto clean = CleanFrame(in);
    for (int32_t count : ScanCounts(l)) {
        for (uint32_t code : Codes) run(random, count, code, "random, count " + std::to_string(count));
        for (int channel = 0; channel < Channels; ++channel) {
            auto edge = clean;
            if (count < l.samples16) oracle::PutSample16(edge.data(), in.system, channel, count, Invalid16);
            run(edge, count, InvalidCode16Pair,
                "code only at count " + std::to_string(count) + ", channel " + std::to_string(channel));
            if (count > 0) {
                oracle::PutSample16(edge.data(), in.system, channel, count - 1, Invalid16);
                run(edge, count, InvalidCode16Pair,
                    "code at count - 1 = " + std::to_string(count - 1) + ", channel " + std::to_string(channel));
            }
        }
    }
}

constexpr Row Rows[] = {
    {"DeshuffleMono16", Replaced<&SystemKernels::deshuffleMono16>, CheckDeshuffleMono,
     [](const SystemKernels& k, BenchBuffers& b) {
         k.deshuffleMono16(b.frame.data(), b.pcm.data(), k.layout.blockOffsets);
     }},
    {"DeshuffleStereo16", Replaced<&SystemKernels::deshuffleStereo16>, CheckDeshuffleStereo,
     [](const SystemKernels& k, BenchBuffers& b) {
         k.deshuffleStereo16(b.frame.data(), b.pcm.data(), k.layout.blockOffsets, k.layout.secondBlock);
     }},
    {"DeshuffleScanMono16", Replaced<&SystemKernels::deshuffleScanMono16>, CheckDeshuffleScan<1>,
     [](const SystemKernels& k, BenchBuffers& b) {
         k.deshuffleScanMono16(b.frame.data(), b.pcm.data(), k.layout.blockOffsets, b.count, InvalidCode16Pair);
     }},
    {"DeshuffleScanStereo16", Replaced<&SystemKernels::deshuffleScanStereo16>, CheckDeshuffleScan<2>,
     [](const SystemKernels& k, BenchBuffers& b) {
         k.deshuffleScanStereo16(b.frame.data(), b.pcm.data(), k.layout.blockOffsets, k.layout.secondBlock, b.count,
                                 InvalidCode16Pair);
     }},
};

INSTANTIATE_TEST_SUITE_P(Deshuffle16, Checkasm, testing::ValuesIn(CasesOf(Rows)), CaseName);

}  // namespace

std::span<const Row> Deshuffle16Rows() { return Rows; }

}  // namespace checkasm
