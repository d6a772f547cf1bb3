// Structure-aware mutation of fuzz_stream's descriptions: one to three fields
// of some frame records, or the list itself (a record copied, dropped, moved,
// added, a field set alike in every record), so long streams stay a few
// hundred bytes away. Raw inputs are mostly replaced by a description. Also
// the run's behaviour classes as libFuzzer's extra counters.
#include <random>

#include "stream_description.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

namespace st = fuzz::stream;

__attribute__((section("__libfuzzer_extra_counters"), used)) uint8_t BehaviourCounters[1 << 16];

uint8_t* RecordAt(uint8_t* data, size_t i) { return data + st::HeaderSize() + i * st::RecordSize(); }

size_t FieldOffset(size_t field) {
    size_t at = 0;
    for (size_t i = 0; i < field; ++i) at += static_cast<size_t>(st::RecordSchema()[i].width);
    return at;
}

}  // namespace

void fuzz::Observe(uint32_t behaviour) {
    uint8_t& c = BehaviourCounters[behaviour % sizeof BehaviourCounters];
    if (c < 255) ++c;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    const size_t header = st::HeaderSize(), record = st::RecordSize();
    if (maxSize < header + record) return LLVMFuzzerMutate(data, size, maxSize);
    std::minstd_rand rng(seed);
    if (!st::IsDescription(data, size)) {
        if (size > 0 && rng() % 4 == 0) return LLVMFuzzerMutate(data, size, maxSize);
        st::Writer w(static_cast<int>(rng() % 5));
        w.Frame();
        std::memcpy(data, w.Bytes().data(), w.Bytes().size());
        size = w.Bytes().size();
    }
    const size_t room = std::min<size_t>((maxSize - header) / record, st::MaxFrames);
    size_t n = std::min((size - std::min(size, header)) / record, room);
    if (n == 0) {
        std::memset(RecordAt(data, 0), 0, record);
        n = 1;
    }
    const fuzz::Schema& schema = st::RecordSchema();
    switch (rng() % 12) {
        case 0: {  // a copy of a record, inserted anywhere
            if (n == room) break;
            const size_t from = rng() % n, to = rng() % (n + 1);
            std::vector<uint8_t> copy(RecordAt(data, from), RecordAt(data, from) + record);
            std::memmove(RecordAt(data, to + 1), RecordAt(data, to), (n - to) * record);
            std::memcpy(RecordAt(data, to), copy.data(), record);
            ++n;
            break;
        }
        case 1:  // a record dropped
            if (n > 1) {
                const size_t i = rng() % n;
                std::memmove(RecordAt(data, i), RecordAt(data, i + 1), (n - i - 1) * record);
                --n;
            }
            break;
        case 2: {  // two records swapped
            const size_t a = rng() % n, b = rng() % n;
            std::vector<uint8_t> t(RecordAt(data, a), RecordAt(data, a) + record);
            std::memmove(RecordAt(data, a), RecordAt(data, b), record);
            std::memcpy(RecordAt(data, b), t.data(), record);
            break;
        }
        case 3:  // a clean record appended
            if (n < room) std::memset(RecordAt(data, n++), 0, record);
            break;
        case 4: {  // one field set alike in every record
            const size_t field = rng() % schema.size();
            const uint8_t* from = RecordAt(data, rng() % n) + FieldOffset(field);
            for (size_t i = 0; i < n; ++i) {
                std::memmove(RecordAt(data, i) + FieldOffset(field), from, static_cast<size_t>(schema[field].width));
            }
            break;
        }
        case 5:
            data[sizeof st::Magic] = static_cast<uint8_t>(rng() % 5);
            break;
        default: {
            const unsigned changes = 1 + rng() % 3;
            const size_t i = rng() % n;
            for (unsigned c = 0; c < changes; ++c) {
                // Mostly the same record; sometimes another one.
                const size_t target = rng() % 4 == 0 ? rng() % n : i;
                const size_t field = rng() % schema.size();
                fuzz::MutateField(schema[field], RecordAt(data, target) + FieldOffset(field), rng);
            }
            break;
        }
    }
    return header + n * record;
}
