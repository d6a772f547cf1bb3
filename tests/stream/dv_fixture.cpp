#include "dv_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "dispatch/encode_run.h"
#include "format/dif_layout.h"
#include "tessivox.h"

namespace fixture {

int SourcePackOffset(int sequence) { return tessivox::SourcePackBlock(sequence); }

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot open " + path);
    uint8_t buf[65536];
    while (size_t n = std::fread(buf, 1, sizeof buf, f)) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<Frame> SampleFrames(int system) {
    const auto bytes =
        ReadFile(std::string(TESSIVOX_SAMPLES) + (system == 0 ? "/ntsc-48k-stereo.dv" : "/pal-32k-stereo.dv"));
    const size_t size = system == 0 ? 120000 : 144000;
    std::vector<Frame> frames;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        frames.emplace_back(bytes.begin() + at, bytes.begin() + at + size);
    return frames;
}

namespace {

int Rate(int smp) { return smp == 0 ? 48000 : smp == 1 ? 44100 : 32000; }

// A tone louder than full scale clips at +-32767 (-32768 is the invalid code).
int16_t ToneAt(const Audio& a, int channel, int64_t n) {
    const long v = std::lround(a.amplitude * std::sin(2 * M_PI * a.hz * (channel + 1) * n / Rate(a.smp)));
    return static_cast<int16_t>(std::clamp(v, -32767L, 32767L));
}

}  // namespace

void EncodeTone(Frame& frame, int system, const Audio& a, int samples, int64_t first) {
    const int channels = a.channels;
    std::vector<int16_t> pcm(static_cast<size_t>(2 * 1944), 0);
    for (int i = 0; i < samples; ++i) {
        for (int c = 0; c < channels; ++c) pcm[i * channels + c] = ToneAt(a, c, first + i);
    }
    DV_AudioParam p{};
    p.system = system;
    p.qu = a.twelveBit ? 1 : 0;
    p.smp = a.smp;
    p.samples = samples;
    p.channels = channels;
    if (DV_AudioEnc(frame.data(), pcm.data(), &p) != DV_AUDIO_OK) throw std::runtime_error("DV_AudioEnc refused");
    if (a.twelveBit && a.secondPair) {
        for (int i = 0; i < samples; ++i) {
            for (int c = 0; c < 2; ++c) pcm[i * 2 + c] = ToneAt(a, 2 + c, first + i);
        }
        const tessivox::SystemKernels& k = tessivox::KernelsFor(system);
        tessivox::RunEncoder(k, tessivox::Layout::Pair12, frame.data(), 1, pcm.data(), samples);
        const int seqs = FrameSequences(frame);
        for (int s = seqs / 2; s < seqs; ++s) {
            uint8_t& pc2 = frame[SourcePackOffset(s) + 5];
            pc2 = static_cast<uint8_t>((pc2 & 0xF0) | 0x00);  // AUDIO MODE 0: both sample places
        }
    }
}

std::vector<Frame> ToneFrames(int system, const Audio& a, int count) {
    std::vector<Frame> base = SampleFrames(system);
    std::vector<Frame> frames;
    int64_t at = 0;
    const int64_t rate = Rate(a.smp);
    for (int k = 0; k < count; ++k) {
        Frame f = base[static_cast<size_t>(k) % base.size()];
        auto total = [&](int64_t n) { return system == 0 ? 2 * (n * rate * 1001 / 60000) : n * rate / 25; };
        const int samples = static_cast<int>(total(k + 1) - total(k));
        EncodeTone(f, system, a, samples, at);
        at += samples;
        frames.push_back(std::move(f));
    }
    return frames;
}

void LoseAllPacks(Frame& frame) {
    LosePacks(frame, [](int) { return true; });
}

void LoseEvenSequencePacks(Frame& frame) {
    LosePacks(frame, [](int s) { return s % 2 == 0; });
}

void FillBlocks(Frame& frame, bool (*pred)(int), uint16_t value) {
    for (int s = 0; s < FrameSequences(frame); ++s) {
        if (!pred(s)) continue;
        for (int k = 0; k < 9; ++k) {
            uint8_t* data = frame.data() + tessivox::AudioBlockOffset(s, k) + 8;
            for (int i = 0; i < 72; i += 2) {
                data[i] = static_cast<uint8_t>(value >> 8);
                data[i + 1] = static_cast<uint8_t>(value & 0xFF);
            }
        }
    }
}

void FillGroups(Frame& frame, bool (*pred)(int), uint16_t code) {
    for (int s = 0; s < FrameSequences(frame); ++s) {
        if (!pred(s)) continue;
        for (int k = 0; k < 9; ++k) {
            uint8_t* data = frame.data() + tessivox::AudioBlockOffset(s, k) + 8;
            for (int i = 0; i < 72; i += 3) {
                data[i] = static_cast<uint8_t>(code >> 4);
                data[i + 1] = static_cast<uint8_t>(code >> 4);
                data[i + 2] = static_cast<uint8_t>((code & 0x0F) << 4 | (code & 0x0F));
            }
        }
    }
}

void PatchSourcePacks(Frame& frame, int pcIndex, uint8_t mask, uint8_t value) {
    for (int s = 0; s < FrameSequences(frame); ++s) {
        uint8_t& b = frame[SourcePackOffset(s) + 3 + pcIndex];
        b = static_cast<uint8_t>((b & ~mask) | (value & mask));
    }
}

std::vector<uint8_t> Damaged(std::vector<uint8_t> bytes, const std::vector<Damage>& changes) {
    uint32_t seed = 0x2545F491;
    for (const Damage& d : changes) {
        const auto at = bytes.begin() + d.at;
        switch (d.kind) {
            case Damage::Xor:
                *at ^= d.value;
                break;
            case Damage::Fill:
                std::fill(at, at + d.length, d.value);
                break;
            case Damage::Insert:
                bytes.insert(at, static_cast<size_t>(d.length), d.value);
                break;
            case Damage::Noise: {
                std::vector<uint8_t> noise(static_cast<size_t>(d.length));
                for (auto& b : noise) {
                    seed = seed * 1664525u + 1013904223u;
                    b = static_cast<uint8_t>(seed >> 24);
                }
                bytes.insert(at, noise.begin(), noise.end());
                break;
            }
            case Damage::Erase:
                bytes.erase(at, at + d.length);
                break;
            case Damage::Cut:
                bytes.resize(static_cast<size_t>(d.at));
                break;
        }
    }
    return bytes;
}

std::vector<uint8_t> Concat(const std::vector<Frame>& frames) {
    std::vector<uint8_t> out;
    for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

}  // namespace fixture
