// Setting the fixed AAUX fields of an encoded frame and writing the source and
// source control packs into every DIF sequence.
#pragma once

#include <cstdint>

#include "format/system_layout.h"
#include "tessivox.h"

namespace tessivox {

// Fixed fields and AF_SIZE = samples - minimum; smp must be 0..2.
void SetEncodePackFields(const SystemLayout& layout, DV_AudioParam* param);

// Writes bytes 3..7 of the two pack-carrying audio DIF blocks of each sequence
// and leaves the second channel block's CHN, PA and AUDIO MODE in the record.
void WriteAAUXPacks(uint8_t* frame, const SystemLayout& layout, DV_AudioParam* param);

}  // namespace tessivox
