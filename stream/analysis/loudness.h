// EBU R128 loudness of 16-bit audio: integrated loudness, loudness range,
// maximum true peak and the maxima of momentary and short-term loudness, the
// values a bext chunk carries. libebur128 K-filters the audio, and the true
// peak meter (true_peak.h) gives its true peak; both are split over time among
// parts that run on threads of their own: part k of n takes every n-th slice
// of 50 blocks of 100 ms,
// after the two blocks before it that settle its filters, and keeps the
// energy of each of its blocks. The windows and the gating then work on those
// block energies in stream order: a momentary window is 4 blocks, a short-term
// one 30, a gating block of the integrated loudness 4 blocks at every block
// from the fourth on, one of the loudness range 30 blocks at every tenth block
// from the thirtieth on, gated as libebur128 gates them. At a rate whose
// 100 ms ends in a half frame or more (11025 Hz), libebur128's block is a frame
// longer than the window it reads, and the values differ from its own by a
// few thousandths of a LU.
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

class LoudnessMeter {
public:
    LoudnessMeter(int channels, int sampleRate, int slice, int slices);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Every part is fed every sample frame, in order.
    void Add(const int16_t* interleaved, int64_t sampleFrames);

    static Loudness Unmeasured();
    // The parts of one measurement, in `slices` slices.
    static std::vector<std::unique_ptr<LoudnessMeter>> Full(int channels, int sampleRate, int slices);
    // The values the parts of Full give together, once fed.
    static Loudness Result(const std::vector<std::unique_ptr<LoudnessMeter>>& parts);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tessivox::stream
