// tessivox decode: the audio of every frame's first channel block (both, for
// 16-bit stereo) through DV_AudioDec, concatenated into a 16-bit WAV file.
#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "commands.h"
#include "describe.h"
#include "dv_stream.h"
#include "tessivox.h"
#include "wav_file.h"

namespace tool {
namespace {

auto StreamKey(const DV_AudioParam& p) {
    return std::make_tuple(p.system, p.smp, p.qu, p.chn, p.pa, p.audio_mode, p.channels);
}

std::string Params(const DV_AudioParam& p) {
    return SystemName(p.system) + " " + RateName(p.smp) + " " + QuantizationName(p.qu) + " " +
           std::to_string(p.channels) + " channel(s)";
}

int Fail(const std::string& outPath, const std::string& message) {
    std::fprintf(stderr, "tessivox: %s\n", message.c_str());
    std::remove(outPath.c_str());
    return 1;
}

}  // namespace

int RunDecode(const std::string& dvPath, const std::string& outPath) {
    DvReader reader(dvPath);
    if (!reader.ok()) {
        std::fprintf(stderr, "tessivox: %s\n", reader.error().c_str());
        return 1;
    }
    SoundWriter out;
    DV_AudioParam stream{};
    std::vector<uint8_t> frame;
    std::vector<int16_t> pcm(DV_AUDIO_DEC_PCM_BYTES / 2);
    std::map<int32_t, long> refused;
    long decoded = 0;
    std::string error;
    while (reader.Next(frame)) {
        DV_AudioParam p{};
        const int32_t status = DV_AudioDec(frame.data(), pcm.data(), &p);
        if (status != DV_AUDIO_OK) {
            ++refused[status];
            continue;
        }
        if (!out.isOpen()) {
            const int rate = RateHz(p.smp);
            if (rate == 0) return Fail(outPath, "frame " + std::to_string(reader.frameIndex()) + ": " + Params(p) +
                                                    " names no sampling rate");
            if (!out.Open(outPath, rate, p.channels, &error)) return Fail(outPath, error);
            stream = p;
        } else if (StreamKey(p) != StreamKey(stream)) {
            out.Close();
            return Fail(outPath, "audio parameters change at frame " + std::to_string(reader.frameIndex()) + " (" +
                                     Params(stream) + " to " + Params(p) +
                                     "); streams whose parameters change are not supported");
        }
        // No more than the kernel converted: the most a frame can deliver.
        const int32_t samples = std::min(p.samples, ChannelBlockCapacity(p.system, p.chn != 0));
        if (!out.Write(pcm.data(), samples, &error)) return Fail(outPath, error);
        ++decoded;
    }
    if (!reader.error().empty()) {
        out.Close();
        return Fail(outPath, reader.error());
    }
    if (!out.isOpen()) {
        return Fail(outPath, "no frame of " + dvPath + " could be decoded");
    }
    const long framesWritten = out.framesWritten();
    out.Close();
    long refusedTotal = 0;
    for (const auto& [status, count] : refused) refusedTotal += count;
    std::printf("decoded %ld frames (%s), %ld sample frames to %s; refused %ld frames", decoded,
                Params(stream).c_str(), framesWritten, outPath.c_str(), refusedTotal);
    for (const auto& [status, count] : refused) {
        std::printf("%s %ld with status %d (%s)", status == refused.begin()->first ? ":" : ",", count, status,
                    StatusText(status));
    }
    std::printf("\n");
    return 0;
}

}  // namespace tool
