// Writes two captures of one damaged 625/50 tape: the README's worked example
// of "Merging captures" (samples/merge-a.dv, samples/merge-b.dv: eight tape
// frames, A holds 0..6, B holds 1..7), or, given a frame count, two long
// captures for scripts/bench_merge.sh with the same damage every 25 frames.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "merge_fixture.h"

namespace {

using namespace fixture;

// A: a head clog (even sequences filled with the error code) in tape frame 2,
// the packs of frame 4 lost. B: a tape dropout (a nulled sequence) in frame 3,
// scattered error codes in frame 5. Both: the same four samples of frame 6.
void DamageCapture(Frame& f, int k, bool b) {
    switch (k % 25) {
        case 2:
            if (!b) FillBlocks(f, [](int s) { return s % 2 == 0; }, 0x8000);
            break;
        case 3:
            if (b) FillSequence(f, 3, 0x0000);
            break;
        case 4:
            if (!b) LoseAllPacks(f);
            break;
        case 5:
            if (b) {
                for (int s = 0; s < 12; s += 2) CodeWords(f, s, s % 9, 3, 9);
            }
            break;
        case 6:
            CodeWords(f, 1, 1, 0, 4);
            break;
        default:
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: make_merge_captures A.dv B.dv [FRAMES]\n");
        return 2;
    }
    const long frames = argc == 4 ? std::atol(argv[3]) : 8;
    TapeOptions t;
    t.audio.hz = 1013;
    t.frames = 25;
    const std::vector<Frame> base = Tape(t);
    FILE* out[2] = {std::fopen(argv[1], "wb"), std::fopen(argv[2], "wb")};
    if (!out[0] || !out[1]) {
        std::fprintf(stderr, "cannot write %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    for (long k = 0; k < frames; ++k) {
        for (int c = 0; c < 2; ++c) {
            // A ends one frame early, B starts one frame late.
            if ((c == 0 && k == frames - 1) || (c == 1 && k == 0)) continue;
            Frame f = base[static_cast<size_t>(k % 25)];
            StampFrame(f, t, static_cast<int>(k));
            DamageCapture(f, static_cast<int>(k), c == 1);
            if (std::fwrite(f.data(), 1, f.size(), out[c]) != f.size()) return 1;
        }
    }
    return std::fclose(out[0]) == 0 && std::fclose(out[1]) == 0 ? 0 : 1;
}
