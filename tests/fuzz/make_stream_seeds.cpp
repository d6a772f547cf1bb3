// Writes the seeds of fuzz_stream into a directory: descriptions of long
// streams (desc-*), and raw streams of a few frames each of the stream tests'
// tone fixtures, damaged the way tapes are (seed-*).
//   make_stream_seeds DIR     (the committed seeds are in tests/fuzz/corpus/stream)
//   make_stream_seeds --expand INPUT OUT.dv    the stream an input stands for, to run the tool on
#include <cstdio>
#include <string>
#include <vector>

#include "dv_fixture.h"
#include "stream_description.h"

namespace {

using namespace fixture;

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> Head(const Frame& f, size_t bytes) { return {f.begin(), f.begin() + bytes}; }

namespace st = fuzz::stream;

void WriteDescriptions(const std::string& dir) {
    using W = st::Writer;
    // 64 frames of 525/60 48 kHz stereo starting mid-cycle; a frame without packs after the 1600-sample one.
    WriteFile(dir + "/desc-525-48k-mid-cycle-packs-lost",
              W(2).Frame().Set(st::Repeat, 5).Set(st::Flags, 2).Frame().Set(st::Flags, 2).Set(st::PacksLost, 0xFFFF)
                  .Frame().Set(st::Repeat, 64).Set(st::Flags, 2).Bytes());
    // 625/50: 32 kHz, 48 kHz with junk between, 44.1 kHz with even sequences' packs lost.
    WriteFile(dir + "/desc-625-rates-junk-recovered",
              W().Frame().Set(st::System, 1).Set(st::Smp, 2).Set(st::Repeat, 10)
                  .Frame().Set(st::System, 1).Set(st::JunkAfter, 1000).Set(st::JunkByte, 0x1F).Set(st::Repeat, 10)
                  .Frame().Set(st::System, 1).Set(st::Smp, 1).Set(st::PacksLost, 0x5555).Set(st::Repeat, 32).Bytes());
    // 12-bit four channels, then a pair only, dropouts of invalid groups, a system change.
    WriteFile(dir + "/desc-four12-pair12-system-change",
              W().Frame().Set(st::Arrangement, st::Four12).Set(st::Smp, 2).Set(st::Repeat, 16)
                  .Frame().Set(st::Arrangement, st::Pair12).Set(st::Smp, 2).Set(st::DropoutKind, st::Groups800)
                  .Set(st::DropoutSequences, 0xAAAA).Set(st::Repeat, 16)
                  .Frame().Set(st::System, 1).Set(st::Arrangement, st::First12).Set(st::Smp, 2)
                  .Set(st::Repeat, 32).Bytes());
    // 16-bit one channel per channel block, reserved SMP in some copies, sample counts off the nominal.
    WriteFile(dir + "/desc-two-mono16-reserved-smp-drift",
              W().Frame().Set(st::System, 1).Set(st::Arrangement, st::TwoMono16).Set(st::SampleDelta, 20)
                  .Set(st::DamageKind, st::SetSmp).Set(st::DamageSequences, 0x000F).Set(st::DamageValue, 3)
                  .Set(st::Repeat, 32)
                  .Frame().Set(st::System, 1).Set(st::Arrangement, st::Mono16).Set(st::SampleDelta, -1)
                  .Set(st::Repeat, 32).Bytes());
    // One channel with invalid codes, 16-bit and 12-bit: mono concealment.
    WriteFile(dir + "/desc-mono-invalid-codes",
              W().Frame().Set(st::System, 1).Set(st::Arrangement, st::Mono16).Set(st::DropoutKind, st::Fill8000)
                  .Set(st::DropoutSequences, 0x0008).Set(st::Repeat, 5)
                  .Frame().Set(st::Arrangement, st::First12).Set(st::Smp, 2).Set(st::AudioStyle, 3)
                  .Set(st::Repeat, 5).Bytes());
    // Head clogs, cut frames and poked bytes among 525/60 frames, with junk that looks like DIF blocks.
    WriteFile(dir + "/desc-525-clogs-cuts-pokes",
              W().Frame().Set(st::Repeat, 10).Set(st::DropoutKind, st::Fill8000).Set(st::DropoutSequences, 0x5555)
                  .Frame().Set(st::Cut, 60000).Set(st::JunkAfter, 480).Set(st::JunkByte, 0x07)
                  .Frame().Set(st::Repeat, 10).Set(st::PokeAt, 0x0100).Set(st::PokeValue, 0x00)
                  .Frame().Set(st::Repeat, 10).Set(st::AudioStyle, 3).Set(st::Cut, -1).Bytes());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--expand") {
        const auto input = ReadFile(argv[2]);
        WriteFile(argv[3], st::Expand(input.data(), input.size()));
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_stream_seeds DIR | --expand INPUT OUT.dv\n");
        return 2;
    }
    const std::string dir = argv[1];
    WriteDescriptions(dir);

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
