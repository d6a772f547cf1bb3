// The words of DV_AudioParam by name, in the record's order, for code that
// reads, sets or prints the record field by field (the Python module, the
// tests). Kept beside the public header, not installed with it.
#pragma once

#include <iterator>

#include "tessivox.h"

namespace tessivox {

struct AudioParamField {
    const char* name;
    int32_t DV_AudioParam::*member;
};

// Every word but the eleven reserved ones.
inline constexpr AudioParamField AudioParamFields[] = {
    {"af_size", &DV_AudioParam::af_size},         {"lf", &DV_AudioParam::lf},
    {"audio_mode", &DV_AudioParam::audio_mode},   {"pa", &DV_AudioParam::pa},
    {"chn", &DV_AudioParam::chn},                 {"sm", &DV_AudioParam::sm},
    {"stype", &DV_AudioParam::stype},             {"system", &DV_AudioParam::system},
    {"ml", &DV_AudioParam::ml},                   {"qu", &DV_AudioParam::qu},
    {"smp", &DV_AudioParam::smp},                 {"tc", &DV_AudioParam::tc},
    {"ef", &DV_AudioParam::ef},                   {"max_samples", &DV_AudioParam::max_samples},
    {"samples", &DV_AudioParam::samples},         {"channels", &DV_AudioParam::channels},
    {"bytes", &DV_AudioParam::bytes},             {"second_block", &DV_AudioParam::second_block},
    {"second_channel", &DV_AudioParam::second_channel},
};
static_assert(std::size(AudioParamFields) * sizeof(int32_t) + sizeof(DV_AudioParam::reserved) ==
              sizeof(DV_AudioParam));

}  // namespace tessivox
