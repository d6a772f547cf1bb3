#include "stream/analysis/pack_fields.h"

#include <algorithm>

#include "format/aaux_read.h"
#include "format/dif_layout.h"

namespace tessivox::stream {

// The pack's bits are read by the library's own reader, from a pack-carrying
// audio DIF block made around the four bytes.
SourceFields ParseSource(const PackBody& pc) {
    uint8_t block[PackHeaderByte + 5] = {};
    block[PackHeaderByte] = SourcePackHeader;
    std::copy(pc.begin(), pc.end(), block + PackHeaderByte + 1);
    DV_AudioParam p{};
    ReadSourcePack(block, &p);
    SourceFields f;
    f.lf = p.lf;
    f.afSize = p.af_size;
    f.sm = p.sm;
    f.chn = p.chn;
    f.pa = p.pa;
    f.audioMode = p.audio_mode;
    f.ml = p.ml;
    f.system = p.system;
    f.stype = p.stype;
    f.ef = p.ef;
    f.tc = p.tc;
    f.smp = p.smp;
    f.qu = p.qu;
    return f;
}

ControlFields ParseControl(const PackBody& pc) {
    ControlFields f;
    f.cgms = pc[0] >> 6;
    f.isr = (pc[0] >> 4) & 3;
    f.cmp = (pc[0] >> 2) & 3;
    f.ss = pc[0] & 3;
    f.recSt = pc[1] >> 7;
    f.recEnd = (pc[1] >> 6) & 1;
    f.recMode = (pc[1] >> 3) & 7;
    f.insertCh = pc[1] & 7;
    f.drf = pc[2] >> 7;
    f.speed = pc[2] & 0x7F;
    f.genre = pc[3] & 0x7F;
    return f;
}

std::string SystemName(int system) { return system == 0 ? "525/60" : "625/50"; }

}  // namespace tessivox::stream
