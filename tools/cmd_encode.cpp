// tessivox encode: the audio of a sound file into the frames of an existing DV
// stream. Only audio DIF blocks and AAUX packs change; video, headers, subcode,
// junk between frames and a truncated tail are copied as they are.
#include "cmd_encode.h"

#include <sndfile.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "format/dif_layout.h"
#include "format/sample_counts.h"
#include "format/system_layout.h"
#include "sample_counts.h"
#include "stream/output/atomic_output.h"
#include "stream/input/dv_input.h"
#include "stream/input/frame_finder.h"
#include "stream/input/stream_error.h"
#include "tessivox.h"

namespace tool {
namespace {

using tessivox::stream::ErrorKind;
using tessivox::stream::StreamError;

struct UsageError {
    std::string message;
};

class Sound {
public:
    explicit Sound(const std::string& path) : path_(path), file_(sf_open(path.c_str(), SFM_READ, &info_)) {
        if (!file_) throw StreamError(ErrorKind::Input, "cannot read " + path + ": " + sf_strerror(nullptr));
    }
    ~Sound() { sf_close(file_); }
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    int rate() const { return info_.samplerate; }
    int channels() const { return info_.channels; }
    bool pcm16() const { return (info_.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16; }
    int64_t remaining() const { return info_.frames - read_; }

    // Up to `frames` sample frames, zero-filled beyond the end of the file.
    int64_t Read(int16_t* interleaved, int64_t frames) {
        const sf_count_t got = sf_readf_short(file_, interleaved, frames);
        if (got < frames && sf_error(file_) != SF_ERR_NO_ERROR) {
            throw StreamError(ErrorKind::Input, "read error in " + path_ + ": " + sf_strerror(file_));
        }
        std::fill(interleaved + got * channels(), interleaved + frames * channels(), int16_t{0});
        read_ += got;
        return got;
    }

private:
    std::string path_;
    SF_INFO info_{};
    SNDFILE* file_;
    int64_t read_ = 0;
};

enum class Plan { Stereo16, Mono16, Pair12, Mono12, Four12, SecondPair12 };

Plan PlanFor(const EncodeOptions& o, const Sound& sound) {
    const bool twelve = o.quantization == 12;
    if (!twelve && o.pair != 0) throw UsageError{"--pair picks a 12-bit pair; it needs --quantization 12"};
    if (!sound.pcm16()) throw StreamError(ErrorKind::Input, o.sound + ": only 16-bit PCM audio can be encoded");
    const int32_t smp = tessivox::SmpOfRate(sound.rate());
    if (smp < 0 || (twelve && smp != 2)) {
        throw StreamError(ErrorKind::Input,
                          o.sound + ": sampling rate " + std::to_string(sound.rate()) + " Hz cannot be written as " +
                              (twelve ? "12-bit audio (32000 Hz only)" : "16-bit audio (48000, 44100 or 32000 Hz)"));
    }
    const int ch = sound.channels();
    if (!twelve) {
        if (ch == 1) return Plan::Mono16;
        if (ch == 2) return Plan::Stereo16;
        throw StreamError(ErrorKind::Input, o.sound + ": " + std::to_string(ch) +
                                                " channels; 16-bit DV takes 1 or 2 (12-bit takes up to 4)");
    }
    if (ch == 4 && o.pair == 0) return Plan::Four12;
    if (ch == 1 && o.pair == 0) return Plan::Mono12;
    if (ch == 2 || ch == 4) return o.pair == 2 ? Plan::SecondPair12 : Plan::Pair12;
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

// The second channel block's source packs name a 12-bit pair of their own, with
// the sample count and rate of the first block's pack.
void WriteSecondPairPacks(uint8_t* frame, const tessivox::SystemLayout& layout, const uint8_t* firstPack) {
    using namespace tessivox;
    static constexpr uint8_t control[PackBytes] = {SourceControlHeader, 0x3F, 0xCF, 0xA0, 0xFF};
    for (int32_t s = layout.sequences; s < 2 * layout.sequences; ++s) {
        uint8_t* pack = frame + SourcePackBlock(s) + PackHeaderByte;
        pack[0] = SourcePackHeader;
        pack[1] = firstPack[1];
        pack[2] = 0x30;  // CHN 1, PA 1, AUDIO MODE 0: both sample places
        pack[3] = firstPack[3];
        pack[4] = firstPack[4];
        std::memcpy(pack + SourceControlDistance, control, sizeof control);
    }
}

class Encoder {
public:
    Encoder(const EncodeOptions& o, Sound& sound, Plan plan) : o_(o), sound_(sound), plan_(plan) {}

    // Encodes one whole frame of `system`.
    void Frame(uint8_t* frame, int system) {
        const tessivox::SystemLayout& layout = tessivox::LayoutFor(system);
        const bool twelve = o_.quantization == 12;
        const int32_t capacity = twelve ? layout.groups12 : layout.samples16;
        int32_t count = SamplesForFrame(system, sound_.rate(), frames_);
        if (plan_ == Plan::SecondPair12) count = DubCount(frame, system, count);

        const int ch = sound_.channels();
        in_.assign(static_cast<size_t>(std::max(count, capacity)) * ch, 0);
        const int64_t got = sound_.Read(in_.data(), count);
        taken_ += got;
        if (got < count) {
            ++paddedFrames_;
            padded_ += count - got;
        }
        keep_.clear();
        const bool secondGetsNothing = plan_ == Plan::Mono16 || plan_ == Plan::Mono12 || plan_ == Plan::Pair12;
        if (secondGetsNothing && o_.keepSecondBlock) {
            keep_.assign(frame + layout.secondBlock, frame + layout.frameBytes);
        }

        DV_AudioParam p{};
        p.system = system;
        p.qu = twelve ? 1 : 0;
        p.smp = tessivox::SmpOfRate(sound_.rate());
        p.samples = count;
        p.channels = plan_ == Plan::Mono16 || plan_ == Plan::Mono12 ? 1 : 2;
        DVAudioFormat second{};
        second.system = system;
        second.four_channel = twelve ? 1 : 0;
        second.independent = twelve ? 0 : 1;
        second.channel = 1;
        switch (plan_) {
            case Plan::Stereo16:
            case Plan::Mono16:
            case Plan::Mono12:
                DV_AudioEnc(frame, in_.data(), &p);
                break;
            case Plan::Pair12:
            case Plan::Four12:
                pair_.assign(static_cast<size_t>(capacity) * 2, 0);
                TakePair(in_.data(), ch, 0, count, pair_.data());
                DV_AudioEnc(frame, pair_.data(), &p);
                if (plan_ == Plan::Four12) {
                    TakePair(in_.data(), ch, 2, count, pair_.data());
                    DVEncodeAudio(frame, pair_.data(), &second);
                    WriteSecondPairPacks(frame, layout, frame + layout.SourcePack(0) + tessivox::PackHeaderByte);
                }
                break;
            case Plan::SecondPair12:
                pair_.assign(static_cast<size_t>(capacity) * 2, 0);
                TakePair(in_.data(), ch, ch == 4 ? 2 : 0, count, pair_.data());
                DVEncodeAudio(frame, pair_.data(), &second);
                WriteSecondPairPacks(frame, layout, firstPack_);
                break;
        }
        if (secondGetsNothing) {
            if (o_.keepSecondBlock) {
                std::memcpy(frame + layout.secondBlock, keep_.data(), keep_.size());
            } else {
                silence_.assign(static_cast<size_t>(capacity) * 2, 0);
                DVEncodeAudio(frame, silence_.data(), &second);
            }
        }
        ++frames_;
    }

    int64_t frames() const { return frames_; }
    int64_t taken() const { return taken_; }
    int64_t padded() const { return padded_; }
    int64_t paddedFrames() const { return paddedFrames_; }

private:
    // An audio dub into the second channel block keeps the first block's
    // sample count; it needs 12-bit 32 kHz audio there.
    int32_t DubCount(const uint8_t* frame, int system, int32_t nominal) {
        DV_AudioParam first{}, second{};
        const int32_t status = DV_AudioInfo(frame, &first, &second);
        const uint8_t* pack = frame + tessivox::LayoutFor(system).SourcePack(0) + tessivox::PackHeaderByte;
        if (status != DV_AUDIO_OK || first.system != system) {
            // No usable pack in the first block: the packs written name 12-bit 32 kHz
            // with the nominal count (PC1 AF_SIZE, PC3 50/60, PC4 SMP 2 and QU 1).
            const int32_t afSize = nominal - tessivox::MinSamples[tessivox::SampleTableIndex(2, system)];
            const uint8_t nominalPack[tessivox::PackBytes] = {tessivox::SourcePackHeader,
                                                              static_cast<uint8_t>(0xC0 + (afSize & 0x3F)), 0x30,
                                                              static_cast<uint8_t>(system == 0 ? 0xC0 : 0xE0), 0x51};
            std::memcpy(firstPack_, nominalPack, sizeof firstPack_);
            return nominal;
        }
        if (first.qu != 1 || first.smp != 2) {
            throw StreamError(ErrorKind::Input, o_.dv + ": frame " + std::to_string(frames_) + " holds " +
                                                    (first.qu == 1 ? "12" : "16") + "-bit " +
                                                    (first.smp == 0   ? "48"
                                                     : first.smp == 1 ? "44.1"
                                                                      : "32") +
                                                    " kHz audio; channels 3/4 can be dubbed only beside 12-bit 32 kHz "
                                                    "audio in the first channel block");
        }
        std::memcpy(firstPack_, pack, sizeof firstPack_);
        return first.samples;
    }

    const EncodeOptions& o_;
    Sound& sound_;
    Plan plan_;
    std::vector<int16_t> in_, pair_, silence_;
    std::vector<uint8_t> keep_;
    uint8_t firstPack_[tessivox::PackBytes] = {};
    int64_t frames_ = 0, taken_ = 0, padded_ = 0, paddedFrames_ = 0;
};

const char* PlanName(Plan plan) {
    switch (plan) {
        case Plan::Stereo16:
            return "16-bit stereo into both channel blocks";
        case Plan::Mono16:
            return "16-bit mono into the first channel block";
        case Plan::Pair12:
            return "12-bit pair into the first channel block";
        case Plan::Mono12:
            return "12-bit mono into the first channel block";
        case Plan::Four12:
            return "12-bit four channels: 1/2 into the first channel block, 3/4 into the second";
        case Plan::SecondPair12:
            return "12-bit channels 3/4 into the second channel block";
    }
    return "";
}

}  // namespace

int RunEncode(const EncodeOptions& o) {
    using namespace tessivox::stream;
    InstallInterruptCleanup();
    try {
        Sound sound(o.sound);
        const Plan plan = PlanFor(o, sound);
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
        Encoder encoder(o, sound, plan);
        std::vector<uint8_t> frame;
        int64_t junk = 0, truncated = 0;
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
                if (chunk.kind == ChunkKind::Junk) junk += chunk.length;
                if (chunk.kind == ChunkKind::Truncated) ++truncated;
                out.Write(pending.data() + (chunk.offset - pendingStart), static_cast<size_t>(chunk.length));
            }
            pending.erase(pending.begin(), last);
            pendingStart = chunk.offset + chunk.length;
        }
        if (encoder.frames() == 0) {
            throw StreamError(ErrorKind::Input, o.dv + (finder.BytesRead() == 0 ? " is empty" : " holds no DV frame") +
                                                    "; nothing was written");
        }
        out.Commit();

        std::fprintf(stderr, "encoded %lld sample frames into %lld frames (%s, %d Hz) of %s\n",
                     static_cast<long long>(encoder.taken()), static_cast<long long>(encoder.frames()), PlanName(plan),
                     sound.rate(), o.out.c_str());
        if (encoder.padded() > 0) {
            std::fprintf(stderr, "%s ran out: padded %lld sample frames of silence; %lld frames carry silence\n",
                         o.sound.c_str(), static_cast<long long>(encoder.padded()),
                         static_cast<long long>(encoder.paddedFrames()));
        }
        if (sound.remaining() > 0) {
            std::fprintf(stderr, "the video ran out: cut the last %lld sample frames of %s\n",
                         static_cast<long long>(sound.remaining()), o.sound.c_str());
        }
        if (junk > 0 || truncated > 0) {
            std::fprintf(stderr, "copied unchanged: %lld bytes of junk, %lld truncated frames\n",
                         static_cast<long long>(junk), static_cast<long long>(truncated));
        }
        return 0;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "tessivox encode: %s\n", e.message.c_str());
        return 2;
    } catch (const StreamError& e) {
        std::fprintf(stderr, "tessivox: %s\n", e.what());
        return 3;
    }
}

void AddEncodeCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<EncodeOptions>();
    CLI::App* cmd = app.add_subcommand("encode", "Write a sound file's audio into the frames of a DV stream");
    cmd->add_option("IN", options->sound, "Sound file (WAV, FLAC, AIFF), 16-bit PCM")->required();
    cmd->add_option("FILE.dv", options->dv, "DV stream whose frames take the audio (- for standard input)")->required();
    cmd->add_option("OUT.dv", options->out, "The DV stream written (- for standard output)")->required();
    cmd->add_option("--quantization", options->quantization, "16 (48, 44.1, 32 kHz) or 12 (32 kHz, up to 4 channels)")
        ->check(CLI::IsMember({16, 12}));
    cmd->add_option("--pair", options->pair, "12-bit: write one pair only; 2 = channels 3/4 (an audio dub)")
        ->check(CLI::IsMember({1, 2}));
    cmd->add_flag("--keep-second-block", options->keepSecondBlock,
                  "Leave the second channel block as it was when the audio fills the first only");
    cmd->callback([options, &exitCode] { exitCode = RunEncode(*options); });
}

}  // namespace tool
