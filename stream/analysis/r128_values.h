// A segment's EBU R128 values as its sound file's writer measured them (the
// values the bext chunk carries), for the report.
#pragma once

namespace tessivox::stream {

struct R128Values {
    double integrated = 0;    // LUFS
    double range = 0;         // LU
    double truePeak = 0;      // dBTP
    double maxMomentary = 0;  // LUFS
    double maxShortTerm = 0;  // LUFS
};

}  // namespace tessivox::stream
