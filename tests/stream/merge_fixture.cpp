#include "merge_fixture.h"

#include <fstream>

#include "format/dif_layout.h"
#include "stream/output/memory_sink.h"

namespace fixture {
namespace {

uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// Every pack of the subcode, VAUX and AAUX areas whose header is `header`.
template <class Visit>
void ForPacks(Frame& f, uint8_t header, Visit visit) {
    for (int s = 0; s < FrameSequences(f); ++s) {
        uint8_t* seq = f.data() + 12000 * s;
        for (int b = 1; b <= 2; ++b) {
            for (int j = 0; j < 6; ++j) {
                uint8_t* p = seq + 80 * b + 3 + 8 * j + 3;
                if (p[0] == header) visit(p);
            }
        }
        for (int b = 3; b <= 5; ++b) {
            for (int j = 0; j < 15; ++j) {
                uint8_t* p = seq + 80 * b + 3 + 5 * j;
                if (p[0] == header) visit(p);
            }
        }
        for (int k = 0; k < 9; ++k) {
            uint8_t* p = seq + 480 + 1280 * k + 3;
            if (p[0] == header) visit(p);
        }
    }
}

}  // namespace

void StampFrame(Frame& f, const TapeOptions& o, int k) {
    const int tc = o.firstTimecode + k;
    const int rate = FrameSequences(f) == 10 ? 30 : 25;
    ForPacks(f, 0x13, [&](uint8_t* p) {
        if (!o.timecode) {
            p[0] = 0xFF;
            return;
        }
        p[1] = Bcd(tc % rate);
        p[2] = Bcd(tc / rate % 60);
        p[3] = Bcd(tc / rate / 60 % 60);
        p[4] = Bcd(tc / rate / 3600 % 24);
    });
    for (const uint8_t h : {0x62, 0x63, 0x52, 0x53}) {
        ForPacks(f, h, [&](uint8_t* p) {
            if (!o.recorded) p[0] = 0xFF;
            if (o.recorded && (h == 0x62 || h == 0x52)) p[4] = Bcd(90 + o.scene % 10);  // the year tells the recording
        });
    }
    // The picture: a stamp in every video DIF block.
    const int stamp = o.still ? o.scene : o.scene * 100000 + k;
    for (int s = 0; s < FrameSequences(f); ++s) {
        for (int b = 6; b < 150; ++b) {
            if ((b - 6) % 16 == 0) continue;
            uint8_t* d = f.data() + 12000 * s + 80 * b;
            for (int i = 3; i + 4 <= 80; i += 4) {
                d[i] = static_cast<uint8_t>(stamp >> 16);
                d[i + 1] = static_cast<uint8_t>(stamp >> 8);
                d[i + 2] = static_cast<uint8_t>(stamp);
                d[i + 3] = static_cast<uint8_t>(s * 7 + i + b);
            }
        }
    }
}

std::vector<Frame> Tape(const TapeOptions& o) {
    std::vector<Frame> frames = ToneFrames(o.system, o.audio, o.frames);
    for (int k = 0; k < o.frames; ++k) StampFrame(frames[k], o, k);
    return frames;
}

void CodeWords(Frame& f, int s, int k, int from, int to) {
    uint8_t* d = f.data() + tessivox::AudioBlockOffset(s, k) + 8;
    for (int w = from; w < to; ++w) {
        d[2 * w] = 0x80;
        d[2 * w + 1] = 0x00;
    }
}

void FillSequence(Frame& f, int s, uint16_t value) {
    for (int k = 0; k < 9; ++k) {
        uint8_t* d = f.data() + tessivox::AudioBlockOffset(s, k) + 8;
        for (int i = 0; i < 72; i += 2) {
            d[i] = static_cast<uint8_t>(value >> 8);
            d[i + 1] = static_cast<uint8_t>(value);
        }
    }
}

void VideoDropout(Frame& f, int first, int last, uint8_t value) {
    for (int s = 0; s < FrameSequences(f); ++s) {
        int v = 0;
        for (int b = 6; b < 150; ++b) {
            if ((b - 6) % 16 == 0) continue;
            if (v >= first && v <= last) std::fill(f.begin() + 12000 * s + 80 * b + 3, f.begin() + 12000 * s + 80 * b + 80, value);
            ++v;
        }
    }
}

std::vector<int16_t> DecodedAudio(const std::vector<Frame>& frames, tessivox::stream::ErrorMode mode) {
    struct Into : tessivox::stream::SampleSink {
        std::vector<int16_t> pcm;
        void Write(int, int channels, const int16_t* p, int64_t n) override { pcm.insert(pcm.end(), p, p + n * channels); }
    } into;
    tessivox::stream::DecodeOptions o;
    o.input = "tape";
    o.errors = mode;
    const std::vector<uint8_t> bytes = Concat(frames);
    tessivox::stream::DecodeMemory(bytes.data(), bytes.size(), o, nullptr, into);
    return into.pcm;
}

std::vector<std::vector<int64_t>> MergeOutcome::Copies() const {
    std::vector<std::vector<int64_t>> out;
    for (const auto& f : report["frame_list"]) {
        std::vector<int64_t> row;
        for (const auto& c : f["copies"]) row.push_back(c.is_null() ? -1 : c.get<int64_t>());
        out.push_back(row);
    }
    return out;
}

MergeOutcome Merge(const std::string& name, const std::vector<std::vector<Frame>>& captures,
                   tessivox::stream::MergeOptions o, const std::vector<std::vector<Damage>>& damage) {
    o.inputs.clear();
    for (size_t k = 0; k < captures.size(); ++k) {
        o.inputs.push_back(Scratch(name + "-" + std::to_string(k + 1) + ".dv"));
        WriteFile(o.inputs.back(), k < damage.size() ? Damaged(Concat(captures[k]), damage[k]) : Concat(captures[k]));
    }
    o.output = Scratch(name + ".wav");
    o.report = Scratch(name + ".json");
    o.dv = Scratch(name + "-merged.dv");
    MergeOutcome m;
    m.result = tessivox::stream::RunMerge(o);
    std::ifstream in(o.report);
    m.report = nlohmann::json::parse(in);
    m.sound = ReadSound(o.output);
    m.dv = ReadFile(o.dv);
    return m;
}

}  // namespace fixture
