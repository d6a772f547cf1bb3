#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "api/frames.h"

namespace {

using namespace apitest;

struct Call {
    std::vector<uint8_t> frame;
    int32_t secondBlock;
};

struct Result {
    int32_t status;
    DV_AudioParam param;
    std::vector<uint8_t> pcm;
    bool operator==(const Result& o) const { return status == o.status && SameRecord(param, o.param) && pcm == o.pcm; }
};

Result DecodeOnce(const Call& c) {
    Result r{0, SentinelParam(), std::vector<uint8_t>(7836, 0x11)};
    r.param.second_block = c.secondBlock;
    r.param.second_channel = 0;
    r.status = DV_AudioDec(c.frame.data(), reinterpret_cast<int16_t*>(r.pcm.data()), &r.param);
    DV_AudioParam a = SentinelParam(), b = SentinelParam();
    DV_AudioInfo(c.frame.data(), &a, &b);
    return r;
}

std::vector<Call> MixedCalls() {
    std::vector<Call> calls;
    for (int i = 0; i < 12; ++i) {
        FrameSpec s;
        s.system = i % 2;
        s.seed = 1000 + i;
        s.first = Pack(s.system, i % 3 == 0 ? 0 : 1, i % 2, i % 4, i % 3, i);
        s.second = Pack(s.system, 0, 1, 0);
        s.controlFirst = i % 5 == 4 ? 0xFF : 0xA0;  // some calls fail with 5
        s.firstPack = i != 7;                       // and one with 2
        calls.push_back({BuildFrame(s), i % 4 == 3});
    }
    return calls;
}

TEST(Threads, ConcurrentDecodingMatchesSequentialResults) {
    const auto calls = MixedCalls();
    std::vector<Result> sequential;
    for (const auto& c : calls) sequential.push_back(DecodeOnce(c));

    constexpr int Threads = 6;
    std::vector<std::vector<Result>> results(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                for (size_t i = 0; i < calls.size(); ++i) results[t].push_back(DecodeOnce(calls[(i + t) % calls.size()]));
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < Threads; ++t) {
        for (size_t k = 0; k < results[t].size(); ++k) {
            ASSERT_TRUE(results[t][k] == sequential[(k % calls.size() + t) % calls.size()]) << "thread " << t << " call " << k;
        }
    }
}

TEST(Threads, LockIsFreeAfterEveryFailingCall) {
    FrameSpec s;
    s.first = Pack(0, 1, 0, 3);  // status 6
    auto bad = BuildFrame(s);
    std::vector<uint8_t> pcm(7836);
    DV_AudioParam p = SentinelParam();
    p.second_block = 0;
    ASSERT_EQ(DV_AudioDec(bad.data(), reinterpret_cast<int16_t*>(pcm.data()), &p), 6);
    DVAudioFormat f{0, 0, 0, 1, 1, 9, 0};
    ASSERT_EQ(DVDecodeAudio(bad.data(), reinterpret_cast<int16_t*>(pcm.data()), &f), 6);
    bad[4323] = 0;
    ASSERT_EQ(DV_AudioInfo(bad.data(), &p, &p), 2);
    auto other = std::async(std::launch::async, [] { return DV_AudioInit(0); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "library lock left taken";
    EXPECT_EQ(other.get(), 0);
}

}  // namespace
