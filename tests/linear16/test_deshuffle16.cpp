#include <gtest/gtest.h>

#include "oracle/dv_oracle.h"
#include "oracle/guarded.h"
#include "support/system_case.h"

namespace {

using namespace tessivox;
using kerneltest::SystemCase;

class Deshuffle16 : public testing::TestWithParam<SystemCase> {};

TEST_P(Deshuffle16, MonoReadsEachChannelBlockByTheShuffle) {
    const auto [system, k] = GetParam();
    const auto frame = oracle::RandomFrame(system, 11);
    const auto before = frame;
    for (int block = 0; block < 2; ++block) {
        oracle::Guarded pcm(2 * k->samples16);
        k->deshuffleMono16(frame.data() + block * k->secondBlock, pcm.pcm(), k->offsets);
        for (int n = 0; n < k->samples16; ++n) {
            ASSERT_EQ(pcm.Sample(n), oracle::GetSample16(frame.data(), system, block, n)) << "block " << block << " n " << n;
        }
        EXPECT_TRUE(pcm.GuardsIntact());
    }
    EXPECT_EQ(frame, before);
}

TEST_P(Deshuffle16, StereoInterleavesBothChannelBlocks) {
    const auto [system, k] = GetParam();
    const auto frame = oracle::RandomFrame(system, 12);
    oracle::Guarded pcm(4 * k->samples16);
    k->deshuffleStereo16(frame.data(), pcm.pcm(), k->offsets, k->secondBlock);
    for (int n = 0; n < k->samples16; ++n) {
        ASSERT_EQ(pcm.Sample(2 * n), oracle::GetSample16(frame.data(), system, 0, n)) << n;
        ASSERT_EQ(pcm.Sample(2 * n + 1), oracle::GetSample16(frame.data(), system, 1, n)) << n;
    }
    EXPECT_TRUE(pcm.GuardsIntact());
}

TEST_P(Deshuffle16, IgnoresEveryByteOutsideAudioData) {
    const auto [system, k] = GetParam();
    auto a = oracle::RandomFrame(system, 13);
    auto b = oracle::RandomFrame(system, 14);
    for (size_t i = 0; i < a.size(); ++i) {
        if (oracle::IsAudioData(i)) b[i] = a[i];
    }
    oracle::Guarded pa(4 * k->samples16), pb(4 * k->samples16);
    k->deshuffleStereo16(a.data(), pa.pcm(), k->offsets, k->secondBlock);
    k->deshuffleStereo16(b.data(), pb.pcm(), k->offsets, k->secondBlock);
    EXPECT_EQ(pa.Contents(), pb.Contents());
}

TEST_P(Deshuffle16, KeepsValuesAndByteOrder) {
    const auto [system, k] = GetParam();
    std::vector<uint8_t> frame(oracle::Geo(system).frameBytes, 0);
    for (int n = 0; n < k->samples16; ++n) {
        oracle::PutSample16(frame.data(), system, 0, n, n == 7 ? 0x1234 : INT16_MIN);
        oracle::PutSample16(frame.data(), system, 1, n, 2);
    }
    oracle::Guarded pcm(4 * k->samples16);
    k->deshuffleStereo16(frame.data(), pcm.pcm(), k->offsets, k->secondBlock);
    EXPECT_EQ(pcm.data()[28], 0x34);
    EXPECT_EQ(pcm.data()[29], 0x12);
    for (int n = 0; n < k->samples16; ++n) {
        if (n != 7) {
            ASSERT_EQ(pcm.Sample(2 * n), INT16_MIN);
        }
        ASSERT_EQ(pcm.Sample(2 * n + 1), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, Deshuffle16, kerneltest::BothSystems, kerneltest::SystemName);

}  // namespace
