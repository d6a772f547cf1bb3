#include "stream/pipelines/encode_pipeline.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dispatch/encode_run.h"
#include "dispatch/kernel_table.h"
#include "dispatch/layout.h"
#include "format/aaux_write.h"
#include "format/dif_layout.h"
#include "format/sample_counts.h"
#include "format/sample_schedule.h"
#include "format/system_layout.h"
#include "stream/input/dv_input.h"
#include "stream/input/frame_finder.h"
#include "stream/input/sound_reader.h"
#include "stream/input/stream_error.h"
#include "stream/output/atomic_output.h"
#include "tessivox.h"

namespace tessivox::stream {
namespace {

// Where the sound's channels go: a layout and the channel block it fills
// (Stereo16 and Four12 fill both).
struct EncodePlan {
    Layout layout;
    int block = 0;
};

EncodePlan PlanFor(const EncodeOptions& o, const SoundReader& sound) {
    const bool twelve = o.quantization == 12;
    if (!twelve && o.pair != 0) throw EncodeUsageError("--pair picks a 12-bit pair; it needs --quantization 12");
    if (!sound.Pcm16()) throw StreamError(ErrorKind::Input, o.sound + ": only 16-bit PCM audio can be encoded");
    const int32_t smp = SmpOfRate(sound.Rate());
    if (smp < 0 || (twelve && smp != 2)) {
        throw StreamError(ErrorKind::Input,
                          o.sound + ": sampling rate " + std::to_string(sound.Rate()) + " Hz cannot be written as " +
                              (twelve ? "12-bit audio (32000 Hz only)" : "16-bit audio (48000, 44100 or 32000 Hz)"));
    }
    const int ch = sound.Channels();
    if (!twelve) {
        if (ch == 1) return {Layout::Mono16};
        if (ch == 2) return {Layout::Stereo16};
        throw StreamError(ErrorKind::Input, o.sound + ": " + std::to_string(ch) +
                                                " channels; 16-bit DV takes 1 or 2 (12-bit takes up to 4)");
    }
    if (ch == 4 && o.pair == 0) return {Layout::Four12};
    if (ch == 1 && o.pair == 0) return {Layout::First12};
    if (ch == 2 || ch == 4) return {Layout::Pair12, o.pair == 2 ? 1 : 0};
    throw StreamError(ErrorKind::Input, o.sound + ": " + std::to_string(ch) + " channels; 12-bit DV takes 1, 2 or 4" +
                                            (o.pair ? " (--pair takes a pair from 2 or 4)" : ""));
}

// Channels `first` and `first + 1` of `channels`-channel interleaved audio as a pair.
void TakePair(const int16_t* in, int channels, int first, int64_t frames, int16_t* pair) {
    for (int64_t i = 0; i < frames; ++i) {
        pair[2 * i] = in[i * channels + first];
        pair[2 * i + 1] = in[i * channels + first + 1];
    }
}

// The audio of the first channel block (both, for 16-bit stereo) and the packs
// of every DIF sequence, as DV_AudioEnc writes them.
void EncodeFirstBlock(const SystemKernels& k, uint8_t* frame, const int16_t* pcm, DV_AudioParam& p) {
    RunEncoder(k, EncodeLayoutOf(p.qu == 1, p.channels == 2), frame, 0, pcm, p.samples);
    SetEncodePackFields(k.layout, &p);
    WriteAAUXPacks(frame, k.layout, &p);
}

// The sound's next sample frames into one frame after another.
class FrameEncoder {
public:
    FrameEncoder(const EncodeOptions& o, SoundReader& sound, EncodePlan plan) : o_(o), sound_(sound), plan_(plan) {}

    // Encodes one whole frame of `system`.
    void Frame(uint8_t* frame, int system) {
        const SystemLayout& layout = LayoutFor(system);
        const bool twelve = o_.quantization == 12;
        const int32_t capacity = twelve ? layout.groups12 : layout.samples16;
        int32_t count = SamplesForFrame(system, sound_.Rate(), result_.frames);
        if (DubsSecondPair()) count = DubCount(frame, system, count);

        const int ch = sound_.Channels();
        in_.assign(static_cast<size_t>(std::max(count, capacity)) * ch, 0);
        const int64_t got = sound_.Read(in_.data(), count);
        result_.taken += got;
        if (got < count) {
            ++result_.paddedFrames;
            result_.padded += count - got;
        }
        keep_.clear();
        const bool secondGetsNothing = plan_.layout != Layout::Stereo16 && plan_.layout != Layout::Four12 && !DubsSecondPair();
        if (secondGetsNothing && o_.keepSecondBlock) {
            keep_.assign(frame + layout.secondBlock, frame + layout.frameBytes);
        }

        DV_AudioParam p{};
        p.system = system;
        p.qu = twelve ? 1 : 0;
        p.smp = SmpOfRate(sound_.Rate());
        p.samples = count;
        p.channels = plan_.layout == Layout::Mono16 || plan_.layout == Layout::First12 ? 1 : 2;
        const SystemKernels& k = KernelsFor(system);
        // What the second channel block gets: a 12-bit pair, or 16-bit mono silence.
        const Layout second = twelve ? Layout::Pair12 : Layout::Mono16;
        if (DubsSecondPair()) {
            pair_.assign(static_cast<size_t>(capacity) * 2, 0);
            TakePair(in_.data(), ch, ch == 4 ? 2 : 0, count, pair_.data());
            RunEncoder(k, second, frame, 1, pair_.data(), 0);
            WriteSecondPairPacks(frame, layout, firstPack_);
        } else if (plan_.layout == Layout::Pair12 || plan_.layout == Layout::Four12) {
            pair_.assign(static_cast<size_t>(capacity) * 2, 0);
            TakePair(in_.data(), ch, 0, count, pair_.data());
            EncodeFirstBlock(k, frame, pair_.data(), p);
            if (plan_.layout == Layout::Four12) {
                TakePair(in_.data(), ch, 2, count, pair_.data());
                RunEncoder(k, second, frame, 1, pair_.data(), 0);
                WriteSecondPairPacks(frame, layout, frame + layout.SourcePack(0) + PackHeaderByte);
            }
        } else {
            EncodeFirstBlock(k, frame, in_.data(), p);
        }
        if (secondGetsNothing) {
            if (o_.keepSecondBlock) {
                std::memcpy(frame + layout.secondBlock, keep_.data(), keep_.size());
            } else {
                silence_.assign(static_cast<size_t>(capacity) * 2, 0);
                RunEncoder(k, second, frame, 1, silence_.data(), 0);
            }
        }
        ++result_.frames;
    }

    EncodeResult& Result() { return result_; }

private:
    bool DubsSecondPair() const { return plan_.layout == Layout::Pair12 && plan_.block == 1; }

    // An audio dub into the second channel block keeps the first block's
    // sample count; it needs 12-bit 32 kHz audio there.
    int32_t DubCount(const uint8_t* frame, int system, int32_t nominal) {
        DV_AudioParam first{}, second{};
        const int32_t status = DV_AudioInfo(frame, &first, &second);
        if (status != DV_AUDIO_OK || first.system != system) {
            // No usable pack in the first block: the packs written name 12-bit 32 kHz
            // with the nominal count.
            Nominal12BitSourcePack(system, nominal, firstPack_);
            return nominal;
        }
        if (first.qu != 1 || first.smp != 2) {
            throw StreamError(ErrorKind::Input, o_.dv + ": frame " + std::to_string(result_.frames) + " holds " +
                                                    (first.qu == 1 ? "12" : "16") + "-bit " +
                                                    (first.smp == 0   ? "48"
                                                     : first.smp == 1 ? "44.1"
                                                                      : "32") +
                                                    " kHz audio; channels 3/4 can be dubbed only beside 12-bit 32 kHz "
                                                    "audio in the first channel block");
        }
        std::memcpy(firstPack_, frame + LayoutFor(system).SourcePack(0) + PackHeaderByte, sizeof firstPack_);
        return first.samples;
    }

    const EncodeOptions& o_;
    SoundReader& sound_;
    EncodePlan plan_;
    std::vector<int16_t> in_, pair_, silence_;
    std::vector<uint8_t> keep_;
    uint8_t firstPack_[PackBytes] = {};
    EncodeResult result_;
};

const char* PlanName(const EncodePlan& plan) {
    switch (plan.layout) {
        case Layout::Stereo16:
            return "16-bit stereo into both channel blocks";
        case Layout::Mono16:
            return "16-bit mono into the first channel block";
        case Layout::Pair12:
            return plan.block == 1 ? "12-bit channels 3/4 into the second channel block"
                                   : "12-bit pair into the first channel block";
        case Layout::First12:
            return "12-bit mono into the first channel block";
        case Layout::Four12:
            return "12-bit four channels: 1/2 into the first channel block, 3/4 into the second";
        case Layout::None:
        case Layout::Second12:
            break;
    }
    return "";
}

}  // namespace

EncodeResult RunEncode(const EncodeOptions& o) {
    InstallInterruptCleanup();
    SoundReader sound(o.sound);
    const EncodePlan plan = PlanFor(o, sound);
    auto input = DvInput::Open(o.dv);
    AtomicOutput out(o.out, {o.dv, o.sound});
    // Every byte read is kept until its chunk is written, so junk is copied too.
    std::vector<uint8_t> pending;
    int64_t pendingStart = 0;
    FrameFinder finder([&](uint8_t* buffer, size_t size) {
        const size_t n = input->Read(buffer, size);
        pending.insert(pending.end(), buffer, buffer + n);
        return n;
    });
    FrameEncoder encoder(o, sound, plan);
    EncodeResult& result = encoder.Result();
    std::vector<uint8_t> frame;
    Chunk chunk;
    while (finder.Next(chunk)) {
        const auto first = pending.begin() + (chunk.offset - pendingStart);
        const auto last = first + chunk.length;
        if (chunk.kind == ChunkKind::Frame) {
            // A whole frame whose DSF bit contradicts its size is taken at its size.
            frame.assign(first, last);
            encoder.Frame(frame.data(), chunk.system);
            out.Write(frame.data(), frame.size());
        } else {
            if (chunk.kind == ChunkKind::Junk) result.junk += chunk.length;
            if (chunk.kind == ChunkKind::Truncated) ++result.truncated;
            out.Write(pending.data() + (chunk.offset - pendingStart), static_cast<size_t>(chunk.length));
        }
        pending.erase(pending.begin(), last);
        pendingStart = chunk.offset + chunk.length;
    }
    if (result.frames == 0) {
        throw StreamError(ErrorKind::Input, o.dv + (finder.BytesRead() == 0 ? " is empty" : " holds no DV frame") +
                                                "; nothing was written");
    }
    out.Commit();
    result.plan = PlanName(plan);
    result.rate = sound.Rate();
    result.soundLeft = sound.Remaining();
    return result;
}

}  // namespace tessivox::stream
