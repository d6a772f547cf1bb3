// The library lock itself: one holder at a time, every waiter served, and
// waiters served in turn, whether they spin, sleep or are preempted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "platform/library_lock.h"

namespace {

using tessivox::LockLibrary;
using tessivox::UnlockLibrary;

// Counts holders; a second one inside at once is a failure, and the plain
// counter it guards is a data race that ThreadSanitizer reports.
struct Guarded {
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    uint64_t counter = 0;

    void Enter() {
        if (inside.fetch_add(1) != 0) overlap = true;
    }
    void Leave() { inside.fetch_sub(1); }
};

void Work(int rounds) {
    volatile int sink = 0;
    for (int i = 0; i < rounds; ++i) sink = sink + i;
}

struct Case {
    const char* name;
    int threads;
    int calls;
    // Every `sleepEvery`-th call of a thread holds the lock across a sleep, long
    // enough that the waiting head gives up spinning and sleeps.
    int sleepEvery;
    std::chrono::microseconds sleep;
};

TEST(ThreadsLock, OneHolderAtATimeAndNoCallLost) {
    const int processors = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    const Case cases[] = {
        {"two threads", 2, 20000, 0, {}},
        {"more threads than processors", 2 * processors + 1, 1500, 0, {}},
        {"holders that sleep", 6, 300, 25, std::chrono::microseconds(1500)},
        {"many holders that yield", 12, 2000, 7, std::chrono::microseconds(0)},
    };
    for (const Case& c : cases) {
        Guarded g;
        std::latch start(c.threads);
        std::vector<std::thread> pool;
        for (int t = 0; t < c.threads; ++t) {
            pool.emplace_back([&] {
                start.arrive_and_wait();
                for (int i = 1; i <= c.calls; ++i) {
                    LockLibrary();
                    g.Enter();
                    ++g.counter;
                    if (c.sleepEvery != 0 && i % c.sleepEvery == 0) {
                        if (c.sleep.count() > 0) {
                            std::this_thread::sleep_for(c.sleep);
                        } else {
                            std::this_thread::yield();
                        }
                    }
                    g.Leave();
                    UnlockLibrary();
                }
            });
        }
        for (auto& th : pool) th.join();
        EXPECT_FALSE(g.overlap) << c.name;
        EXPECT_EQ(g.counter, static_cast<uint64_t>(c.threads) * c.calls) << c.name;
    }
}

// A thread that releases the lock and asks for it again at once must not keep
// it from the others: with every thread calling back to back until a shared
// total is reached, each gets a fair part of the calls. There are no more
// threads than processors, so a thread the scheduler keeps off every processor
// (the lock's doing or not) does not decide the test.
TEST(ThreadsLock, BackToBackCallersShareTheLock) {
    const int Threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    constexpr uint64_t Total = 64000;  // many batches of the lock for every thread, even on a loaded machine
    std::vector<uint64_t> calls(Threads, 0);
    uint64_t done = 0;
    std::latch start(Threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < Threads; ++t) {
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            for (;;) {
                LockLibrary();
                const bool finished = done >= Total;
                if (!finished) {
                    ++done;
                    ++calls[t];
                    Work(3000);
                }
                UnlockLibrary();
                if (finished) {
                    break;
                }
            }
        });
    }
    for (auto& th : pool) th.join();
    const uint64_t fair = Total / Threads;
    for (int t = 0; t < Threads; ++t) {
        EXPECT_GE(calls[t], fair / 4) << "thread " << t << " got " << calls[t] << " of " << Total << " calls";
    }
}

}  // namespace
