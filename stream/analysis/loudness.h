// EBU R128 loudness of 16-bit audio through libebur128: integrated loudness,
// loudness range, maximum true peak and the maxima of momentary and short-term
// loudness, the values a bext chunk carries. The work splits into parts that
// can run on threads of their own, each meter fed the same sample frames in
// order; Combine joins their results.
#pragma once

#include <cstdint>
#include <memory>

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
    Gated,       // integrated, range, momentary and short-term maxima
    Peak,        // true peak only
};

class LoudnessMeter {
public:
    LoudnessMeter(int channels, int sampleRate, LoudnessPart part);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void Add(const int16_t* interleaved, int64_t sampleFrames);
    // The values of this meter's part; the others are left as they are in `into`.
    void Result(Loudness& into) const;

    static Loudness Unmeasured();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tessivox::stream
