// The packs of a channel block voted over its DIF sequences: which copy wins,
// how many there were, and when the library's own copy was not the one used.
#include <gtest/gtest.h>

#include <functional>

#include "dv_fixture.h"
#include "stream/analysis/pack_recovery.h"

namespace {

using fixture::Frame;
using fixture::SourcePackOffset;

void SetSmp(Frame& f, int sequence, int smp) {
    uint8_t& pc4 = f[SourcePackOffset(sequence) + 7];
    pc4 = static_cast<uint8_t>((pc4 & ~0x38) | smp << 3);
}

struct VoteCase {
    const char* name;
    std::function<void(Frame&)> damage;
    bool found;
    int sequence, copies, agreeing;
    int controlSequence;
    bool recovered, agreed;
};

void PrintTo(const VoteCase& c, std::ostream* os) { *os << c.name; }

class PackVotes : public testing::TestWithParam<VoteCase> {};

TEST_P(PackVotes, FirstChannelBlockOf625Frame) {
    const auto& c = GetParam();
    Frame f = fixture::SampleFrames(1)[0];
    c.damage(f);
    const auto packs = tessivox::stream::ReadFramePacks(f.data(), 1);
    const auto& b = packs.block[0];
    EXPECT_EQ(b.source.found, c.found);
    EXPECT_EQ(b.source.sequence, c.sequence);
    EXPECT_EQ(b.source.copies, c.copies);
    EXPECT_EQ(b.source.agreeing, c.agreeing);
    EXPECT_EQ(b.control.sequence, c.controlSequence);
    EXPECT_EQ(b.Recovered(), c.recovered);
    EXPECT_EQ(b.source.Agreed(), c.agreed);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, PackVotes,
    testing::Values(VoteCase{"clean", [](Frame&) {}, true, 0, 6, 6, 0, false, true},
                    VoteCase{"first_sequence_lost",
                             [](Frame& f) { fixture::LosePacks(f, [](int s) { return s == 0; }); }, true, 1, 5, 5, 1,
                             true, true},
                    VoteCase{"even_sequences_lost", [](Frame& f) { fixture::LoseEvenSequencePacks(f); }, true, 1, 3, 3,
                             1, true, true},
                    VoteCase{"first_copy_outvoted", [](Frame& f) { SetSmp(f, 0, 0); }, true, 1, 6, 5, 0, true, false},
                    VoteCase{"tie_keeps_the_first_copy",
                             [](Frame& f) {
                                 for (int s : {1, 3, 5}) SetSmp(f, s, 0);
                             },
                             true, 0, 6, 3, 0, false, false},
                    VoteCase{"only_the_control_pack_lost", [](Frame& f) { f[SourcePackOffset(0) + 1280 + 3] = 0xFF; },
                             true, 0, 6, 6, 1, true, true},
                    VoteCase{"no_rate_in_any_copy",
                             [](Frame& f) {
                                 for (int s = 0; s < 6; ++s) SetSmp(f, s, 7);
                             },
                             false, -1, 0, 0, 0, false, false},
                    VoteCase{"reserved_rate_in_most_copies",
                             [](Frame& f) {
                                 for (int s = 0; s < 4; ++s) SetSmp(f, s, 3);
                             },
                             true, 4, 2, 2, 0, true, true},
                    VoteCase{"other_system_in_every_copy",
                             [](Frame& f) {
                                 for (int s = 0; s < 6; ++s) f[SourcePackOffset(s) + 6] &= 0xDF;
                             },
                             false, -1, 0, 0, 0, false, false},
                    VoteCase{"all_lost", [](Frame& f) { fixture::LosePacks(f, [](int s) { return s < 6; }); }, false,
                             -1, 0, 0, -1, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
