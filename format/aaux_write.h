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

// The second channel block's packs for a 12-bit pair of its own (an audio dub
// of channels 3/4): `firstPack` (PC0..PC4 of the first block's source pack)
// gives AF_SIZE, 50/60 and SMP/QU; CHN 1, PA 1, AUDIO MODE 0 name both places.
void WriteSecondPairPacks(uint8_t* frame, const SystemLayout& layout, const uint8_t* firstPack);

// PC0..PC4 of the source pack of 12-bit 32 kHz audio, `samples` per frame of `system`.
void Nominal12BitSourcePack(int32_t system, int32_t samples, uint8_t (&pack)[PackBytes]);

}  // namespace tessivox
