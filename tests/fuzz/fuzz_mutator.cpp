// Structure-aware mutation for libFuzzer: changes one to three fields of the
// description (a plausible entry, a small step, a bit, any value) or, now and
// then, the raw tail through libFuzzer's own mutators. The frame the target
// expands keeps its DIF block IDs and pack layout whatever the mutation. Also
// the behaviour classes as libFuzzer's extra counters.
#include <random>

#include "fuzz_support.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// libFuzzer counts each byte of this section as a feature, like an edge counter.
__attribute__((section("__libfuzzer_extra_counters"), used)) uint8_t BehaviourCounters[1 << 16];

}  // namespace

void fuzz::Observe(uint32_t behaviour) {
    uint8_t& c = BehaviourCounters[behaviour % sizeof BehaviourCounters];
    if (c < 255) ++c;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    const fuzz::Schema& schema = fuzz::DescriptionSchema();
    const size_t header = fuzz::HeaderBytes(schema);
    if (maxSize <= header) return LLVMFuzzerMutate(data, size, maxSize);
    std::minstd_rand rng(seed);
    if (size < header) {
        std::memset(data + size, 0, header - size);
        size = header;
    }
    if (rng() % 10 < 3) {
        if (size == header) data[size++] = static_cast<uint8_t>(rng());
        return header + LLVMFuzzerMutate(data + header, size - header, maxSize - header);
    }
    std::vector<size_t> offsets;
    size_t at = 0;
    for (const fuzz::Field& f : schema) {
        offsets.push_back(at);
        at += static_cast<size_t>(f.width);
    }
    const unsigned changes = 1 + rng() % 3;
    for (unsigned c = 0; c < changes; ++c) {
        const size_t i = rng() % schema.size();
        fuzz::MutateField(schema[i], data + offsets[i], rng);
    }
    return size;
}
