// NEON concealment: the runs of conceal_runs.h, eight samples compared at once.
#include <arm_neon.h>

#include "conceal/conceal.h"
#include "conceal/conceal_runs.h"

namespace tessivox::neon {
namespace {

bool HasCode(const int16_t* p, uint32_t pair) {
    const uint16x8_t v = vld1q_u16(reinterpret_cast<const uint16_t*>(p));
    return vmaxvq_u16(vceqq_u16(v, vreinterpretq_u16_u32(vdupq_n_u32(pair)))) != 0;
}

}  // namespace

void Conceal::Mono(int16_t* pcm, int32_t count, uint32_t code) { ConcealRuns<1>(pcm, count, code, HasCode); }
void Conceal::Stereo(int16_t* pcm, int32_t count, uint32_t code) { ConcealRuns<2>(pcm, count, code, HasCode); }

}  // namespace tessivox::neon
