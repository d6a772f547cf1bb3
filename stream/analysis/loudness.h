// EBU R128 loudness of 16-bit audio through libebur128: integrated loudness,
// loudness range, maximum true peak and the maxima of momentary and short-term
// loudness, the values a bext chunk carries. The work splits into parts that
// can run on threads of their own, each meter fed the same sample frames in
// order; Result gathers their values. The short-term maximum and the true peak
// also split over time: meter k of n measures every n-th 10-second slice,
// after the 3 seconds before it that fill its window.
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
    Range,       // loudness range
    ShortTerm,   // the short-term maximum (sliced)
    Peak,        // the true peak (sliced)
};

class LoudnessMeter {
public:
    LoudnessMeter(int channels, int sampleRate, LoudnessPart part, int slice = 0, int slices = 1);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void Add(const int16_t* interleaved, int64_t sampleFrames);
    // The values of this meter's part; the others are left as they are in
    // `into`, and a maximum only raises its value.
    void Result(Loudness& into) const;

    static Loudness Unmeasured();
    // The meters that give every value for `channels` channels, the
    // short-term maximum in `slices` slices, the true peak in twice as many.
    static std::vector<std::unique_ptr<LoudnessMeter>> Full(int channels, int sampleRate, int slices);

private:
    struct State;
    void Measure(const int16_t* interleaved, int64_t sampleFrames);
    std::unique_ptr<State> state_;
};

}  // namespace tessivox::stream
