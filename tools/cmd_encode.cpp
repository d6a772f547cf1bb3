// tessivox encode: the audio of a sound file into the frames of an existing DV
// stream through DV_AudioEnc; video, headers and subcode are copied unchanged.
#include <cstdio>
#include <vector>

#include "commands.h"
#include "describe.h"
#include "dv_stream.h"
#include "sample_counts.h"
#include "tessivox.h"
#include "wav_file.h"

namespace tool {
namespace {

int32_t SmpOf(int rate) {
    switch (rate) {
        case 48000: return 0;
        case 44100: return 1;
        case 32000: return 2;
        default: return -1;
    }
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "tessivox: %s\n", message.c_str());
    return 1;
}

}  // namespace

int RunEncode(const std::string& soundPath, const std::string& dvPath, const std::string& outPath, int quantization) {
    std::string error;
    SoundReader in;
    if (!in.Open(soundPath, &error)) return Fail(error);
    const bool twelveBit = quantization == 12;
    if (!in.isPcm16()) return Fail(soundPath + ": only 16-bit PCM audio can be encoded");
    if (in.channels() != 1 && in.channels() != 2) {
        return Fail(soundPath + ": " + std::to_string(in.channels()) + " channels; DV takes 1 or 2 per channel block");
    }
    const int32_t smp = SmpOf(in.rate());
    if (smp < 0 || (twelveBit && smp != 2)) {
        return Fail(soundPath + ": sampling rate " + std::to_string(in.rate()) + " Hz cannot be written as " +
                    (twelveBit ? "12-bit audio (32000 Hz only)" : "16-bit audio (48000, 44100 or 32000 Hz)"));
    }

    DvReader reader(dvPath);
    if (!reader.ok()) return Fail(reader.error());
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    if (!out) return Fail("cannot write " + outPath);

    std::vector<uint8_t> frame;
    std::vector<int16_t> pcm;
    long frames = 0, silentFrames = 0, samplesTaken = 0;
    while (reader.Next(frame)) {
        const int system = FrameSystem(frame.data());
        const int32_t count = SamplesForFrame(system, in.rate(), reader.frameIndex());
        // The kernels read a whole channel block's capacity; what is not audio is silence.
        const size_t capacity = static_cast<size_t>(ChannelBlockCapacity(system, twelveBit));
        pcm.assign(capacity * in.channels(), 0);
        const long got = in.Read(pcm.data(), count);
        samplesTaken += got;
        if (got < count) ++silentFrames;

        DV_AudioParam p{};
        p.system = system;
        p.qu = twelveBit ? 1 : 0;
        p.smp = smp;
        p.channels = in.channels();
        p.samples = count;
        if (DV_AudioEnc(frame.data(), pcm.data(), &p) != DV_AUDIO_OK ||
            std::fwrite(frame.data(), 1, frame.size(), out) != frame.size()) {
            std::fclose(out);
            std::remove(outPath.c_str());
            return Fail("cannot encode frame " + std::to_string(reader.frameIndex()));
        }
        ++frames;
    }
    const bool closed = std::fclose(out) == 0;
    if (!reader.error().empty() || !closed) {
        std::remove(outPath.c_str());
        return Fail(!closed ? "cannot write " + outPath : reader.error());
    }
    std::printf("encoded %ld sample frames into %ld frames (%s, %d Hz, %d channel(s)) of %s\n", samplesTaken, frames,
                twelveBit ? "12-bit" : "16-bit", in.rate(), in.channels(), outPath.c_str());
    if (silentFrames > 0) std::printf("%s ran out: %ld frames carry silence\n", soundPath.c_str(), silentFrames);
    if (in.remaining() > 0) {
        std::printf("the video ran out: %ld sample frames of %s were left over\n", in.remaining(), soundPath.c_str());
    }
    return 0;
}

}  // namespace tool
