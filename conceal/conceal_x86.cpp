// x86 concealment (SSE2): the runs of conceal_runs.h, eight samples compared
// with one pcmpeqw.
#include <emmintrin.h>

#include "conceal/conceal.h"
#include "conceal/conceal_runs.h"

namespace tessivox::TESSIVOX_ISA {
namespace {

bool HasCode(const int16_t* p, uint32_t pair) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi32(static_cast<int32_t>(pair)))) != 0;
}

}  // namespace

void Conceal::Mono(int16_t* pcm, int32_t count, uint32_t code) { ConcealRuns<1>(pcm, count, code, HasCode); }
void Conceal::Stereo(int16_t* pcm, int32_t count, uint32_t code) { ConcealRuns<2>(pcm, count, code, HasCode); }

}  // namespace tessivox::TESSIVOX_ISA
