#include "stream/analysis/sample_merger.h"

#include <algorithm>
#include <cstring>

#include "format/system_layout.h"

namespace tessivox::stream {

int ChannelBlockOf(const Arrangement& a, int c) {
    switch (a.layout) {
        case Layout::Stereo16:
            return c;
        case Layout::Four12:
            return c / 2;
        default:
            return a.block;
    }
}

int SampleBlock(int system, const Arrangement& a, int n, int c) {
    const int p = LayoutFor(system).sequences * AudioBlocksPerSequence;
    return ChannelBlockOf(a, c) * p + n % p;
}

bool BlockFilled(const uint8_t* frame, int system, int index, bool twelveBit) {
    const SystemLayout& l = LayoutFor(system);
    const int p = l.sequences * AudioBlocksPerSequence;
    const uint8_t* data = frame + l.BlockStart(index / p) + l.blockOffsets[index % p];
    const int period = twelveBit ? 3 : 2;
    return std::memcmp(data, data + period, static_cast<size_t>(AudioDataBytes - period)) == 0;
}

MergedAudio MergeSamples(const std::vector<MergeCopy>& copies, int system, const Arrangement& a, int samples,
                         int inputs) {
    const int channels = a.channels;
    const int16_t code = a.quantization == 12 ? Invalid12 : Invalid16;
    const bool twelve = a.quantization == 12;
    const int p = LayoutFor(system).sequences * AudioBlocksPerSequence;
    const size_t nc = copies.size();
    const size_t total = static_cast<size_t>(samples * channels);
    MergedAudio m;
    m.invalid.assign(static_cast<size_t>(channels), 0);
    m.takenFromInput.assign(static_cast<size_t>(inputs), 0);
    const int blocks = ChannelBlockOf(a, channels - 1) + 1;
    // Most tape frames: every copy whole and alike.
    // A branchless scan for the code, in 16-bit lanes so that it vectorizes.
    int16_t coded0 = 0;
    for (size_t i = 0; i < total; ++i) coded0 |= static_cast<int16_t>(copies[0].pcm[i] == code);
    bool alike = coded0 == 0;
    for (size_t k = 1; k < nc && alike; ++k) alike = std::equal(copies[0].pcm, copies[0].pcm + total, copies[k].pcm);
    if (alike) {
        m.pcm.assign(copies[0].pcm, copies[0].pcm + total);
        m.source.assign(total, 0);
        m.takenFromInput[copies[0].input] = static_cast<int64_t>(total);
        m.chosen.assign(static_cast<size_t>(blocks), -1);
        for (int c = 0; c < channels; ++c) m.chosen[ChannelBlockOf(a, c)] = copies[0].input;
        return m;
    }
    // Per copy and audio DIF block: filled, and holding the error code somewhere.
    const size_t stride = static_cast<size_t>(2 * p);
    std::vector<uint8_t> filled(nc * stride, 0), coded(nc * stride, 0);
    for (size_t k = 0; k < nc; ++k) {
        for (int b = 0; b < 2 * p; ++b) filled[k * stride + b] = BlockFilled(copies[k].frame, system, b, twelve);
        for (int c = 0; c < channels; ++c) {
            const int first = ChannelBlockOf(a, c) * p;
            for (int n = 0, r = 0; n < samples; ++n, r = r + 1 == p ? 0 : r + 1) {
                if (copies[k].pcm[n * channels + c] == code) coded[k * stride + first + r] = 1;
            }
        }
    }
    // The copy a sample every copy holds alike comes from: the first whose block
    // is clean, else the first whose block is not filled, else the first.
    std::vector<int8_t> alikeFrom(stride, 0);
    for (size_t b = 0; b < stride; ++b) {
        int clean = -1, unfilled = -1;
        for (size_t k = nc; k-- > 0;) {
            if (filled[k * stride + b]) continue;
            unfilled = static_cast<int>(k);
            if (!coded[k * stride + b]) clean = static_cast<int>(k);
        }
        alikeFrom[b] = static_cast<int8_t>(clean >= 0 ? clean : unfilled >= 0 ? unfilled : 0);
    }
    m.pcm.resize(total);
    m.source.assign(total, -1);
    std::vector<int64_t> given(static_cast<size_t>(blocks * inputs), 0);
    struct Candidate {
        int16_t value;
        int votes;
        bool clean;  // some copy with this value has a block with no error code that is not filled
        int copy;    // the first such copy, else the first copy with the value
    };
    std::vector<Candidate> cands;
    std::vector<int> blockOf(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) blockOf[c] = ChannelBlockOf(a, c);
    std::vector<int> alikeCount(stride, 0);
    for (int n = 0, r = 0; n < samples; ++n, r = r + 1 == p ? 0 : r + 1) {
        for (int c = 0; c < channels; ++c) {
            const size_t at = static_cast<size_t>(n * channels + c);
            const int block = blockOf[c] * p + r;
            const int16_t first = copies[0].pcm[at];
            bool same = first != code;
            for (size_t k = 1; k < nc; ++k) same = same && copies[k].pcm[at] == first;
            if (same) {
                m.pcm[at] = first;
                m.source[at] = alikeFrom[static_cast<size_t>(block)];
                ++alikeCount[static_cast<size_t>(block)];
                continue;
            }
            bool anyUnfilled = false;
            for (size_t k = 0; k < nc; ++k) {
                if (copies[k].pcm[at] != code && !filled[k * stride + block]) anyUnfilled = true;
            }
            cands.clear();
            bool differ = false;
            int16_t seen = code;
            for (size_t k = 0; k < nc; ++k) {
                const int16_t v = copies[k].pcm[at];
                if (v == code) continue;
                const bool isFilled = filled[k * stride + block] != 0;
                const bool clean = !isFilled && !coded[k * stride + block];
                if (seen != code && v != seen) differ = true;
                seen = v;
                auto it = std::find_if(cands.begin(), cands.end(), [v](const Candidate& x) { return x.value == v; });
                // A filled block's sample loses to any copy whose block is not filled.
                if (anyUnfilled && isFilled) continue;
                if (it == cands.end()) {
                    cands.push_back({v, 1, clean, static_cast<int>(k)});
                } else {
                    ++it->votes;
                    if (clean && !it->clean) {
                        it->clean = true;
                        it->copy = static_cast<int>(k);
                    }
                }
            }
            if (differ) ++m.disagreements;
            if (cands.empty()) {
                m.pcm[at] = code;
                ++m.invalid[c];
                continue;
            }
            const Candidate* best = &cands.front();
            for (const Candidate& x : cands) {
                if (x.votes > best->votes || (x.votes == best->votes && x.clean && !best->clean)) best = &x;
            }
            m.pcm[at] = best->value;
            m.source[at] = static_cast<int8_t>(best->copy);
            const int input = copies[best->copy].input;
            ++m.takenFromInput[input];
            ++given[blockOf[c] * inputs + input];
        }
    }
    for (size_t b = 0; b < stride; ++b) {
        if (alikeCount[b] == 0) continue;
        const int input = copies[static_cast<size_t>(alikeFrom[b])].input;
        m.takenFromInput[input] += alikeCount[b];
        given[static_cast<int>(b) / p * inputs + input] += alikeCount[b];
    }
    m.chosen.assign(static_cast<size_t>(blocks), -1);
    for (int b = 0; b < blocks; ++b) {
        int64_t most = 0;
        for (int i = 0; i < inputs; ++i) {
            if (given[b * inputs + i] > most) {
                most = given[b * inputs + i];
                m.chosen[b] = i;
            }
        }
    }
    return m;
}

}  // namespace tessivox::stream
