// The kernels of each system and CPU level in one constant table beside the
// system's layout. Each level's entry starts from the scalar references and
// runs the init of every instruction set from the lowest up to its own, each
// replacing the kernels it has variants for. The level is detected once per
// process (platform/cpu_level.h); an entry point then chooses one entry per
// call, and nothing in the table changes afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "conceal/conceal.h"
#include "format/system_layout.h"
#include "linear16/deshuffle16.h"
#include "linear16/shuffle16.h"
#include "nonlinear12/decode12.h"
#include "nonlinear12/encode12.h"
#include "platform/cpu_level.h"

namespace tessivox {

struct SystemKernels {
    const SystemLayout& layout;
    decltype(&Deshuffle16<System525>::Mono) deshuffleMono16 = nullptr;
    decltype(&Deshuffle16<System525>::Stereo) deshuffleStereo16 = nullptr;
    decltype(&Deshuffle16<System525>::ScanMono) deshuffleScanMono16 = nullptr;
    decltype(&Deshuffle16<System525>::ScanStereo) deshuffleScanStereo16 = nullptr;
    decltype(&Decode12<System525>::Pair) decode12Pair = nullptr;
    decltype(&Decode12<System525>::First) decode12First = nullptr;
    decltype(&Decode12<System525>::Second) decode12Second = nullptr;
    decltype(&Decode12<System525>::ScanPair) decodeScan12Pair = nullptr;
    decltype(&Decode12<System525>::ScanFirst) decodeScan12First = nullptr;
    decltype(&Decode12<System525>::ScanSecond) decodeScan12Second = nullptr;
    decltype(&Shuffle16<System525>::Mono) shuffleMono16 = nullptr;
    decltype(&Shuffle16<System525>::Stereo) shuffleStereo16 = nullptr;
    decltype(&Encode12<System525>::Pair) encode12Pair = nullptr;
    decltype(&Encode12<System525>::First) encode12First = nullptr;
    decltype(&Conceal::Mono) concealMono = nullptr;
    decltype(&Conceal::Stereo) concealStereo = nullptr;
};

// The concealment kernels of an instruction set that has none of its own.
struct NoConceal {};

// One instruction set's kernels into the table entry: the family templates of
// its namespace, and its concealment unless it has none.
template <class System, template <class> class Deshuffle, template <class> class Decode,
          template <class> class Shuffle, template <class> class Encode, class Hide = NoConceal>
constexpr void UseInstructionSet(SystemKernels& k) {
    using D16 = Deshuffle<System>;
    using D12 = Decode<System>;
    k.deshuffleMono16 = D16::Mono;
    k.deshuffleStereo16 = D16::Stereo;
    k.deshuffleScanMono16 = D16::ScanMono;
    k.deshuffleScanStereo16 = D16::ScanStereo;
    k.decode12Pair = D12::Pair;
    k.decode12First = D12::First;
    k.decode12Second = D12::Second;
    k.decodeScan12Pair = D12::ScanPair;
    k.decodeScan12First = D12::ScanFirst;
    k.decodeScan12Second = D12::ScanSecond;
    k.shuffleMono16 = Shuffle<System>::Mono;
    k.shuffleStereo16 = Shuffle<System>::Stereo;
    k.encode12Pair = Encode<System>::Pair;
    k.encode12First = Encode<System>::First;
    if constexpr (!std::is_same_v<Hide, NoConceal>) {
        k.concealMono = Hide::Mono;
        k.concealStereo = Hide::Stereo;
    }
}

// The cascade: the scalar references, then every instruction set up to the
// level (x86 levels are cumulative, NEON stands alone above scalar).
template <class System>
constexpr SystemKernels KernelsOfLevel(CpuLevel level) {
    SystemKernels k{LayoutFor(System::Bit5060)};
    UseInstructionSet<System, Deshuffle16, Decode12, Shuffle16, Encode12, Conceal>(k);
#if TESSIVOX_SIMD_X86
    const bool x86 = level >= CpuLevel::Sse2 && level <= CpuLevel::Avx2;
    if (x86) {
        UseInstructionSet<System, sse2::Deshuffle16, sse2::Decode12, sse2::Shuffle16, sse2::Encode12, sse2::Conceal>(k);
    }
    if (x86 && level >= CpuLevel::Ssse3) {
        UseInstructionSet<System, ssse3::Deshuffle16, ssse3::Decode12, ssse3::Shuffle16, ssse3::Encode12>(k);
    }
    if (x86 && level >= CpuLevel::Avx2) {
        UseInstructionSet<System, avx2::Deshuffle16, avx2::Decode12, avx2::Shuffle16, avx2::Encode12>(k);
    }
#endif
#if TESSIVOX_SIMD_NEON
    if (level == CpuLevel::Neon) {
        UseInstructionSet<System, neon::Deshuffle16, neon::Decode12, neon::Shuffle16, neon::Encode12, neon::Conceal>(k);
    }
#endif
    return k;
}

template <class System, std::size_t... Level>
constexpr std::array<SystemKernels, CpuLevelCount> KernelsOfEveryLevel(std::index_sequence<Level...>) {
    return {KernelsOfLevel<System>(static_cast<CpuLevel>(Level))...};
}

inline constexpr auto KernelTable525 = KernelsOfEveryLevel<System525>(std::make_index_sequence<CpuLevelCount>());
inline constexpr auto KernelTable625 = KernelsOfEveryLevel<System625>(std::make_index_sequence<CpuLevelCount>());

// The kernels of one level; a level this build has no variants for gives the
// scalar ones. Tests pin levels with this; decoding and encoding use
// KernelsFor. 0 is 525/60; every other value is 625/50.
constexpr const SystemKernels& KernelsAt(CpuLevel level, int32_t system) {
    const auto& table = system == 0 ? KernelTable525 : KernelTable625;
    return table[static_cast<std::size_t>(level)];
}

inline const SystemKernels& KernelsFor(int32_t system) { return KernelsAt(DetectedLevel(), system); }

}  // namespace tessivox
