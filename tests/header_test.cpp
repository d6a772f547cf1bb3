// The public header compiles alone as C++ and lays the records out as the ABI says.
#include "tessivox.h"

#include <cstddef>

static_assert(offsetof(DV_AudioParam, ef) == 12 * 4);
static_assert(offsetof(DV_AudioParam, max_samples) == 24 * 4);
static_assert(offsetof(DV_AudioParam, second_channel) == 29 * 4);
static_assert(offsetof(DVAudioFormat, samples) == 6 * 4);

int main() { return DV_AudioInit(0); }
