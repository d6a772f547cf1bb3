// checkasm rows of concealment.
#include "checkasm/checkasm.h"

namespace checkasm {
namespace {

// Concealment over every count up to a few past the 16-bit capacity, which
// covers odd counts, runs of codes at the start and at the end of a count, and
// the largest count decoding passes (1959 sample frames).
template <int Channels>
void CheckConceal(const Pair& k, Input& in) {
    constexpr size_t Frames = 1959;
    auto start = RandomPcm(in, Channels * Frames);
    for (size_t i = 0; i < 2 * Channels; ++i) start.SetSample(i, Invalid16);
    const auto counts = [] {
        std::vector<int32_t> c = {-1, 0};
        for (int32_t n = 1; n <= 40; ++n) c.push_back(n);
        for (int32_t n : {1053, 1079, 1080, 1295, 1296, 1579, 1600, 1619, 1620, 1643, 1943, 1944, 1958, 1959}) {
            c.push_back(n);
        }
        return c;
    }();
    for (uint32_t code : Codes) {
        for (int32_t count : counts) {
            const std::string what = "count " + std::to_string(count) + ", code " + std::to_string(code);
            CompareOutputs(what.c_str(), start, [&](int which, oracle::Guarded& pcm) {
                const SystemKernels& s = which == 0 ? k.ref : k.var;
                (Channels == 1 ? s.concealMono : s.concealStereo)(pcm.pcm(), count, code);
            });
        }
    }
}

constexpr Row Rows[] = {
    {"ConcealMono", Replaced<&SystemKernels::concealMono>, CheckConceal<1>,
     [](const SystemKernels& k, BenchBuffers& b) { k.concealMono(b.pcm.data(), b.count, InvalidCode16Pair); }},
    {"ConcealStereo", Replaced<&SystemKernels::concealStereo>, CheckConceal<2>,
     [](const SystemKernels& k, BenchBuffers& b) { k.concealStereo(b.pcm.data(), b.count, InvalidCode16Pair); }},
};

INSTANTIATE_TEST_SUITE_P(Conceal, Checkasm, testing::ValuesIn(CasesOf(Rows)), CaseName);

}  // namespace

std::span<const Row> ConcealRows() { return Rows; }

}  // namespace checkasm
