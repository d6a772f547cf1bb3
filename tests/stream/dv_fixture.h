// Small DV streams for the stream-layer tests: frames of the shipped samples,
// their audio re-encoded through the library's encoder, then damaged the way
// tapes are (packs lost, dropout blocks, junk, a cut tail).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Frame = std::vector<uint8_t>;

// The frames of samples/ntsc-48k-stereo.dv (system 0) or pal-32k-stereo.dv (1).
std::vector<Frame> SampleFrames(int system);

struct Audio {
    int smp = 0;  // 0 48 kHz, 1 44.1 kHz, 2 32 kHz
    bool twelveBit = false;
    int channels = 2;         // 1 or 2 in the first channel block
    bool secondPair = false;  // 12-bit: a second pair in the second channel block
    double hz = 1000;         // tone; channel c is at hz * (c + 1)
    int amplitude = 8000;     // above 32767: clipped
};

// Encodes `samples` sample frames of tone, starting at sample `first` of the
// tone, into `frame` through DV_AudioEnc (and the pair kernel for a second pair).
void EncodeTone(Frame& frame, int system, const Audio& audio, int samples, int64_t first);
// Re-encodes every frame with the 25 Hz / 30000/1001 Hz sample counts.
std::vector<Frame> ToneFrames(int system, const Audio& audio, int count);

// The frame DIF sequences s with pred(s) lose both AAUX packs (header 0xFF).
template <class Pred>
void LosePacks(Frame& frame, Pred pred);
void LoseAllPacks(Frame& frame);
void LoseEvenSequencePacks(Frame& frame);
// Fills the audio data of every audio DIF block of the sequences with pred(s)
// with the 16-bit word `value`.
void FillBlocks(Frame& frame, bool (*pred)(int), uint16_t value);
// The same for 12-bit audio: every sample group carries `code` in both places.
void FillGroups(Frame& frame, bool (*pred)(int), uint16_t code);
// Sets a field bit range in the source packs of every sequence.
void PatchSourcePacks(Frame& frame, int pcIndex, uint8_t mask, uint8_t value);

std::vector<uint8_t> Concat(const std::vector<Frame>& frames);

// One change to a whole stream, the way capture chains damage it.
struct Damage {
    enum Kind {
        Xor,     // byte `at` ^= value
        Fill,    // `length` bytes from `at` become `value`
        Insert,  // `length` bytes of `value` inserted before byte `at`
        Noise,   // `length` pseudo-random bytes inserted before byte `at`
        Erase,   // `length` bytes from `at` taken out
        Cut,     // the stream ends at `at`
    } kind;
    int64_t at = 0, length = 0;
    uint8_t value = 0;
};
// The changes applied in order, each at offsets of the stream as the one before left it.
std::vector<uint8_t> Damaged(std::vector<uint8_t> bytes, const std::vector<Damage>& changes);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

inline int FrameSequences(const Frame& f) { return f.size() == 120000 ? 10 : 12; }
int SourcePackOffset(int sequence);

template <class Pred>
void LosePacks(Frame& frame, Pred pred) {
    for (int s = 0; s < FrameSequences(frame); ++s) {
        if (!pred(s)) continue;
        frame[SourcePackOffset(s) + 3] = 0xFF;
        frame[SourcePackOffset(s) + 1280 + 3] = 0xFF;
    }
}

}  // namespace fixture
