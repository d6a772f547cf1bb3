// What each exported call must return and leave behind, decided from the frame
// bytes and the caller's records alone: the oracle's own pack parsing, count
// tables, decision tables and encoded-frame model. Records are the thirty
// 32-bit words of DV_AudioParam (or seven of DVAudioFormat) in ABI order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "oracle/decode_oracle.h"
#include "oracle/dv_oracle.h"

namespace oracle {

enum ParamWord {
    AfSize, Lf, AudioMode, Pa, Chn, Sm, Stype, System, Ml, Qu, Smp, Tc, Ef,
    MaxSamplesWord = 24, SamplesWord, ChannelsWord, BytesWord, SecondBlockWord, SecondChannelWord, ParamWords
};
using Record = std::array<int32_t, ParamWords>;

enum FormatWord { FSystem, FReserved, FQuantization, FFourChannel, FIndependent, FChannel, FSamples, FormatWords };
using Format = std::array<int32_t, FormatWords>;

// Count tables by SMP + 3 * 50/60; -1 outside the six entries.
int MinSamplesAt(int index);
int MaxSamplesAt(int index);

// The thirteen source-pack fields of the pack whose audio DIF block starts at `at`.
SourcePack ParseSourcePack(const uint8_t* frame, size_t at);

// Normal speed: PC3 0xA0, or the SMPTE value of `system` (0xF8 in 525/60, 0xE4
// in 625/50); 0xFF is "no information", accepted by DV_AudioInfo alone.
enum class Speed { Normal, NoInformation, Refused };
Speed ControlSpeed(const uint8_t* frame, size_t sourceAt, int system);

// DV_AudioInfo: the status, and both records as the call must leave them.
int ExpectAudioInfo(const uint8_t* frame, Record& first, Record& second);

// A decoding call: status, and when 0 the arrangement, channel block, system,
// concealment count (min(samples, converted)) and invalid code.
struct Decoding {
    int status = 0;
    Layout layout = Layout::Stereo16;
    int block = 0;
    int system = 0;
    int count = 0;
    int16_t code = INT16_MIN;
};

// DV_AudioDec: status and arrangement; `r` becomes the record the call leaves.
Decoding ExpectAudioDec(const uint8_t* frame, Record& r);
Decoding ExpectDecodeAudio(const Format& f);

// The PCM bytes a decoding call must leave in a buffer of `pcm.size()` bytes
// that held `pcm` before: status 5 clears 4320 bytes, status 0 writes the
// converted sample frames concealed over the count, any other status nothing.
void ApplyDecoding(const uint8_t* frame, const Decoding& d, std::vector<uint8_t>& pcm);

enum class EncLayout { Stereo16, Mono16, Pair12, First12 };
struct Encoding {
    int status = 0;
    EncLayout layout = EncLayout::Stereo16;
    int block = 0;     // channel block written (Stereo16 writes both)
    int system = 0;
    int count = 0;     // sample frames read from the PCM buffer
};

Encoding ExpectEncodeAudio(const Format& f);
// DV_AudioEnc: status and kernel; `r` becomes the record the call leaves.
Encoding ExpectAudioEnc(Record& r);
size_t PcmBytesRead(const Encoding& e);

// The audio data an encoding call must leave in `frame`, from the PCM buffer.
void ApplyEncoding(const Encoding& e, const uint8_t* pcm, std::vector<uint8_t>& frame);

// The five bytes of the source pack DV_AudioEnc writes into channel block `block`,
// from the request record (system, qu, smp, channels, samples).
std::array<uint8_t, 5> EncodedSourcePack(const Record& request, int block);
// Both packs of every DIF sequence, as DV_AudioEnc writes them.
void ApplyEncodedPacks(const Record& request, std::vector<uint8_t>& frame);

// Bytes 3..7 of the source and source control pack blocks of any sequence.
bool IsPackByte(size_t frameOffset);

}  // namespace oracle
