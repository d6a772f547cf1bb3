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

// One family's kernels of one instruction set into the table entry.
template <class D>
constexpr void UseDeshuffle16(SystemKernels& k) {
    k.deshuffleMono16 = D::Mono;
    k.deshuffleStereo16 = D::Stereo;
    k.deshuffleScanMono16 = D::ScanMono;
    k.deshuffleScanStereo16 = D::ScanStereo;
}
template <class D>
constexpr void UseDecode12(SystemKernels& k) {
    k.decode12Pair = D::Pair;
    k.decode12First = D::First;
    k.decode12Second = D::Second;
    k.decodeScan12Pair = D::ScanPair;
    k.decodeScan12First = D::ScanFirst;
    k.decodeScan12Second = D::ScanSecond;
}
template <class S>
constexpr void UseShuffle16(SystemKernels& k) {
    k.shuffleMono16 = S::Mono;
    k.shuffleStereo16 = S::Stereo;
}
template <class E>
constexpr void UseEncode12(SystemKernels& k) {
    k.encode12Pair = E::Pair;
    k.encode12First = E::First;
}
template <class C>
constexpr void UseConceal(SystemKernels& k) {
    k.concealMono = C::Mono;
    k.concealStereo = C::Stereo;
}

// One init per instruction set: the families that have a variant there.
template <class System>
constexpr void InitScalar(SystemKernels& k) {
    UseDeshuffle16<Deshuffle16<System>>(k);
    UseDecode12<Decode12<System>>(k);
    UseShuffle16<Shuffle16<System>>(k);
    UseEncode12<Encode12<System>>(k);
    UseConceal<Conceal>(k);
}
#if TESSIVOX_SIMD_X86
template <class System>
constexpr void InitSse2(SystemKernels& k) {
    UseDeshuffle16<sse2::Deshuffle16<System>>(k);
    UseDecode12<sse2::Decode12<System>>(k);
    UseShuffle16<sse2::Shuffle16<System>>(k);
    UseEncode12<sse2::Encode12<System>>(k);
    UseConceal<sse2::Conceal>(k);
}
template <class System>
constexpr void InitSsse3(SystemKernels& k) {
    UseDeshuffle16<ssse3::Deshuffle16<System>>(k);
    UseDecode12<ssse3::Decode12<System>>(k);
    UseShuffle16<ssse3::Shuffle16<System>>(k);
    UseEncode12<ssse3::Encode12<System>>(k);
}
template <class System>
constexpr void InitAvx2(SystemKernels& k) {
    UseDeshuffle16<avx2::Deshuffle16<System>>(k);
    UseDecode12<avx2::Decode12<System>>(k);
    UseShuffle16<avx2::Shuffle16<System>>(k);
    UseEncode12<avx2::Encode12<System>>(k);
}
#endif
#if TESSIVOX_SIMD_NEON
template <class System>
constexpr void InitNeon(SystemKernels& k) {
    UseDeshuffle16<neon::Deshuffle16<System>>(k);
    UseDecode12<neon::Decode12<System>>(k);
    UseShuffle16<neon::Shuffle16<System>>(k);
    UseEncode12<neon::Encode12<System>>(k);
    UseConceal<neon::Conceal>(k);
}
#endif

// The cascade: x86 levels are cumulative, NEON stands alone above scalar.
template <class System>
constexpr SystemKernels KernelsOfLevel(CpuLevel level) {
    SystemKernels k{LayoutFor(System::Bit5060)};
    InitScalar<System>(k);
#if TESSIVOX_SIMD_X86
    const bool x86 = level >= CpuLevel::Sse2 && level <= CpuLevel::Avx2;
    if (x86) InitSse2<System>(k);
    if (x86 && level >= CpuLevel::Ssse3) InitSsse3<System>(k);
    if (x86 && level >= CpuLevel::Avx2) InitAvx2<System>(k);
#endif
#if TESSIVOX_SIMD_NEON
    if (level == CpuLevel::Neon) InitNeon<System>(k);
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
