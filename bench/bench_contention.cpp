// Threads contending for the library lock: each calls DV_AudioDec on its own
// frame for a fixed window. Windows of one thread and of N threads alternate,
// so that the ratio compares neighbours in time on a machine whose speed drifts.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <map>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace bench {
namespace {

constexpr int Rounds = 7;
constexpr auto Window = std::chrono::milliseconds(150);
constexpr int ThreadCounts[] = {2, 4, 8};

// A call this long waited for the lock; shorter ones ran straight through.
constexpr auto WaitedCall = std::chrono::microseconds(20);

struct WindowResult {
    double rate;      // calls per second, all threads
    double minShare;  // fewest calls of one thread over the fair share
    double busy;      // part of the window spent in calls that did not wait, when timed
};

WindowResult RunWindow(const std::vector<uint8_t>& frame, int threads, bool timeCalls = false) {
    using Clock = std::chrono::steady_clock;
    std::vector<uint64_t> calls(threads);
    std::vector<Clock::duration> running(threads);
    std::atomic<bool> stop{false};
    std::latch ready(threads + 1);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            std::vector<uint8_t> own = frame;
            std::vector<int16_t> pcm(DV_AUDIO_DEC_PCM_BYTES / 2);
            DV_AudioParam p;
            uint64_t n = 0;
            ready.arrive_and_wait();
            Clock::duration ran{};
            auto before = Clock::now();
            while (!stop.load(std::memory_order_relaxed)) {
                p.second_block = 0;
                benchmark::DoNotOptimize(DV_AudioDec(own.data(), pcm.data(), &p));
                ++n;
                if (timeCalls) {
                    const auto after = Clock::now();
                    if (after - before < WaitedCall) {
                        ran += after - before;
                    }
                    before = after;
                }
            }
            calls[t] = n;
            running[t] = ran;
        });
    }
    ready.arrive_and_wait();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(Window);
    stop.store(true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& th : pool) th.join();
    uint64_t total = 0, fewest = calls[0];
    Clock::duration ran{};
    for (int t = 0; t < threads; ++t) {
        total += calls[t];
        fewest = std::min(fewest, calls[t]);
        ran += running[t];
    }
    return {static_cast<double>(total) / seconds, static_cast<double>(fewest) * threads / static_cast<double>(total),
            std::chrono::duration<double>(ran).count() / seconds};
}

struct Contention {
    double oneRate, manyRate, ratio, minShare, worstShare, busy;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::map<std::pair<int, int>, Contention>& Results() {
    static std::map<std::pair<int, int>, Contention> results;
    return results;
}

}  // namespace

void RegisterContention() {
    for (int system = 0; system < 2; ++system) {
        for (int threads : ThreadCounts) {
            const std::string name = std::string("contention/DV_AudioDec 16-bit stereo/") + SystemName(system) +
                                     "/threads:" + std::to_string(threads);
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                const auto frame = MakeFrame(system, Audio::Stereo16);
                std::vector<double> ratios, shares;
                double one = 0, many = 0;
                for (auto _ : state) {
                    for (int r = 0; r < Rounds; ++r) {
                        const WindowResult single = RunWindow(frame, 1);
                        const WindowResult shared = RunWindow(frame, threads);
                        ratios.push_back(shared.rate / single.rate);
                        shares.push_back(shared.minShare);
                        one = std::max(one, single.rate);
                        many = std::max(many, shared.rate);
                    }
                }
                // One more window, each call timed: how much of the time the lock
                // spent in calls rather than between holders.
                const double busy = RunWindow(frame, threads, true).busy;
                const Contention c{one, many, Median(ratios), Median(shares),
                                   *std::min_element(shares.begin(), shares.end()), busy};
                state.counters["lock_busy"] = busy;
                state.counters["one_thread_calls_per_s"] = c.oneRate;
                state.counters["calls_per_s"] = c.manyRate;
                state.counters["x_one_thread"] = c.ratio;
                state.counters["min_share"] = c.minShare;
                state.counters["worst_min_share"] = c.worstShare;
                Results()[{system, threads}] = c;
            })->Iterations(1)->UseRealTime();
        }
    }
}

void PrintContention(FILE* out) {
    if (Results().empty()) {
        return;
    }
    std::fprintf(out,
                 "\ncontention: N threads call DV_AudioDec 16-bit stereo, each on its own frame, %d alternating\n"
                 "windows of one thread and of N threads, %lld ms each (goal: aggregate >= 0.9x one thread,\n"
                 "every thread >= 0.5 of its fair share)\n",
                 Rounds, static_cast<long long>(Window.count()));
    std::fprintf(out, "%-8s %7s %14s %14s %12s %10s %12s %9s  %s\n", "system", "threads", "1 thread", "N threads",
                 "aggregate/1", "min share", "min share", "lock", "goal");
    std::fprintf(out, "%-8s %7s %14s %14s %12s %10s %12s %9s\n", "", "", "calls/s, best", "calls/s, best", "median",
                 "median", "worst window", "busy");
    for (const auto& [key, c] : Results()) {
        std::fprintf(out, "%-8s %7d %14.0f %14.0f %11.2fx %10.2f %12.2f %9.2f  %s\n",
                     key.first == 0 ? "525/60" : "625/50", key.second, c.oneRate, c.manyRate, c.ratio, c.minShare,
                     c.worstShare, c.busy, c.ratio >= 0.9 && c.worstShare >= 0.5 ? "met" : "not met");
    }
    std::fprintf(out,
                 "lock busy: in one more N-thread window with every call timed, the part of the window covered by\n"
                 "holders' back-to-back calls (%lld us or less each); near 1, hand-overs leave no gaps (a waiter's\n"
                 "short last wait overlaps its predecessor's calls, so it can pass 1)\n",
                 static_cast<long long>(WaitedCall.count()));
}

}  // namespace bench
