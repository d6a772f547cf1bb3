// Shared pieces of the fuzz targets. A fuzz input is a compact description of
// one call: a header of fields (pack fields, pack presence per sequence, seeds
// for audio and PCM, planted invalid codes, record inputs) followed by raw bytes
// patched into the audio. The target expands it into a frame with plausible DIF
// block IDs and AAUX packs; the custom mutator changes it field by field.
// Invariant checks abort with what differed, so the fuzzer reports them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "oracle/call_oracle.h"
#include "tessivox.h"

namespace fuzz {

#define FUZZ_CHECK(cond)                                                                       \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// One field of a description: `width` bytes, most significant first. A raw
// value below plausible.size() stands for that entry of the list, so small
// values (and a short input's zeros) give the common cases.
struct Field {
    int width = 1;
    std::vector<int32_t> plausible;
};
using Schema = std::vector<Field>;

// One change to a field at `p`: a plausible entry, a small step, a bit, any value.
void MutateField(const Field& f, uint8_t* p, std::minstd_rand& rng);

// The DIF block IDs of frame DIF sequence `dseq` (150 blocks at `seq`).
void WriteBlockIds(uint8_t* seq, int dseq, int system);

// The description of the target being built; the custom mutator reads it.
const Schema& DescriptionSchema();
size_t HeaderBytes(const Schema& schema);

class Description {
public:
    Description(const Schema& schema, const uint8_t* data, size_t size);
    uint32_t Raw(size_t field) const;
    int32_t Value(size_t field) const;
    const uint8_t* Tail() const { return tail_; }
    size_t TailSize() const { return tailSize_; }

private:
    const Schema& schema_;
    std::vector<uint8_t> header_;
    std::vector<size_t> offsets_;
    const uint8_t* tail_;
    size_t tailSize_;
};

// The frame fields: both channel blocks' source and source control packs,
// which further sequences repeat them, the audio's seed and style, where the
// raw tail lands, and runs of planted invalid codes.
enum FrameField {
    SourceHeader, Lf, Pc1Bit6Clear, AfSize, Sm, Chn, Pa, AudioMode, Pc3Bit7Clear, Ml, OtherSystem, Stype, Ef, Tc, Smp,
    Qu, ControlHeader, ControlPc3, BlockFields
};
enum FrameTailField { SequencePacks = 2 * BlockFields, AudioSeed, AudioStyle, TailOffset, FirstPlant };
enum PlantField { PlantKind, PlantBlock, PlantPosition, PlantRun, PlantFields };
inline constexpr int Plants = 6;
inline constexpr size_t FrameFields = FirstPlant + Plants * PlantFields;

void AddFrameFields(Schema& schema);
// A whole frame of `system` (0 or 1) from the frame fields at `base`.
std::vector<uint8_t> BuildFrame(const Description& d, size_t base, int system, const uint8_t* tail, size_t tailSize);

// PCM fields: seed, style, where the tail lands, and a few chosen samples.
enum PcmField { PcmSeed, PcmStyle, PcmTailOffset, FirstPcmPlant };
inline constexpr int PcmPlants = 4;
inline constexpr size_t PcmFields = FirstPcmPlant + 2 * PcmPlants;

void AddPcmFields(Schema& schema);
std::vector<uint8_t> BuildPcm(const Description& d, size_t base, size_t bytes, const uint8_t* tail, size_t tailSize);

// Wide record inputs: mostly values around the decision tables, sometimes any int32.
Field WordField(std::vector<int32_t> plausible);

inline size_t FrameBytes(int32_t system) { return system == 0 ? 120000 : 144000; }

oracle::Record ToRecord(const DV_AudioParam& p);
DV_AudioParam FromRecord(const oracle::Record& r);
oracle::Format ToFormat(const DVAudioFormat& f);
DV_AudioParam FilledParam(uint8_t fill);

void CheckBytes(const char* what, const std::vector<uint8_t>& got, const std::vector<uint8_t>& want);
void CheckRecord(const char* what, const DV_AudioParam& got, const oracle::Record& want);
void CheckStatus(const char* what, int32_t got, int32_t want);
// Names where an encoded frame first differs from the oracle's: audio data, pack byte or elsewhere.
void CheckEncodedFrame(const char* what, const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                       const std::vector<uint8_t>& original);

// Behaviour classes a call fell into, mixed into one number digit by digit.
// In libFuzzer builds each class is an extra feature, so inputs that reach a new
// combination (status, arrangement, system, count against capacity, what
// concealment met) stay in the corpus; regression builds ignore them.
void Observe(uint32_t behaviour);
class Behaviour {
public:
    explicit Behaviour(uint32_t kind) : index_(kind) {}
    Behaviour& Add(uint32_t value, uint32_t radix) {
        index_ = index_ * radix + std::min(value, radix - 1);
        return *this;
    }
    void Observe() const { fuzz::Observe(index_); }

private:
    uint32_t index_;
};
// The class of a decoding call: status, arrangement, system, channel block,
// count against capacity, invalid codes met inside and beyond the count.
Behaviour DecodingBehaviour(uint32_t kind, const uint8_t* frame, const oracle::Decoding& d);
// The class of an encoding call: status, arrangement, system, channel block,
// count against capacity, PCM values the kernels must change (-32768, 12-bit clamp).
Behaviour EncodingBehaviour(uint32_t kind, const oracle::Encoding& e, const uint8_t* pcm);

// DV_AudioDec of `frame` (channel block and sample place from secondBlock and
// secondChannel, the record's other words `recordFill` bytes, the PCM buffer
// `pcmFill` bytes) against the oracle: status, every record word, every PCM
// byte, and the frame left as it was. `observe` is given the oracle's decoding
// before the call, to observe the call's class.
void CheckAudioDec(const std::string& what, const std::vector<uint8_t>& frame, int32_t secondBlock,
                   int32_t secondChannel, uint8_t recordFill, uint8_t pcmFill,
                   const std::function<void(const oracle::Decoding&)>& observe);

// Runs f once, or on two threads at the same time.
void RunOnceOrTwice(bool twoThreads, const std::function<void()>& f);

// DV_AudioInit(arg) from a second thread returns 0; if the library lock was left
// taken the fuzzer's -timeout reports the hang.
void ExpectLockFree(int32_t arg);

}  // namespace fuzz
