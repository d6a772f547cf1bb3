// What a decoding call must leave in the PCM buffer, computed sample by sample
// from the naive frame model, with concealment over the frame's sample count.
#pragma once

#include <cstdint>
#include <vector>

#include "oracle/dv_oracle.h"

namespace oracle {

enum class Layout { Stereo16, Mono16, Pair12, First12, Second12 };

inline int ConvertedFrames(int system, Layout layout) {
    const Geometry g = Geo(system);
    return layout == Layout::Stereo16 || layout == Layout::Mono16 ? 36 * g.blocks : 24 * g.blocks;
}

inline int ChannelsOf(Layout layout) { return layout == Layout::Stereo16 || layout == Layout::Pair12 ? 2 : 1; }

inline int PcmBytesOf(int system, Layout layout) { return 2 * ChannelsOf(layout) * ConvertedFrames(system, layout); }

// Samples of the converted sample frames, interleaved, before concealment.
inline std::vector<int16_t> Decoded(const uint8_t* frame, int system, Layout layout, int block) {
    std::vector<int16_t> out;
    for (int n = 0; n < ConvertedFrames(system, layout); ++n) {
        uint16_t c1 = 0, c2 = 0;
        switch (layout) {
            case Layout::Stereo16:
                out.push_back(GetSample16(frame, system, 0, n));
                out.push_back(GetSample16(frame, system, 1, n));
                break;
            case Layout::Mono16:
                out.push_back(GetSample16(frame, system, block, n));
                break;
            case Layout::Pair12:
                GetGroup12(frame, system, block, n, &c1, &c2);
                out.push_back(Expand12(c1));
                out.push_back(Expand12(c2));
                break;
            case Layout::First12:
            case Layout::Second12:
                GetGroup12(frame, system, block, n, &c1, &c2);
                out.push_back(Expand12(layout == Layout::First12 ? c1 : c2));
                break;
        }
    }
    return out;
}

inline void Conceal(std::vector<int16_t>& pcm, int channels, int count, int16_t code) {
    for (int c = 0; c < channels; ++c) {
        int16_t held = 0;
        for (int i = 0; i < count && channels * i + c < static_cast<int>(pcm.size()); ++i) {
            int16_t& v = pcm[channels * i + c];
            if (v == code) v = held;
            held = v;
        }
    }
}

inline std::vector<int16_t> Expected(const uint8_t* frame, int system, Layout layout, int block, int samples,
                                     int16_t code) {
    auto pcm = Decoded(frame, system, layout, block);
    Conceal(pcm, ChannelsOf(layout), samples, code);
    return pcm;
}

// Plants invalid codes of both kinds at a few positions of every channel, so
// that concealment has work to do in each arrangement.
inline void PlantInvalid(uint8_t* frame, int system) {
    const int spots[] = {0, 1, 2, 44, 45, 500, 1000, 1052, 1079, 1599, 1619, 1700, 1943};
    for (int block = 0; block < 2; ++block) {
        for (int n : spots) {
            if (n < 36 * Geo(system).blocks) PutSample16(frame, system, block, n, INT16_MIN);
            if (n < 24 * Geo(system).blocks && n % 2 == 1) PutGroup12(frame, system, block, n + 1, 0x800, 0x800);
        }
    }
}

}  // namespace oracle
