#include "stream/analysis/sample_clock.h"

namespace tessivox::stream {

int SampleClock::Next(const Arrangement& a, int own) {
    int samples = own;
    if (own >= 0) {
        // A locked 48 kHz 525/60 frame of 1600 samples opens the five-frame cycle.
        if (a.system == 0 && a.sampleRate == 48000 && own == 1600) phase_ = 0;
    } else {
        samples = NominalSamples(a.system, a.sampleRate, phase_);
    }
    ++phase_;
    return samples;
}

}  // namespace tessivox::stream
