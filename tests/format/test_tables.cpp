#include <gtest/gtest.h>

#include "format/block_offsets.h"
#include "format/group_start.h"
#include "oracle/dv_oracle.h"

namespace {

using namespace tessivox;

template <class Table>
void ExpectTableMatchesShuffle(int system, const Table& offsets, int samples) {
    const int p = static_cast<int>(offsets.size());
    for (int n = 0; n < samples; ++n) {
        ASSERT_EQ(static_cast<size_t>(offsets[n % p] + 2 * (n / p)), oracle::Sample16Offset(system, n)) << "n=" << n;
        ASSERT_EQ(static_cast<size_t>(offsets[n % p] + 3 * (n / p)), oracle::Group12Offset(system, n)) << "n=" << n;
    }
}

TEST(BlockOffsets, EveryPositionFollowsTheShuffleRule) {
    ExpectTableMatchesShuffle(0, BlockOffsets525, 1620);
    ExpectTableMatchesShuffle(1, BlockOffsets625, 1944);
}

TEST(BlockOffsets, AnchorPositions) {
    struct Case {
        int system, n;
        size_t offset;
    } cases[] = {
        {0, 0, 0 + 480 + 8},          {0, 1, 24000 + 480 + 3 * 1280 + 8}, {0, 2, 48000 + 480 + 6 * 1280 + 8},
        {0, 3, 12000 + 480 + 8},      {0, 15, 480 + 1280 + 8},            {0, 45, 480 + 10},
        {1, 1, 24000 + 480 + 3 * 1280 + 8}, {1, 18, 480 + 1280 + 8},      {1, 54, 480 + 10},
    };
    for (const auto& c : cases) EXPECT_EQ(oracle::Sample16Offset(c.system, c.n), c.offset) << c.n;
}

template <class Starts, class Offsets>
void ExpectGroupStartInvertsOffsets(const Starts& starts, const Offsets& offsets, int sequences) {
    for (int s = 0; s < sequences; ++s) {
        for (int a = 0; a < 9; ++a) {
            const int n = starts[9 * s + a];
            EXPECT_EQ(offsets[n], 12000 * s + 480 + 1280 * a + 8) << "s=" << s << " a=" << a;
        }
    }
}

TEST(GroupStart, InvertsTheShuffleForRowZero) {
    ExpectGroupStartInvertsOffsets(GroupStart525, BlockOffsets525, 5);
    ExpectGroupStartInvertsOffsets(GroupStart625, BlockOffsets625, 6);
}

}  // namespace
