// POSIX has no load notification for shared libraries, so the library lock is
// constant-initialised and lives as long as the process.
//
// Callers that find the lock taken queue up by ticket and sleep; only the head
// of the queue is awake. The holder may take the lock again and again while the
// head waits, so one thread keeps it for a batch of calls and the slow wake-up
// of the next sleeper overlaps real work. Once the batch has lasted MinBatch
// the head asks for the lock; the holder hands it over at its next release and
// then, outside the lock, wakes the sleeper that is now the head. Every thread
// thus gets its batches in the order it queued, and a batch whose head is slow
// to come is closed to everyone after MaxBatch.
#include <sched.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>

#include "platform/library_lock.h"

#ifdef __linux__
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#define TESSIVOX_FUTEX 1
#else
#define TESSIVOX_FUTEX 0
#endif

namespace tessivox {
namespace {

using Clock = std::chrono::steady_clock;

// Long enough that a hand-over, and the new holder's start on a processor
// whose caches and clock are cold, cost a few percent of a batch; short enough
// that eight threads each get several batches in any 150 ms.
constexpr int64_t MinBatchNs = 2000000;
// A batch whose next head is slow to wake is closed after this long: the holder
// and other newcomers then queue instead of taking the free lock. Close to the
// batch, so that a slow head costs the others little of their share.
constexpr int64_t MaxBatchNs = 2 * MinBatchNs;
constexpr uint32_t CallsPerBatchCheck = 64;
constexpr int64_t SleepAboveNs = 10000;
// A head whose request the holder leaves unanswered this long (preempted, or
// more callers than processors) sleeps until the lock is released.
constexpr int64_t HeadSpinNs = 200000;
constexpr int SpinsPerClockRead = 16;
constexpr uint32_t GlanceEvery = 8;  // clock reads
constexpr uint32_t Slots = 32;

enum : uint32_t { Free = 0, Held = 1, HeldHeadAsleep = 2 };
enum : uint32_t { NoRequest = 0, Requested = 1, HandedOver = 2, Released = 3 };

// The holder writes `word` on every call and only reads `handoff`, which the
// head writes once per batch, so a spinning head costs the holder no cache-line
// transfer.
struct TicketLock {
    alignas(64) std::atomic<uint32_t> word{Free};
    std::atomic<uint32_t> closed{0};  // the batch is over: no taking the lock out of turn
    std::atomic<uint32_t> calls{0};   // of the holders since the last batch check
    alignas(64) std::atomic<uint32_t> handoff{NoRequest};
    std::atomic<int64_t> batchStart{0};
    alignas(64) std::atomic<uint32_t> next{0};
    alignas(64) std::atomic<uint32_t> serving{0};       // ticket of the queue's head
    alignas(64) std::atomic<uint32_t> asleep[Slots]{};  // 1 while that ticket may sleep
};

constinit TicketLock lock;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

void FutexWait(std::atomic<uint32_t>& word, uint32_t value) {
#if TESSIVOX_FUTEX
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
#else
    (void)word;
    (void)value;
    sched_yield();
#endif
}

void FutexWake(std::atomic<uint32_t>& word, int count) {
#if TESSIVOX_FUTEX
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
#else
    (void)word;
    (void)count;
#endif
}

// Makes `ticket` the head of the queue. A sleeper marks its slot before its
// last look at `serving`, and this moves `serving` before it reads the mark, so
// one of the two always sees the other. Both writes are exchanges, not stores: a
// read-modify-write stays ahead of the load after it even where a seq_cst store
// alone does not (code translated by qemu-user reordered them and left a
// sleeper unwoken).
void AdvanceQueue(uint32_t ticket) {
    lock.serving.exchange(ticket, std::memory_order_seq_cst);
    std::atomic<uint32_t>& slot = lock.asleep[ticket % Slots];
    if (slot.exchange(0, std::memory_order_seq_cst) != 0) {
        FutexWake(slot, INT_MAX);  // tickets Slots apart share a slot
    }
}

void WaitToBeHead(uint32_t ticket) {
    std::atomic<uint32_t>& slot = lock.asleep[ticket % Slots];
    while (lock.serving.load(std::memory_order_acquire) != ticket) {
        slot.exchange(1, std::memory_order_seq_cst);
        if (lock.serving.load(std::memory_order_seq_cst) == ticket) {
            break;
        }
        FutexWait(slot, 1);
    }
}

bool TryTake(uint32_t value) {
    uint32_t expected = Free;
    return lock.word.compare_exchange_strong(expected, value, std::memory_order_acquire);
}

// The head lets the holder's batch run its course on its own clock, then asks
// for the lock. The holder answers at its next release by handing the lock
// over; a holder that released just before the request marks it Released, and
// the head takes the free lock itself. Returns whether it was handed over.
bool AcquireAsHead() {
    // The rest of the batch is slept through, since a spinning processor beside
    // the holder's slows it down. A sleep overruns by the timer slack (50 us by
    // default) and a wake-up; the holder's batch just runs longer.
    const int64_t batchEnd = lock.batchStart.load(std::memory_order_relaxed) + MinBatchNs;
    if (const int64_t rest = batchEnd - NowNs(); rest > SleepAboveNs) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(rest));
    }
    // A glance at `word` now and then costs the holder a cache-line transfer;
    // free at two glances running, the holder has stopped calling.
    bool seenFree = false;
    for (uint32_t round = 1; NowNs() < batchEnd; ++round) {
        for (int i = 0; i < SpinsPerClockRead; ++i) CpuRelax();
        if (round % GlanceEvery == 0) {
            sched_yield();  // to a holder preempted on this processor
            const bool free = lock.word.load(std::memory_order_relaxed) == Free;
            if (free && seenFree) {
                break;
            }
            seenFree = free;
        }
    }
    for (;;) {
        uint32_t none = NoRequest;
        while (!lock.handoff.compare_exchange_weak(none, Requested, std::memory_order_seq_cst)) {
            none = NoRequest;  // the previous head has yet to see its hand-over
            CpuRelax();
        }
        if (lock.word.load(std::memory_order_seq_cst) == Free && TryTake(Held)) {
            lock.handoff.store(NoRequest, std::memory_order_relaxed);
            return false;
        }
        const int64_t asked = NowNs();
        for (uint32_t round = 1;; ++round) {
            const uint32_t state = lock.handoff.load(std::memory_order_acquire);
            if (state == HandedOver) {
                lock.handoff.store(NoRequest, std::memory_order_relaxed);
                return true;
            }
            if (state == Released) {
                lock.handoff.store(Requested, std::memory_order_seq_cst);
                if (TryTake(Held)) {
                    lock.handoff.store(NoRequest, std::memory_order_relaxed);
                    return false;
                }
            }
            if (round % SpinsPerClockRead == 0) {
                if (NowNs() - asked > HeadSpinNs) {
                    break;
                }
                if (round % (SpinsPerClockRead * GlanceEvery) == 0) {
                    sched_yield();
                }
            }
            CpuRelax();
        }
        uint32_t state = Requested;
        if (!lock.handoff.compare_exchange_strong(state, NoRequest, std::memory_order_acquire)) {
            lock.handoff.store(NoRequest, std::memory_order_relaxed);
            if (state == HandedOver) {
                return true;
            }
        }
        if (lock.word.exchange(HeldHeadAsleep, std::memory_order_acquire) == Free) {
            return false;
        }
        FutexWait(lock.word, HeldHeadAsleep);
    }
}

void LockSlow() {
    const uint32_t ticket = lock.next.fetch_add(1, std::memory_order_relaxed);
    WaitToBeHead(ticket);
    const bool handedOver = AcquireAsHead();
    lock.closed.store(0, std::memory_order_relaxed);
    lock.calls.store(0, std::memory_order_relaxed);
    if (!handedOver) {
        lock.batchStart.store(NowNs(), std::memory_order_relaxed);
        AdvanceQueue(ticket + 1);
    }
}

void CheckBatch() {
    const uint32_t calls = lock.calls.load(std::memory_order_relaxed) + 1;
    lock.calls.store(calls, std::memory_order_relaxed);
    if (calls % CallsPerBatchCheck == 0 &&
        lock.next.load(std::memory_order_relaxed) != lock.serving.load(std::memory_order_relaxed) &&
        NowNs() - lock.batchStart.load(std::memory_order_relaxed) > MaxBatchNs) {
        lock.closed.store(1, std::memory_order_relaxed);
    }
}

}  // namespace

void LockLibrary() {
    if (lock.closed.load(std::memory_order_relaxed) != 0 || !TryTake(Held)) {
        LockSlow();
    }
}

void UnlockLibrary() {
    uint32_t state = lock.handoff.load(std::memory_order_relaxed);
    if (state == Requested) {
        // The next batch starts now; the queue's new head reads its start.
        lock.batchStart.store(NowNs(), std::memory_order_relaxed);
        if (lock.handoff.compare_exchange_strong(state, HandedOver, std::memory_order_acq_rel)) {
            AdvanceQueue(lock.serving.load(std::memory_order_relaxed) + 1);
            return;
        }
    }
    CheckBatch();
    if (lock.word.exchange(Free, std::memory_order_seq_cst) == HeldHeadAsleep) {
        FutexWake(lock.word, 1);
    }
    // A request that came in as the lock was released finds no holder to answer it.
    state = lock.handoff.load(std::memory_order_seq_cst);
    if (state == Requested) {
        lock.handoff.compare_exchange_strong(state, Released, std::memory_order_relaxed);
    }
}

}  // namespace tessivox
