// checkasm rows of the 12-bit decoders.
#include "checkasm/checkasm.h"

namespace checkasm {
namespace {

// Every 12-bit code in every seed's frame: code (i + seed) mod 4096 goes to
// sample place i mod 2 of group i / 2, over both channel blocks, and the
// invalid code 0x800 sits in both places of the first and the last group of
// each channel block. Each decoder runs on both channel blocks.
template <void (*SystemKernels::*Slot)(const uint8_t*, int16_t*)>
void CheckDecode12(const Pair& k, Input& in) {
    const SystemLayout& l = k.ref.layout;
    auto frame = oracle::RandomFrame(in.system, in.seed);
    const int32_t groups = l.groups12;
    for (int32_t i = 0; i < 4 * groups; i += 2) {
        const int block = i / (2 * groups);
        const int32_t n = (i / 2) % groups;
        const auto code = [&](int32_t at) { return static_cast<uint16_t>((at + in.seed) % 4096); };
        const bool edge = n == 0 || n == groups - 1;
        oracle::PutGroup12(frame.data(), in.system, block, n, edge ? 0x800 : code(i), edge ? 0x800 : code(i + 1));
    }
    // Codes of the second channel block beyond 4096 are random.
    for (int32_t n = 4096 / 2 - groups; n < groups - 1; ++n) {
        oracle::PutGroup12(frame.data(), in.system, 1, n, in.rng() & 0xFFF, in.rng() & 0xFFF);
    }
    const size_t samples = (Slot == &SystemKernels::decode12Pair ? 2 : 1) * static_cast<size_t>(groups);
    for (int block = 0; block < 2; ++block) {
        const std::string what = "channel block " + std::to_string(block);
        CompareOutputs(what.c_str(), oracle::Guarded(2 * samples, 0x99), [&](int which, oracle::Guarded& pcm) {
            ((which == 0 ? k.ref : k.var).*Slot)(frame.data() + block * l.secondBlock, pcm.pcm());
        });
    }
}

// A channel block of random valid codes, then the invalid code in one place
// of the group just at or just before a count, on the edges of the rows that
// the vector kernels keep in registers and of the last row, and random frames
// with invalid codes scattered in both places.
template <bool (*SystemKernels::*Slot)(const uint8_t*, int16_t*, int32_t)>
void CheckDecodeScan12(const Pair& k, Input& in) {
    const SystemLayout& l = k.ref.layout;
    const int32_t groups = l.groups12, p = groups / 24;
    const size_t samples = (Slot == &SystemKernels::decodeScan12Pair ? 2 : 1) * static_cast<size_t>(groups);
    const auto run = [&](const std::vector<uint8_t>& frame, int block, int32_t count, const std::string& what) {
        bool found[2] = {};
        CompareOutputs(what.c_str(), oracle::Guarded(2 * samples, 0x99), [&](int which, oracle::Guarded& pcm) {
            found[which] = ((which == 0 ? k.ref : k.var).*Slot)(frame.data() + block * l.secondBlock, pcm.pcm(), count);
        });
        EXPECT_EQ(found[0], found[1]) << what;
    };
    const auto valid = [&] {
        const auto c = static_cast<uint16_t>(in.rng() & 0xFFF);
        return c == 0x800 ? uint16_t{0x801} : c;
    };
    auto clean = oracle::RandomFrame(in.system, in.seed);
    auto scattered = clean;
    for (int block = 0; block < 2; ++block) {
        for (int32_t n = 0; n < groups; ++n) {
            oracle::PutGroup12(clean.data(), in.system, block, n, valid(), valid());
            const uint32_t r = in.rng();
            oracle::PutGroup12(scattered.data(), in.system, block, n, (r & 63) == 0 ? 0x800 : valid(),
                               ((r >> 6) & 63) == 0 ? 0x800 : valid());
        }
    }
    std::vector<int32_t> counts = {-1, 0, 1, 1053, 1264, groups + 1};
    for (int32_t row : {1, 22, 23, 24}) {
        for (int32_t d : {-1, 0, 1, 7}) counts.push_back(row * p + d);
    }
    for (int32_t count : counts) {
        const int block = (count & 1) != 0 ? 1 : 0;
        const std::string at = "count " + std::to_string(count) + ", channel block " + std::to_string(block);
        run(clean, block, count, "clean, " + at);
        run(scattered, block, count, "scattered, " + at);
        for (int32_t n : {count - 1, count}) {
            if (n < 0 || n >= groups) continue;
            for (int place = 0; place < 2; ++place) {
                auto edge = clean;
                oracle::PutGroup12(edge.data(), in.system, block, n, place == 0 ? 0x800 : valid(),
                                   place == 1 ? 0x800 : valid());
                run(edge, block, count,
                    "code in place " + std::to_string(place) + " of group " + std::to_string(n) + ", " + at);
            }
        }
    }
}

constexpr Row Rows[] = {
    {"DecodeNonlinear12Pair", Replaced<&SystemKernels::decode12Pair>, CheckDecode12<&SystemKernels::decode12Pair>,
     [](const SystemKernels& k, BenchBuffers& b) { k.decode12Pair(b.frame.data(), b.pcm.data()); }},
    {"DecodeNonlinear12First", Replaced<&SystemKernels::decode12First>, CheckDecode12<&SystemKernels::decode12First>,
     [](const SystemKernels& k, BenchBuffers& b) { k.decode12First(b.frame.data(), b.pcm.data()); }},
    {"DecodeNonlinear12Second", Replaced<&SystemKernels::decode12Second>, CheckDecode12<&SystemKernels::decode12Second>,
     [](const SystemKernels& k, BenchBuffers& b) { k.decode12Second(b.frame.data(), b.pcm.data()); }},
    {"DecodeScanNonlinear12Pair", Replaced<&SystemKernels::decodeScan12Pair>,
     CheckDecodeScan12<&SystemKernels::decodeScan12Pair>,
     [](const SystemKernels& k, BenchBuffers& b) {
         k.decodeScan12Pair(b.frame.data(), b.pcm.data(), k.layout.groups12);
     }},
    {"DecodeScanNonlinear12First", Replaced<&SystemKernels::decodeScan12First>,
     CheckDecodeScan12<&SystemKernels::decodeScan12First>,
     [](const SystemKernels& k, BenchBuffers& b) {
         k.decodeScan12First(b.frame.data(), b.pcm.data(), k.layout.groups12);
     }},
    {"DecodeScanNonlinear12Second", Replaced<&SystemKernels::decodeScan12Second>,
     CheckDecodeScan12<&SystemKernels::decodeScan12Second>,
     [](const SystemKernels& k, BenchBuffers& b) {
         k.decodeScan12Second(b.frame.data(), b.pcm.data(), k.layout.groups12);
     }},
};

INSTANTIATE_TEST_SUITE_P(Decode12, Checkasm, testing::ValuesIn(CasesOf(Rows)), CaseName);

}  // namespace

std::span<const Row> Decode12Rows() { return Rows; }

}  // namespace checkasm
