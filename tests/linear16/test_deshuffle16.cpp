#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "conceal/conceal.h"
#include "linear16/deshuffle16.h"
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

// The scan kernels write what the plain ones write and report an invalid
// sample exactly when one lies among the first `count` sample frames.
TEST_P(Deshuffle16, ScanReportsOnlyCodesBelowTheCount) {
    const auto [system, k] = GetParam();
    const bool s525 = system == 0;
    const auto scanStereo = s525 ? tessivox::Deshuffle16<System525>::ScanStereo : tessivox::Deshuffle16<System625>::ScanStereo;
    const auto scanMono = s525 ? tessivox::Deshuffle16<System525>::ScanMono : tessivox::Deshuffle16<System625>::ScanMono;
    const int p = k->samples16 / 36;
    std::vector<uint8_t> clean(oracle::Geo(system).frameBytes, 0);
    for (int block = 0; block < 2; ++block) {
        for (int n = 0; n < k->samples16; ++n) oracle::PutSample16(clean.data(), system, block, n, n % 1000);
    }
    for (int32_t count : {1, p, 8 * p + 1, 1580, k->samples16}) {
        for (int at : {count - 1, count}) {
            if (at >= k->samples16) continue;
            for (int channel = 0; channel < 2; ++channel) {
                for (const auto& [value, code] : {std::pair<int16_t, uint32_t>{INT16_MIN, InvalidCode16Pair},
                                                  std::pair<int16_t, uint32_t>{-32704, InvalidCode12Pair}}) {
                    auto frame = clean;
                    oracle::PutSample16(frame.data(), system, channel, at, value);
                    const bool below = at < count;
                    oracle::Guarded pcm(4 * k->samples16), plain(4 * k->samples16);
                    k->deshuffleStereo16(frame.data(), plain.pcm(), k->offsets, k->secondBlock);
                    EXPECT_EQ(scanStereo(frame.data(), pcm.pcm(), k->offsets, k->secondBlock, count, code), below)
                        << "stereo, count " << count << ", code at " << at << " of channel " << channel;
                    EXPECT_EQ(pcm.Contents(), plain.Contents());
                    const uint32_t other = code == InvalidCode16Pair ? InvalidCode12Pair : InvalidCode16Pair;
                    EXPECT_FALSE(scanStereo(frame.data(), pcm.pcm(), k->offsets, k->secondBlock, count, other));
                    oracle::Guarded mono(2 * k->samples16);
                    EXPECT_EQ(scanMono(frame.data() + channel * k->secondBlock, mono.pcm(), k->offsets, count, code),
                              below)
                        << "mono, count " << count << ", code at " << at << " of channel block " << channel;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, Deshuffle16, kerneltest::BothSystems, kerneltest::SystemName);

}  // namespace
