// Threads contending for the library lock: each calls DV_AudioDec on its own
// frame for a fixed window. Windows of one thread and of N threads alternate,
// one-thread windows first and last, and each N-thread window is measured
// against the one-thread windows on either side of it, so that the ratio
// compares neighbours in time on a machine whose speed drifts. For reference,
// one thread that moves to another processor as often as the lock changes
// holders, against one that stays: what moving alone costs on this machine.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <latch>
#include <map>
#include <thread>
#include <vector>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

#include "bench_support.h"

namespace bench {
namespace {

constexpr int Rounds = 9;
constexpr auto Window = std::chrono::milliseconds(150);
constexpr int ThreadCounts[] = {2, 4, 8};

// How often a held lock changes hands under contention, at most.
constexpr auto MoveEvery = std::chrono::milliseconds(2);

// A call this long waited for the lock; shorter ones ran straight through.
constexpr auto WaitedCall = std::chrono::microseconds(20);

struct WindowResult {
    double rate;      // calls per second, all threads
    double minShare;  // fewest calls of one thread over the fair share
    double busy;      // part of the window spent in calls that did not wait, when timed
};

// The processors this thread may run on.
std::vector<int> AllowedCpus() {
    std::vector<int> cpus;
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &set)) cpus.push_back(c);
        }
    }
#endif
    return cpus;
}

// Pins the calling thread to the next of `cpus`, round-robin.
void MoveOn(const std::vector<int>& cpus, size_t& next) {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpus[next++ % cpus.size()], &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
#else
    (void)cpus;
    (void)next;
#endif
}

// With `moveOver`, each thread moves to the next of those processors every
// MoveEvery.
WindowResult RunWindow(const std::vector<uint8_t>& frame, int threads, bool timeCalls = false,
                       const std::vector<int>* moveOver = nullptr) {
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
            auto moveAt = before + MoveEvery;
            size_t nextCpu = static_cast<size_t>(t);
            while (!stop.load(std::memory_order_relaxed)) {
                p.second_block = 0;
                benchmark::DoNotOptimize(DV_AudioDec(own.data(), pcm.data(), &p));
                ++n;
                if (moveOver != nullptr && n % 64 == 0) {
                    if (const auto now = Clock::now(); now >= moveAt) {
                        MoveOn(*moveOver, nextCpu);
                        moveAt = now + MoveEvery;
                    }
                }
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
    double oneRate, manyRate, ratio, lowRatio, highRatio, minShare, worstShare, busy;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::map<std::pair<int, int>, Contention>& Results() {
    static std::map<std::pair<int, int>, Contention> results;
    return results;
}

struct Moved {
    double ratio, lowRatio, highRatio;
    size_t cpus;
};

std::map<int, Moved>& MovedResults() {
    static std::map<int, Moved> results;
    return results;
}

// Rounds of windows of `shared`, each between two windows of one thread that
// stays; returns `shared`'s rates over the geometric means of its neighbours',
// and the best rate of one thread.
template <class Fn>
std::vector<double> AlternateWithOneThread(const std::vector<uint8_t>& frame, Fn&& shared, double& bestOne) {
    std::vector<double> ratios;
    double before = RunWindow(frame, 1).rate;
    bestOne = before;
    for (int r = 0; r < Rounds; ++r) {
        const double rate = shared();
        const double after = RunWindow(frame, 1).rate;
        ratios.push_back(rate / std::sqrt(before * after));
        bestOne = std::max(bestOne, after);
        before = after;
    }
    return ratios;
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
                    ratios = AlternateWithOneThread(frame, [&] {
                        const WindowResult shared = RunWindow(frame, threads);
                        shares.push_back(shared.minShare);
                        many = std::max(many, shared.rate);
                        return shared.rate;
                    }, one);
                }
                // One more window, each call timed: how much of the time the lock
                // spent in calls rather than between holders.
                const double busy = RunWindow(frame, threads, true).busy;
                const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
                const Contention c{one, many, Median(ratios), *low, *high, Median(shares),
                                   *std::min_element(shares.begin(), shares.end()), busy};
                state.counters["lock_busy"] = busy;
                state.counters["one_thread_calls_per_s"] = c.oneRate;
                state.counters["calls_per_s"] = c.manyRate;
                state.counters["x_one_thread"] = c.ratio;
                state.counters["x_one_thread_lowest"] = c.lowRatio;
                state.counters["x_one_thread_highest"] = c.highRatio;
                state.counters["min_share"] = c.minShare;
                state.counters["worst_min_share"] = c.worstShare;
                Results()[{system, threads}] = c;
            })->Iterations(1)->UseRealTime();
        }
        const std::vector<int> cpus = AllowedCpus();
        if (cpus.size() < 2) {
            continue;  // nowhere to move
        }
        const std::string name = std::string("contention/DV_AudioDec 16-bit stereo/") + SystemName(system) +
                                 "/one thread moved every " + std::to_string(MoveEvery.count()) + " ms";
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
            const auto frame = MakeFrame(system, Audio::Stereo16);
            std::vector<double> ratios;
            double one = 0;
            for (auto _ : state) {
                ratios = AlternateWithOneThread(frame, [&] { return RunWindow(frame, 1, false, &cpus).rate; }, one);
            }
            const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
            state.counters["x_one_thread"] = Median(ratios);
            MovedResults()[system] = {Median(ratios), *low, *high, cpus.size()};
        })->Iterations(1)->UseRealTime();
    }
}

void PrintContention(FILE* out) {
    if (Results().empty()) {
        return;
    }
    std::fprintf(out,
                 "\ncontention: N threads call DV_AudioDec 16-bit stereo, each on its own frame, in %d windows of\n"
                 "N threads, each between two windows of one thread, %lld ms each; aggregate/1 is an N-thread\n"
                 "window's rate over the geometric mean of its two neighbours' (goal: median >= 0.9x one thread,\n"
                 "every thread >= 0.5 of its fair share in every window)\n",
                 Rounds, static_cast<long long>(Window.count()));
    std::fprintf(out, "%-8s %7s %14s %14s %12s %13s %10s %12s %9s  %s\n", "system", "threads", "1 thread",
                 "N threads", "aggregate/1", "aggregate/1", "min share", "min share", "lock", "goal");
    std::fprintf(out, "%-8s %7s %14s %14s %12s %13s %10s %12s %9s\n", "", "", "calls/s, best", "calls/s, best",
                 "median", "lowest-best", "median", "worst window", "busy");
    for (const auto& [key, c] : Results()) {
        std::fprintf(out, "%-8s %7d %14.0f %14.0f %11.2fx %6.2f-%.2fx %10.2f %12.2f %9.2f  %s\n",
                     key.first == 0 ? "525/60" : "625/50", key.second, c.oneRate, c.manyRate, c.ratio, c.lowRatio,
                     c.highRatio, c.minShare, c.worstShare, c.busy,
                     c.ratio >= 0.9 && c.worstShare >= 0.5 ? "met" : "not met");
    }
    std::fprintf(out,
                 "lock busy: in one more N-thread window with every call timed, the part of the window covered by\n"
                 "holders' back-to-back calls (%lld us or less each); near 1, hand-overs leave no gaps (a waiter's\n"
                 "short last wait overlaps its predecessor's calls, so it can pass 1)\n",
                 static_cast<long long>(WaitedCall.count()));
    for (const auto& [system, m] : MovedResults()) {
        std::fprintf(out,
                     "moved %s: one thread moved to the next of the %zu allowed CPUs every %lld ms (as often as the\n"
                     "  lock changes holders at most), against one that stays: median %.2fx, lowest-best %.2f-%.2fx\n",
                     system == 0 ? "525/60" : "625/50", m.cpus, static_cast<long long>(MoveEvery.count()), m.ratio,
                     m.lowRatio, m.highRatio);
    }
}

}  // namespace bench
