// checkasm's test and its bench mode. `tessivox_checkasm` runs the rows of
// every family as tests; `tessivox_checkasm --bench` times each kernel slot at
// every level this machine runs and prints the time per call and the speed-up
// over the level below that replaced it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "checkasm/checkasm.h"

namespace checkasm {
namespace {

TEST_P(Checkasm, VariantMatchesScalarReference) {
    const auto [row, system] = GetParam();
    const SystemKernels& ref = KernelsAt(CpuLevel::Scalar, system);
    const CpuLevels& levels = LevelsThisMachineRuns();
    int checked = 0;
    for (int32_t l = 0; l < levels.count; ++l) {
        const SystemKernels& var = KernelsAt(levels.level[l], system);
        if (!row->replaced(ref, var)) continue;
        for (uint32_t s = 0; s < Seeds; ++s) {
            const uint32_t seed = 1000 * static_cast<uint32_t>(system) + 17 * s + 1;
            SCOPED_TRACE(std::string(CpuLevelName(levels.level[l])) + " " + row->name + "_" +
                         (system == 0 ? "525" : "625") + ", seed " + std::to_string(seed));
            Input in{system, seed, std::mt19937(seed)};
            row->check(Pair{ref, var}, in);
            ++checked;
            if (HasFailure()) return;
        }
    }
    if (checked == 0) GTEST_SKIP() << "no variant of " << row->name << " on this machine and build";
}

// The level chosen for decoding is one this machine runs, and every level it
// runs has its own table.
TEST(CheckasmLevels, DetectedLevelIsTheBestThisMachineRuns) {
    const CpuLevels& levels = LevelsThisMachineRuns();
    ASSERT_GE(levels.count, 1);
    EXPECT_EQ(levels.level[0], CpuLevel::Scalar);
    EXPECT_EQ(levels.level[levels.count - 1], DetectedLevel());
    EXPECT_EQ(&KernelsFor(0), &KernelsAt(DetectedLevel(), 0));
    EXPECT_EQ(&KernelsFor(5), &KernelsAt(DetectedLevel(), 1));
    std::printf("CPU level: %s\n", CpuLevelName(DetectedLevel()));
}

double NsPerCall(const Row& row, const SystemKernels& k, BenchBuffers& b) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        int32_t calls = 0;
        const auto start = Clock::now();
        auto now = start;
        do {
            for (int i = 0; i < 16; ++i) row.call(k, b);
            calls += 16;
            now = Clock::now();
        } while (now - start < std::chrono::milliseconds(20));
        best = std::min(best, std::chrono::duration<double, std::nano>(now - start).count() / calls);
    }
    return best;
}

int Bench() {
    const CpuLevels& levels = LevelsThisMachineRuns();
    std::printf("%-30s %-7s %-7s %10s %9s\n", "kernel", "system", "level", "ns/call", "vs below");
    for (auto rows : {Deshuffle16Rows(), Shuffle16Rows(), ConcealRows(), Decode12Rows(), Encode12Rows()}) {
        for (const Row& row : rows) {
            for (int system : {0, 1}) {
                const SystemKernels& ref = KernelsAt(CpuLevel::Scalar, system);
                Input in{system, 1, std::mt19937(1)};
                BenchBuffers b{RandomAudioFrame(in), std::vector<int16_t>(2 * ref.layout.samples16),
                               ref.layout.samples16};
                const SystemKernels* below = nullptr;
                double belowNs = 0;
                for (int32_t l = 0; l < levels.count; ++l) {
                    const SystemKernels& k = KernelsAt(levels.level[l], system);
                    if (below != nullptr && !row.replaced(*below, k)) continue;
                    const double ns = NsPerCall(row, k, b);
                    std::printf("%-30s %-7s %-7s %10.0f", row.name, system == 0 ? "525/60" : "625/50",
                                CpuLevelName(levels.level[l]), ns);
                    if (below != nullptr) std::printf(" %8.2fx", belowNs / ns);
                    std::printf("\n");
                    below = &k;
                    belowNs = ns;
                }
            }
        }
    }
    return 0;
}

}  // namespace
}  // namespace checkasm

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bench") == 0) return checkasm::Bench();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
