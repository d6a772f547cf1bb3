// tessivox info: one line per run of frames whose audio parameters agree.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "commands.h"
#include "describe.h"
#include "dv_stream.h"
#include "tessivox.h"

namespace tool {
namespace {

struct FrameInfo {
    int32_t status;
    DV_AudioParam first, second;
    bool firstRead, secondRead;
};

auto Key(const FrameInfo& f) {
    const DV_AudioParam& a = f.first;
    const DV_AudioParam& b = f.second;
    return std::make_tuple(f.status, f.firstRead, f.secondRead, a.system, a.smp, a.qu, a.chn, a.pa, a.audio_mode,
                           a.channels, b.smp, b.qu, b.chn, b.pa, b.audio_mode, b.channels);
}

std::string Describe(const FrameInfo& f, int minSamples, int maxSamples) {
    std::string s;
    if (f.firstRead) {
        const DV_AudioParam& a = f.first;
        s += SystemName(a.system) + " " + RateName(a.smp) + " " + QuantizationName(a.qu);
        std::string channels = std::to_string(a.channels);
        if (f.secondRead && !(a.chn == 0 && a.pa == 0)) channels += "+" + std::to_string(f.second.channels);
        s += ", channels " + channels;
        s += ", samples " + std::to_string(minSamples);
        if (maxSamples != minSamples) s += "-" + std::to_string(maxSamples);
        s += " (max " + std::to_string(a.max_samples) + ")";
    }
    if (f.status != DV_AUDIO_OK) {
        s += std::string(s.empty() ? "" : ", ") + "status " + std::to_string(f.status) + " (" + StatusText(f.status) + ")";
    }
    return s;
}

}  // namespace

int RunInfo(const std::string& dvPath) {
    DvReader reader(dvPath);
    if (!reader.ok()) {
        std::fprintf(stderr, "tessivox: %s\n", reader.error().c_str());
        return 1;
    }
    std::vector<uint8_t> frame;
    FrameInfo run{};
    long runStart = 0, frames = 0;
    int minSamples = 0, maxSamples = 0;
    auto flush = [&](long end) {
        std::printf("frames %ld-%ld: %s\n", runStart, end, Describe(run, minSamples, maxSamples).c_str());
    };
    while (reader.Next(frame)) {
        FrameInfo f{};
        std::memset(&f.first, 0, sizeof f.first);
        std::memset(&f.second, 0, sizeof f.second);
        f.first.samples = -1;
        f.second.samples = -1;
        f.status = DV_AudioInfo(frame.data(), &f.first, &f.second);
        f.firstRead = f.first.samples >= 0;
        f.secondRead = f.second.samples >= 0;
        const long i = reader.frameIndex();
        if (i == 0 || Key(f) != Key(run)) {
            if (i != 0) flush(i - 1);
            run = f;
            runStart = i;
            minSamples = maxSamples = f.first.samples;
        }
        minSamples = std::min<int>(minSamples, f.first.samples);
        maxSamples = std::max<int>(maxSamples, f.first.samples);
        frames = i + 1;
    }
    if (frames > 0) flush(frames - 1);
    if (!reader.error().empty()) {
        std::fprintf(stderr, "tessivox: %s\n", reader.error().c_str());
        return 1;
    }
    if (frames == 0) {
        std::fprintf(stderr, "tessivox: %s holds no DV frame\n", dvPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace tool
