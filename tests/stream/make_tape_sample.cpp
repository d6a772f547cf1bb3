// Writes samples/tape-damaged.dv, the worked example of the README: 625/50
// 16-bit stereo that switches from 32 to 48 kHz, with a head clog, a frame
// without packs, a frame whose even sequences lost theirs, a tape dropout,
// junk between frames and a cut tail.
#include <cstdio>

#include "dv_fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_tape_sample OUT.dv\n");
        return 2;
    }
    using namespace fixture;
    Audio a32, a48;
    a32.smp = 2;
    a48.smp = 0;
    auto frames = ToneFrames(1, a32, 4);
    for (auto& f : ToneFrames(1, a48, 5)) frames.push_back(std::move(f));
    const Frame cut = frames.back();  // the recording goes on, cut off inside its next frame
    frames.pop_back();
    FillBlocks(
        frames[2], [](int s) { return s % 2 == 0; }, 0x8000);  // head clog: even sequences
    LoseAllPacks(frames[5]);
    LoseEvenSequencePacks(frames[6]);
    FillBlocks(
        frames[7], [](int s) { return s == 3; }, 0x0000);  // tape dropout in one sequence
    auto bytes = Concat(std::vector<Frame>(frames.begin(), frames.begin() + 4));
    bytes.insert(bytes.end(), 1000, 0x00);
    const auto rest = Concat(std::vector<Frame>(frames.begin() + 4, frames.end()));
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    bytes.insert(bytes.end(), cut.begin(), cut.begin() + 50000);
    WriteFile(argv[1], bytes);
    return 0;
}
