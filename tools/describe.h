// Human-readable names for the parameters and statuses the library reports.
#pragma once

#include <string>

#include "tessivox.h"

namespace tool {

const char* StatusText(int32_t status);
std::string SystemName(int32_t system);
std::string RateName(int32_t smp);
int RateHz(int32_t smp);  // 0 when SMP names no rate
std::string QuantizationName(int32_t qu);
// Sample frames a channel block holds: 16-bit samples, or 12-bit sample groups.
int32_t ChannelBlockCapacity(int32_t system, bool twelveBit);

}  // namespace tool
