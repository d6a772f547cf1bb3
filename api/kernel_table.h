// The kernels of each system and CPU level gathered in constant tables beside
// the system's layout. The level is detected once per process (platform/
// cpu_level.h); an entry point then chooses one table value per call, and
// nothing in the tables changes afterwards.
#pragma once

#include <cstdint>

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
    void (*deshuffleMono16)(const uint8_t*, int16_t*, const int32_t*);
    void (*deshuffleStereo16)(const uint8_t*, int16_t*, const int32_t*, int32_t);
    bool (*deshuffleScanMono16)(const uint8_t*, int16_t*, const int32_t*, int32_t, uint32_t);
    bool (*deshuffleScanStereo16)(const uint8_t*, int16_t*, const int32_t*, int32_t, int32_t, uint32_t);
    void (*decode12Pair)(const uint8_t*, int16_t*);
    void (*decode12First)(const uint8_t*, int16_t*);
    void (*decode12Second)(const uint8_t*, int16_t*);
    bool (*decodeScan12Pair)(const uint8_t*, int16_t*, int32_t);
    bool (*decodeScan12First)(const uint8_t*, int16_t*, int32_t);
    bool (*decodeScan12Second)(const uint8_t*, int16_t*, int32_t);
    void (*shuffleMono16)(uint8_t*, const int16_t*, const int32_t*);
    void (*shuffleStereo16)(uint8_t*, const int16_t*, const int32_t*, int32_t);
    void (*encode12Pair)(uint8_t*, const int16_t*, const int32_t*);
    void (*encode12First)(uint8_t*, const int16_t*, const int32_t*, int32_t);
    void (*concealMono)(int16_t*, int32_t, uint32_t);
    void (*concealStereo)(int16_t*, int32_t, uint32_t);
};

// The scalar references.
inline constexpr SystemKernels Kernels525{
    .layout = Layout525,
    .deshuffleMono16 = DeshuffleMono16_525,
    .deshuffleStereo16 = DeshuffleStereo16_525,
    .deshuffleScanMono16 = DeshuffleScanMono16_525,
    .deshuffleScanStereo16 = DeshuffleScanStereo16_525,
    .decode12Pair = DecodeNonlinear12Pair_525,
    .decode12First = DecodeNonlinear12First_525,
    .decode12Second = DecodeNonlinear12Second_525,
    .decodeScan12Pair = DecodeScanNonlinear12Pair_525,
    .decodeScan12First = DecodeScanNonlinear12First_525,
    .decodeScan12Second = DecodeScanNonlinear12Second_525,
    .shuffleMono16 = ShuffleMono16_525,
    .shuffleStereo16 = ShuffleStereo16_525,
    .encode12Pair = EncodeNonlinear12Pair_525,
    .encode12First = EncodeNonlinear12First_525,
    .concealMono = ConcealMono,
    .concealStereo = ConcealStereo,
};

inline constexpr SystemKernels Kernels625{
    .layout = Layout625,
    .deshuffleMono16 = DeshuffleMono16_625,
    .deshuffleStereo16 = DeshuffleStereo16_625,
    .deshuffleScanMono16 = DeshuffleScanMono16_625,
    .deshuffleScanStereo16 = DeshuffleScanStereo16_625,
    .decode12Pair = DecodeNonlinear12Pair_625,
    .decode12First = DecodeNonlinear12First_625,
    .decode12Second = DecodeNonlinear12Second_625,
    .decodeScan12Pair = DecodeScanNonlinear12Pair_625,
    .decodeScan12First = DecodeScanNonlinear12First_625,
    .decodeScan12Second = DecodeScanNonlinear12Second_625,
    .shuffleMono16 = ShuffleMono16_625,
    .shuffleStereo16 = ShuffleStereo16_625,
    .encode12Pair = EncodeNonlinear12Pair_625,
    .encode12First = EncodeNonlinear12First_625,
    .concealMono = ConcealMono,
    .concealStereo = ConcealStereo,
};

// Each vector level starts from the level below it and replaces the kernels
// it has variants for; a kernel without one stays the one below.
#if TESSIVOX_SIMD_X86
inline constexpr SystemKernels Sse2Kernels525 = [] {
    SystemKernels k = Kernels525;
    k.deshuffleMono16 = sse2::DeshuffleMono16_525;
    k.deshuffleStereo16 = sse2::DeshuffleStereo16_525;
    k.deshuffleScanMono16 = sse2::DeshuffleScanMono16_525;
    k.deshuffleScanStereo16 = sse2::DeshuffleScanStereo16_525;
    k.shuffleMono16 = sse2::ShuffleMono16_525;
    k.shuffleStereo16 = sse2::ShuffleStereo16_525;
    k.concealMono = sse2::ConcealMono;
    k.concealStereo = sse2::ConcealStereo;
    k.decode12Pair = sse2::DecodeNonlinear12Pair_525;
    k.decode12First = sse2::DecodeNonlinear12First_525;
    k.decode12Second = sse2::DecodeNonlinear12Second_525;
    k.decodeScan12Pair = sse2::DecodeScanNonlinear12Pair_525;
    k.decodeScan12First = sse2::DecodeScanNonlinear12First_525;
    k.decodeScan12Second = sse2::DecodeScanNonlinear12Second_525;
    k.encode12Pair = sse2::EncodeNonlinear12Pair_525;
    k.encode12First = sse2::EncodeNonlinear12First_525;
    return k;
}();
inline constexpr SystemKernels Sse2Kernels625 = [] {
    SystemKernels k = Kernels625;
    k.deshuffleMono16 = sse2::DeshuffleMono16_625;
    k.deshuffleStereo16 = sse2::DeshuffleStereo16_625;
    k.deshuffleScanMono16 = sse2::DeshuffleScanMono16_625;
    k.deshuffleScanStereo16 = sse2::DeshuffleScanStereo16_625;
    k.shuffleMono16 = sse2::ShuffleMono16_625;
    k.shuffleStereo16 = sse2::ShuffleStereo16_625;
    k.concealMono = sse2::ConcealMono;
    k.concealStereo = sse2::ConcealStereo;
    k.decode12Pair = sse2::DecodeNonlinear12Pair_625;
    k.decode12First = sse2::DecodeNonlinear12First_625;
    k.decode12Second = sse2::DecodeNonlinear12Second_625;
    k.decodeScan12Pair = sse2::DecodeScanNonlinear12Pair_625;
    k.decodeScan12First = sse2::DecodeScanNonlinear12First_625;
    k.decodeScan12Second = sse2::DecodeScanNonlinear12Second_625;
    k.encode12Pair = sse2::EncodeNonlinear12Pair_625;
    k.encode12First = sse2::EncodeNonlinear12First_625;
    return k;
}();
inline constexpr SystemKernels Ssse3Kernels525 = [] {
    SystemKernels k = Sse2Kernels525;
    k.deshuffleMono16 = ssse3::DeshuffleMono16_525;
    k.deshuffleStereo16 = ssse3::DeshuffleStereo16_525;
    k.deshuffleScanMono16 = ssse3::DeshuffleScanMono16_525;
    k.deshuffleScanStereo16 = ssse3::DeshuffleScanStereo16_525;
    k.shuffleMono16 = ssse3::ShuffleMono16_525;
    k.shuffleStereo16 = ssse3::ShuffleStereo16_525;
    k.decode12Pair = ssse3::DecodeNonlinear12Pair_525;
    k.decode12First = ssse3::DecodeNonlinear12First_525;
    k.decode12Second = ssse3::DecodeNonlinear12Second_525;
    k.decodeScan12Pair = ssse3::DecodeScanNonlinear12Pair_525;
    k.decodeScan12First = ssse3::DecodeScanNonlinear12First_525;
    k.decodeScan12Second = ssse3::DecodeScanNonlinear12Second_525;
    k.encode12Pair = ssse3::EncodeNonlinear12Pair_525;
    k.encode12First = ssse3::EncodeNonlinear12First_525;
    return k;
}();
inline constexpr SystemKernels Ssse3Kernels625 = [] {
    SystemKernels k = Sse2Kernels625;
    k.deshuffleMono16 = ssse3::DeshuffleMono16_625;
    k.deshuffleStereo16 = ssse3::DeshuffleStereo16_625;
    k.deshuffleScanMono16 = ssse3::DeshuffleScanMono16_625;
    k.deshuffleScanStereo16 = ssse3::DeshuffleScanStereo16_625;
    k.shuffleMono16 = ssse3::ShuffleMono16_625;
    k.shuffleStereo16 = ssse3::ShuffleStereo16_625;
    k.decode12Pair = ssse3::DecodeNonlinear12Pair_625;
    k.decode12First = ssse3::DecodeNonlinear12First_625;
    k.decode12Second = ssse3::DecodeNonlinear12Second_625;
    k.decodeScan12Pair = ssse3::DecodeScanNonlinear12Pair_625;
    k.decodeScan12First = ssse3::DecodeScanNonlinear12First_625;
    k.decodeScan12Second = ssse3::DecodeScanNonlinear12Second_625;
    k.encode12Pair = ssse3::EncodeNonlinear12Pair_625;
    k.encode12First = ssse3::EncodeNonlinear12First_625;
    return k;
}();
inline constexpr SystemKernels Avx2Kernels525 = [] {
    SystemKernels k = Ssse3Kernels525;
    k.deshuffleMono16 = avx2::DeshuffleMono16_525;
    k.deshuffleStereo16 = avx2::DeshuffleStereo16_525;
    k.deshuffleScanMono16 = avx2::DeshuffleScanMono16_525;
    k.deshuffleScanStereo16 = avx2::DeshuffleScanStereo16_525;
    k.shuffleMono16 = avx2::ShuffleMono16_525;
    k.shuffleStereo16 = avx2::ShuffleStereo16_525;
    k.decode12Pair = avx2::DecodeNonlinear12Pair_525;
    k.decode12First = avx2::DecodeNonlinear12First_525;
    k.decode12Second = avx2::DecodeNonlinear12Second_525;
    k.decodeScan12Pair = avx2::DecodeScanNonlinear12Pair_525;
    k.decodeScan12First = avx2::DecodeScanNonlinear12First_525;
    k.decodeScan12Second = avx2::DecodeScanNonlinear12Second_525;
    k.encode12Pair = avx2::EncodeNonlinear12Pair_525;
    k.encode12First = avx2::EncodeNonlinear12First_525;
    return k;
}();
inline constexpr SystemKernels Avx2Kernels625 = [] {
    SystemKernels k = Ssse3Kernels625;
    k.deshuffleMono16 = avx2::DeshuffleMono16_625;
    k.deshuffleStereo16 = avx2::DeshuffleStereo16_625;
    k.deshuffleScanMono16 = avx2::DeshuffleScanMono16_625;
    k.deshuffleScanStereo16 = avx2::DeshuffleScanStereo16_625;
    k.shuffleMono16 = avx2::ShuffleMono16_625;
    k.shuffleStereo16 = avx2::ShuffleStereo16_625;
    k.decode12Pair = avx2::DecodeNonlinear12Pair_625;
    k.decode12First = avx2::DecodeNonlinear12First_625;
    k.decode12Second = avx2::DecodeNonlinear12Second_625;
    k.decodeScan12Pair = avx2::DecodeScanNonlinear12Pair_625;
    k.decodeScan12First = avx2::DecodeScanNonlinear12First_625;
    k.decodeScan12Second = avx2::DecodeScanNonlinear12Second_625;
    k.encode12Pair = avx2::EncodeNonlinear12Pair_625;
    k.encode12First = avx2::EncodeNonlinear12First_625;
    return k;
}();
#endif

#if TESSIVOX_SIMD_NEON
inline constexpr SystemKernels NeonKernels525 = [] {
    SystemKernels k = Kernels525;
    k.deshuffleMono16 = neon::DeshuffleMono16_525;
    k.deshuffleStereo16 = neon::DeshuffleStereo16_525;
    k.deshuffleScanMono16 = neon::DeshuffleScanMono16_525;
    k.deshuffleScanStereo16 = neon::DeshuffleScanStereo16_525;
    k.decode12Pair = neon::DecodeNonlinear12Pair_525;
    k.decode12First = neon::DecodeNonlinear12First_525;
    k.decode12Second = neon::DecodeNonlinear12Second_525;
    k.decodeScan12Pair = neon::DecodeScanNonlinear12Pair_525;
    k.decodeScan12First = neon::DecodeScanNonlinear12First_525;
    k.decodeScan12Second = neon::DecodeScanNonlinear12Second_525;
    k.shuffleMono16 = neon::ShuffleMono16_525;
    k.shuffleStereo16 = neon::ShuffleStereo16_525;
    k.encode12Pair = neon::EncodeNonlinear12Pair_525;
    k.encode12First = neon::EncodeNonlinear12First_525;
    k.concealMono = neon::ConcealMono;
    k.concealStereo = neon::ConcealStereo;
    return k;
}();
inline constexpr SystemKernels NeonKernels625 = [] {
    SystemKernels k = Kernels625;
    k.deshuffleMono16 = neon::DeshuffleMono16_625;
    k.deshuffleStereo16 = neon::DeshuffleStereo16_625;
    k.deshuffleScanMono16 = neon::DeshuffleScanMono16_625;
    k.deshuffleScanStereo16 = neon::DeshuffleScanStereo16_625;
    k.decode12Pair = neon::DecodeNonlinear12Pair_625;
    k.decode12First = neon::DecodeNonlinear12First_625;
    k.decode12Second = neon::DecodeNonlinear12Second_625;
    k.decodeScan12Pair = neon::DecodeScanNonlinear12Pair_625;
    k.decodeScan12First = neon::DecodeScanNonlinear12First_625;
    k.decodeScan12Second = neon::DecodeScanNonlinear12Second_625;
    k.shuffleMono16 = neon::ShuffleMono16_625;
    k.shuffleStereo16 = neon::ShuffleStereo16_625;
    k.encode12Pair = neon::EncodeNonlinear12Pair_625;
    k.encode12First = neon::EncodeNonlinear12First_625;
    k.concealMono = neon::ConcealMono;
    k.concealStereo = neon::ConcealStereo;
    return k;
}();
#endif

// The kernels of one level; a level this build has no variants for gives the
// scalar ones. Tests pin levels with this; decoding and encoding use KernelsFor.
constexpr const SystemKernels& KernelsAt(CpuLevel level, int32_t system) {
    const bool s525 = system == 0;
    switch (level) {
#if TESSIVOX_SIMD_X86
        case CpuLevel::Sse2:
            return s525 ? Sse2Kernels525 : Sse2Kernels625;
        case CpuLevel::Ssse3:
            return s525 ? Ssse3Kernels525 : Ssse3Kernels625;
        case CpuLevel::Avx2:
            return s525 ? Avx2Kernels525 : Avx2Kernels625;
#endif
#if TESSIVOX_SIMD_NEON
        case CpuLevel::Neon:
            return s525 ? NeonKernels525 : NeonKernels625;
#endif
        default:
            return s525 ? Kernels525 : Kernels625;
    }
}

// 0 is 525/60; every other value is 625/50.
inline const SystemKernels& KernelsFor(int32_t system) { return KernelsAt(DetectedLevel(), system); }

}  // namespace tessivox
