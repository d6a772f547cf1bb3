// Writes the seed streams of fuzz_stream into a directory: a few frames each of
// the stream tests' tone fixtures, damaged the way tapes are.
//   make_stream_seeds DIR     (the committed seeds are in tests/fuzz/corpus/stream)
#include <cstdio>
#include <string>
#include <vector>

#include "dv_fixture.h"

namespace {

using namespace fixture;

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> Head(const Frame& f, size_t bytes) { return {f.begin(), f.begin() + bytes}; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_stream_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];

    // 525/60 44.1 kHz stereo: the second frame's even sequences lost their packs, a cut tail.
    {
        Audio a;
        a.smp = 1;
        auto f = ToneFrames(0, a, 2);
        LoseEvenSequencePacks(f[1]);
        WriteFile(dir + "/seed-525-stereo-recovered-tail", Join({Concat(f), Head(f[0], 30000)}));
    }
    // 625/50 32 kHz then 48 kHz, junk between: two segments.
    {
        Audio a32, a48;
        a32.smp = 2;
        auto f = ToneFrames(1, a32, 1);
        auto g = ToneFrames(1, a48, 1);
        WriteFile(dir + "/seed-625-rate-change-junk", Join({f[0], std::vector<uint8_t>(1000, 0), g[0]}));
    }
    // 525/60 12-bit four channels: a frame without packs borrows, invalid codes in odd sequences.
    {
        Audio a;
        a.smp = 2;
        a.twelveBit = true;
        a.secondPair = true;
        auto f = ToneFrames(0, a, 2);
        LoseAllPacks(f[0]);
        FillGroups(
            f[1], [](int s) { return s % 2 == 1; }, 0x800);
        WriteFile(dir + "/seed-525-four12-borrowed-invalid", Concat(f));
    }
    // Junk, a 625/50 12-bit pair, then 525/60 12-bit one channel: a system change.
    {
        Audio a;
        a.smp = 2;
        a.twelveBit = true;
        auto f = ToneFrames(1, a, 1);
        a.channels = 1;
        auto g = ToneFrames(0, a, 1);
        WriteFile(dir + "/seed-625-pair12-then-525-first12", Join({std::vector<uint8_t>(333, 0x1F), f[0], g[0]}));
    }
    // 625/50 12-bit one channel, then 16-bit mono with a dropout in one sequence.
    {
        Audio a;
        a.smp = 2;
        a.twelveBit = true;
        a.channels = 1;
        auto f = ToneFrames(1, a, 1);
        Audio m;
        m.channels = 1;
        auto g = ToneFrames(1, m, 1);
        FillBlocks(
            g[0], [](int s) { return s == 3; }, 0x0000);
        WriteFile(dir + "/seed-625-first12-then-mono", Join({f[0], g[0]}));
    }
    // 525/60 16-bit stereo, a head clog (even sequences filled with the invalid code), then half a frame.
    {
        auto f = ToneFrames(0, Audio{}, 1);
        FillBlocks(
            f[0], [](int s) { return s % 2 == 0; }, 0x8000);
        WriteFile(dir + "/seed-525-clog-truncated", Join({f[0], Head(f[0], 20000)}));
    }
    return 0;
}
