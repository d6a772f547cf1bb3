// The audio of one tape frame from all its copies, sample by sample: each
// sample any copy holds valid is taken; where valid copies disagree, a copy
// whose audio DIF block is filled with one repeated value loses to one whose
// block is not, then the majority wins, then a copy whose block holds no error
// code. A sample no copy holds valid keeps the invalid code.
#pragma once

#include <cstdint>
#include <vector>

#include "stream/analysis/frame_analysis.h"

namespace tessivox::stream {

// The audio DIF block of sample frame `n`, channel `c` of arrangement `a`:
// 0..P-1 in the first channel block, P..2P-1 in the second.
int SampleBlock(int system, const Arrangement& a, int n, int c);
// The channel block of sample channel `c` of arrangement `a`.
int ChannelBlockOf(const Arrangement& a, int c);

// One copy of a tape frame decoded in the merged arrangement, invalid codes kept.
struct MergeCopy {
    int input = 0;
    const int16_t* pcm = nullptr;
    const uint8_t* frame = nullptr;
};

struct MergedAudio {
    std::vector<int16_t> pcm;  // invalid code where no copy is valid
    std::vector<int> invalid;  // per channel, after the merge
    int64_t disagreements = 0;
    std::vector<int> chosen;              // per channel block of the arrangement: the input that gave most samples, -1 none
    std::vector<int64_t> takenFromInput;  // samples taken from each input
    std::vector<int8_t> source;           // per sample: the copy (index in `copies`) it came from, -1 none
};

// `samples` sample frames of `copies` (at least one) in arrangement `a`;
// `inputs` sizes takenFromInput.
MergedAudio MergeSamples(const std::vector<MergeCopy>& copies, int system, const Arrangement& a, int samples,
                         int inputs);

// Whether audio DIF block `index` (as SampleBlock numbers them) of `frame`
// holds one repeated 16-bit word or 12-bit sample group.
bool BlockFilled(const uint8_t* frame, int system, int index, bool twelveBit);

}  // namespace tessivox::stream
