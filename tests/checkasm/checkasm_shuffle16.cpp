// checkasm rows of the 16-bit shuffle.
#include "checkasm/checkasm.h"

namespace checkasm {
namespace {

void CheckShuffle(const Pair& k, Input& in, int channels) {
    const SystemLayout& l = k.ref.layout;
    const auto pcm = RandomPcm(in, channels * l.samples16);
    const auto pcmBefore = pcm.Contents();
    const oracle::Guarded frame(oracle::RandomFrame(in.system, in.seed));
    for (int block = 0; block < (channels == 1 ? 2 : 1); ++block) {
        CompareOutputs(channels == 1 ? "mono" : "stereo", frame, [&](int which, oracle::Guarded& f) {
            const SystemKernels& s = which == 0 ? k.ref : k.var;
            if (channels == 1) {
                s.shuffleMono16(f.data() + block * l.secondBlock, reinterpret_cast<const int16_t*>(pcm.data()),
                                l.blockOffsets);
            } else {
                s.shuffleStereo16(f.data(), reinterpret_cast<const int16_t*>(pcm.data()), l.blockOffsets,
                                  l.secondBlock);
            }
        });
    }
    EXPECT_EQ(pcm.Contents(), pcmBefore);
}

void CheckShuffleMono(const Pair& k, Input& in) { CheckShuffle(k, in, 1); }
void CheckShuffleStereo(const Pair& k, Input& in) { CheckShuffle(k, in, 2); }

constexpr Row Rows[] = {
    {"ShuffleMono16", Replaced<&SystemKernels::shuffleMono16>, CheckShuffleMono,
     [](const SystemKernels& k, BenchBuffers& b) {
         k.shuffleMono16(b.frame.data(), b.pcm.data(), k.layout.blockOffsets);
     }},
    {"ShuffleStereo16", Replaced<&SystemKernels::shuffleStereo16>, CheckShuffleStereo,
     [](const SystemKernels& k, BenchBuffers& b) {
         k.shuffleStereo16(b.frame.data(), b.pcm.data(), k.layout.blockOffsets, k.layout.secondBlock);
     }},
};

INSTANTIATE_TEST_SUITE_P(Shuffle16, Checkasm, testing::ValuesIn(CasesOf(Rows)), CaseName);

}  // namespace

std::span<const Row> Shuffle16Rows() { return Rows; }

}  // namespace checkasm
