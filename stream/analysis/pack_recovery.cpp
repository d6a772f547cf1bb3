#include "stream/analysis/pack_recovery.h"

#include "format/dif_layout.h"
#include "format/system_layout.h"

namespace tessivox::stream {
namespace {

PackBody BodyAt(const uint8_t* block) { return {block[4], block[5], block[6], block[7]}; }

// Majority over the usable copies; a tie goes to the earliest sequence, so the
// library's copy wins whenever no other value outnumbers it.
template <class Usable>
PackVote Vote(const uint8_t* frame, int first, int count, int distance, Usable usable) {
    PackVote v;
    PackBody bodies[12];
    int seqs[12];
    int n = 0;
    for (int s = first; s < first + count; ++s) {
        const uint8_t* block = frame + SourcePackBlock(s) + distance;
        if (!usable(block)) continue;
        if (s == first) v.firstUsable = true;
        bodies[n] = BodyAt(block);
        seqs[n++] = s;
    }
    v.copies = n;
    for (int i = 0; i < n; ++i) {
        int same = 0;
        for (int j = 0; j < n; ++j) same += bodies[j] == bodies[i];
        if (same > v.agreeing) {
            v.agreeing = same;
            v.body = bodies[i];
            v.sequence = seqs[i];
            v.found = true;
        }
    }
    return v;
}

}  // namespace

bool UsableSourcePack(const uint8_t* block, int system) {
    if (block[PackHeaderByte] != SourcePackHeader) return false;
    const int bit5060 = (block[6] >> 5) & 1;
    const int smp = (block[7] >> 3) & 7;
    return bit5060 == system && smp <= 2;
}

FramePacks ReadFramePacks(const uint8_t* frame, int system) {
    const SystemLayout& l = LayoutFor(system);
    FramePacks p;
    for (int b = 0; b < 2; ++b) {
        BlockPacks& bp = p.block[b];
        bp.firstSequence = b * l.sequences;
        bp.source = Vote(frame, bp.firstSequence, l.sequences, 0,
                         [system](const uint8_t* block) { return UsableSourcePack(block, system); });
        bp.control = Vote(frame, bp.firstSequence, l.sequences, SourceControlDistance,
                          [](const uint8_t* block) { return block[PackHeaderByte] == SourceControlHeader; });
    }
    return p;
}

}  // namespace tessivox::stream
