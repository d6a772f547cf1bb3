/*
 * Checks that the exported calls give the same results when several threads make them at once as
 * when one thread makes them in turn. MixedCalls prepares the frames, and CallAll runs each export
 * on one of them and gathers statuses, records and buffers in a Result. The results of a
 * sequential pass are the reference for all threads. A second test makes calls fail and then
 * checks that another thread can still enter the library.
 */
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
    std::vector<int32_t> statuses;
    DV_AudioParam param, encodeParam, infoFirst, infoSecond;
    std::vector<uint8_t> pcm, formatPcm, encoded;
    bool operator==(const Result& o) const {
        return statuses == o.statuses && SameRecord(param, o.param) && SameRecord(encodeParam, o.encodeParam) &&
               SameRecord(infoFirst, o.infoFirst) && SameRecord(infoSecond, o.infoSecond) && pcm == o.pcm &&
               formatPcm == o.formatPcm && encoded == o.encoded;
    }
};

// One call of each export on the call's frame: some succeed, some fail.
Result CallAll(const Call& c, int variant) {
    // The buffers start with fixed bytes because a decode may fail and leave them alone; the
    // encodes below read them either way, and the comparison needs the same content in each run.
    Result r{{}, SentinelParam(), SentinelParam(), SentinelParam(), SentinelParam(),
             std::vector<uint8_t>(7836, 0x11), std::vector<uint8_t>(7836, 0x22), c.frame};
    auto pcm = [](std::vector<uint8_t>& v) { return reinterpret_cast<int16_t*>(v.data()); };
    r.statuses.push_back(DV_AudioInit(variant));
    r.param.second_block = c.secondBlock;
    r.param.second_channel = variant % 3;
    r.statuses.push_back(DV_AudioDec(c.frame.data(), pcm(r.pcm), &r.param));
    r.statuses.push_back(DV_AudioInfo(c.frame.data(), &r.infoFirst, &r.infoSecond));
    // The different moduli mix accepted and refused formats: variant 4 asks for independent 1 with
    // channel 4 in two-channel mode, which is out of range and gives 6.
    const DVAudioFormat format{variant % 2, 0, variant % 3 == 1, variant % 2, variant % 3, variant % 5, 1000 + variant};
    r.statuses.push_back(DVDecodeAudio(c.frame.data(), pcm(r.formatPcm), &format));
    // Encode the decoded PCM back into a copy of the frame, by record and by format.
    r.encodeParam.system = variant % 2;
    r.encodeParam.qu = variant % 4;  // 2 and 3 are refused with 7
    r.encodeParam.smp = variant % 3;
    r.encodeParam.channels = 1 + variant % 2;
    r.encodeParam.samples = 1100 + variant;
    // The encoders need a buffer as large as the frame of the system they are told to write, which
    // follows the variant and not the call's frame.
    r.encoded.resize(variant % 2 ? 144000 : 120000);
    r.statuses.push_back(DV_AudioEnc(r.encoded.data(), pcm(r.pcm), &r.encodeParam));
    // Here variant % 3 is the fourChannel value, so variants such as 2 and 5 are refused with 7.
    const DVAudioFormat encodeFormat{variant % 2, 0, 0, variant % 3, variant % 2, variant % 4, 900};
    r.statuses.push_back(DVEncodeAudio(r.encoded.data(), pcm(r.formatPcm), &encodeFormat));
    return r;
}

std::vector<Call> MixedCalls() {
    std::vector<Call> calls;
    for (int i = 0; i < 12; ++i) {
        FrameRecipe s;
        s.system = i % 2;
        s.seed = 1000 + i;
        // Because 3 and 4 share no factor, the 12 calls meet each pairing of i % 3 and i % 4 once.
        s.first = Pack(s.system, i % 3 == 0 ? 0 : 1, i % 2, i % 4, i % 3, i);
        s.second = Pack(s.system, 0, 1, 0);
        s.controlFirst = i % 5 == 4 ? 0xFF : 0xA0;  // some calls fail with 5
        s.firstPack = i != 7;                       // and one with 2
        calls.push_back({BuildFrame(s), i % 4 == 3});
    }
    return calls;
}

TEST(Threads, ConcurrentCallsOfAllExportsMatchSequentialResults) {
    const auto calls = MixedCalls();
    std::vector<Result> sequential;
    for (size_t i = 0; i < calls.size(); ++i) sequential.push_back(CallAll(calls[i], static_cast<int>(i)));

    constexpr int Threads = 6;
    // The outer vector gets its full size before any thread starts and each thread appends only to
    // its own entry, so the results need no lock.
    std::vector<std::vector<Result>> results(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                for (size_t i = 0; i < calls.size(); ++i) {
                    // Each thread starts at a different call, so different frames and formats are
                    // in the library at the same time.
                    const size_t k = (i + t) % calls.size();
                    results[t].push_back(CallAll(calls[k], static_cast<int>(k)));
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < Threads; ++t) {
        for (size_t k = 0; k < results[t].size(); ++k) {
            // This undoes the rotation: for thread 2, result 23 is position 11 of its round, and
            // (11 + 2) % 12 = 1 is the sequential call to match.
            ASSERT_TRUE(results[t][k] == sequential[(k % calls.size() + t) % calls.size()]) << "thread " << t << " call " << k;
        }
    }
}

TEST(Threads, LockIsFreeAfterEveryFailingCall) {
    FrameRecipe s;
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
    // The probe must run on another thread to meet a lock this one left taken. A deferred task
    // would instead run here, inside get(), and wait_for would never report it ready.
    auto other = std::async(std::launch::async, [] { return DV_AudioInit(0); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "library lock left taken";
    EXPECT_EQ(other.get(), 0);
}

}  // namespace
