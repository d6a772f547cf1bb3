// The structured input of fuzz_stream: a stream header and a list of frame
// records, each expanded into one or more frames encoded through the library
// (system, rate, arrangement, sample count against the nominal cycle), then
// damaged (packs lost per DIF sequence, pack fields changed in some copies,
// dropouts, a cut, a poked byte) with junk after it. Up to 64 frames in all.
// An input without the magic is taken as the raw byte stream itself.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz_support.h"

namespace fuzz::stream {

inline constexpr uint8_t Magic[4] = {'t', 'v', 'x', 'S'};
inline constexpr int MaxFrames = 64;

// Header: the magic, then where the 525/60 48 kHz cycle starts.
enum HeaderField { StartPhase, HeaderFields };
// One frame record, repeated `Repeat` times.
enum RecordField {
    System, Arrangement, Smp, SampleDelta, AudioStyle, Flags, Repeat, PacksLost, DamageKind, DamageSequences,
    DamageValue, DropoutKind, DropoutSequences, Cut, JunkAfter, JunkByte, PokeAt, PokeValue, RecordFields
};
// The arrangement a record encodes: 16-bit stereo, one 16-bit channel, a 12-bit
// pair, one 12-bit channel, four 12-bit channels, and 16-bit with one channel
// per channel block (CHN 0, PA 1).
enum ArrangementKind { Stereo16, Mono16, Pair12, First12, Four12, TwoMono16, Arrangements };
enum Damage { NoDamage, SetSmp, OtherSystem, SetChn, SetAudioMode, SetAfSize, ControlLost, FlipPa, SetLf, Damages };
enum Dropout { NoDropout, Fill8000, Fill0000, FillFFFF, Groups800, Dropouts };

const Schema& HeaderSchema();
const Schema& RecordSchema();
size_t HeaderSize();  // the magic and the header fields
size_t RecordSize();

bool IsDescription(const uint8_t* data, size_t size);
// The byte stream an input stands for.
std::vector<uint8_t> Expand(const uint8_t* data, size_t size);

// Builds descriptions field by field (the seeds, the tests).
class Writer {
public:
    explicit Writer(int startPhase = 0);
    // A record of defaults (one clean 525/60 48 kHz stereo frame); Set changes it.
    Writer& Frame();
    Writer& Set(RecordField field, int32_t value);
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace fuzz::stream
