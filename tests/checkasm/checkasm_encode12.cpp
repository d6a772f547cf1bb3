// checkasm rows of the 12-bit encoders.
#include "checkasm/checkasm.h"

namespace checkasm {
namespace {

// Every 16-bit sample value goes through the pair encoder, -32768 at both
// ends of each buffer, into both channel blocks of a guarded random frame.
void CheckEncode12Pair(const Pair& k, Input& in) {
    const SystemLayout& l = k.ref.layout;
    const size_t samples = 2 * static_cast<size_t>(l.groups12);
    const oracle::Guarded frame(oracle::RandomFrame(in.system, in.seed));
    for (uint32_t first = 0; first < 65536; first += samples) {
        oracle::Guarded pcm(2 * samples);
        for (size_t i = 0; i < samples; ++i) {
            pcm.SetSample(i, static_cast<int16_t>((first + i + in.seed) & 0xFFFF));
        }
        pcm.SetSample(0, Invalid16);
        pcm.SetSample(samples - 1, Invalid16);
        const auto pcmBefore = pcm.Contents();
        const int block = (first / samples) % 2;
        const std::string what = "samples from " + std::to_string(first) + ", channel block " + std::to_string(block);
        CompareOutputs(what.c_str(), frame, [&](int which, oracle::Guarded& f) {
            (which == 0 ? k.ref : k.var)
                .encode12Pair(f.data() + block * l.secondBlock, reinterpret_cast<const int16_t*>(pcm.data()),
                              l.blockOffsets);
        });
        EXPECT_EQ(pcm.Contents(), pcmBefore) << what;
        if (testing::Test::HasFailure()) return;
    }
}

// Counts on the edges of rows, of row quads and of four-column steps, and
// those of real frames, into one channel block or the other.
void CheckEncode12First(const Pair& k, Input& in) {
    const SystemLayout& l = k.ref.layout;
    const int32_t p = l.groups12 / 24;
    std::vector<int32_t> counts = {-1, 0, 1053, 1264};
    for (int32_t row : {0, 1, 3, 4, 5, 19, 20, 21, 22, 23, 24}) {
        for (int32_t d : {-1, 0, 1, 4, 5}) counts.push_back(row * p + d);
    }
    const auto pcm = RandomPcm(in, static_cast<size_t>(l.groups12));
    const oracle::Guarded frame(oracle::RandomFrame(in.system, in.seed));
    for (size_t i = 0; i < counts.size(); ++i) {
        const int32_t count = counts[i];
        if (count > l.groups12) continue;
        const int block = static_cast<int>(i + in.seed) % 2;
        const std::string what = "count " + std::to_string(count) + ", channel block " + std::to_string(block);
        CompareOutputs(what.c_str(), frame, [&](int which, oracle::Guarded& f) {
            (which == 0 ? k.ref : k.var)
                .encode12First(f.data() + block * l.secondBlock, reinterpret_cast<const int16_t*>(pcm.data()),
                               l.blockOffsets, count);
        });
    }
}

constexpr Row Rows[] = {
    {"EncodeNonlinear12Pair", Replaced<&SystemKernels::encode12Pair>, CheckEncode12Pair,
     [](const SystemKernels& k, BenchBuffers& b) {
         k.encode12Pair(b.frame.data(), b.pcm.data(), k.layout.blockOffsets);
     }},
    {"EncodeNonlinear12First", Replaced<&SystemKernels::encode12First>, CheckEncode12First,
     [](const SystemKernels& k, BenchBuffers& b) {
         k.encode12First(b.frame.data(), b.pcm.data(), k.layout.blockOffsets, k.layout.groups12);
     }},
};

INSTANTIATE_TEST_SUITE_P(Encode12, Checkasm, testing::ValuesIn(CasesOf(Rows)), CaseName);

}  // namespace

std::span<const Row> Encode12Rows() { return Rows; }

}  // namespace checkasm
