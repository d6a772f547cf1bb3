// The fields of the AAUX source and source control packs, as the report gives
// them, and the name of the system a 50/60 bit names.
#pragma once

#include <string>

#include "stream/analysis/pack_recovery.h"

namespace tessivox::stream {

struct SourceFields {
    int afSize = 0, lf = 0, sm = 0, chn = 0, pa = 0, audioMode = 0, ml = 0, system = 0, stype = 0, ef = 0, tc = 0,
        smp = 0, qu = 0;
};
SourceFields ParseSource(const PackBody& pc);

struct ControlFields {
    int cgms = 0, isr = 0, cmp = 0, ss = 0, recSt = 0, recEnd = 0, recMode = 0, insertCh = 0, drf = 0, speed = 0,
        genre = 0;
};
ControlFields ParseControl(const PackBody& pc);

std::string SystemName(int system);  // "525/60" or "625/50"

}  // namespace tessivox::stream
