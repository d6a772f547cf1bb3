// EBU R128 loudness of 16-bit audio through libebur128: integrated loudness,
// loudness range, maximum true peak and the maxima of momentary and short-term
// loudness, the values a bext chunk carries. The work splits into parts that
// can run on threads of their own, each meter fed the same sample frames in
// order; Combine joins their results.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tessivox::stream {

// A value is -infinity where the audio gives none (digital silence, a
// segment shorter than the window).
struct Loudness {
    double integrated;     // LUFS
    double range;          // LU
    double truePeak;       // dBTP
    double maxMomentary;   // LUFS, 400 ms window
    double maxShortTerm;   // LUFS, 3 s window
};

enum class LoudnessPart {
    Integrated,  // integrated loudness only
    Momentary,   // integrated loudness and the momentary maximum
    ShortTerm,   // loudness range and the short-term maximum
    Peak,        // the true peak of one channel
};

class LoudnessMeter {
public:
    // `channel` names the channel a Peak meter measures.
    LoudnessMeter(int channels, int sampleRate, LoudnessPart part, int channel = 0);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void Add(const int16_t* interleaved, int64_t sampleFrames);
    // The values of this meter's part; the others are left as they are in
    // `into` (a true peak only raises it).
    void Result(Loudness& into) const;

    static Loudness Unmeasured();
    // The parts that give every value for `channels` channels.
    static std::vector<std::unique_ptr<LoudnessMeter>> Full(int channels, int sampleRate);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tessivox::stream
