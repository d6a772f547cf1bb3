#include "bench_support.h"

#include <fstream>
#include <random>

namespace bench {
namespace {

constexpr size_t RingBytes = size_t{64} << 20;
constexpr size_t EvictBytes = size_t{96} << 20;  // well past the last-level cache
constexpr size_t WarmFrames = 16;
constexpr int DramPasses = 3;

std::map<std::string, double>& Results() {
    static std::map<std::string, double> results;
    return results;
}

std::vector<Row>& Rows() {
    static std::vector<Row> rows;
    return rows;
}

std::vector<uint8_t> SampleFrame(int system) {
    const size_t bytes = tessivox::LayoutFor(system).frameBytes;
    std::vector<uint8_t> frame(bytes);
    std::ifstream in(std::string(TESSIVOX_SAMPLES) + (system == 0 ? "/ntsc-48k-stereo.dv" : "/pal-32k-stereo.dv"),
                     std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(bytes))) {
        std::mt19937 rng(11);
        for (auto& b : frame) b = static_cast<uint8_t>(rng());
        const tessivox::SystemLayout& l = tessivox::LayoutFor(system);
        for (int32_t s = 0; s < 2 * l.sequences; ++s) {
            const uint8_t control[] = {0x51, 0x3F, 0xCF, 0xA0, 0xFF};
            std::memcpy(&frame[tessivox::SourcePackBlock(s) + tessivox::SourceControlDistance +
                               tessivox::PackHeaderByte],
                        control, sizeof control);
        }
    }
    return frame;
}

}  // namespace

std::vector<uint8_t> MakeFrame(int system, Audio audio) {
    const auto sample = SampleFrame(system);
    auto frame = sample;
    std::vector<int16_t> pcm(DV_AUDIO_DEC_PCM_BYTES / 2);
    std::mt19937 rng(5);
    for (auto& v : pcm) v = static_cast<int16_t>(rng());
    DV_AudioParam p{};
    p.system = system;
    p.smp = 0;
    p.qu = audio == Audio::Stereo16 || audio == Audio::Mono16 ? 0 : 1;
    p.channels = audio == Audio::Stereo16 || audio == Audio::Pair12 ? 2 : 1;
    p.samples = system == 0 ? 1600 : 1920;
    if (p.qu == 1 && p.channels == 1) {
        p.samples = system == 0 ? 1080 : 1296;
    }
    DV_AudioEnc(frame.data(), pcm.data(), &p);
    // The sample's own source control packs stay: some peers refuse other speed values.
    const tessivox::SystemLayout& l = tessivox::LayoutFor(system);
    for (int32_t s = 0; s < 2 * l.sequences; ++s) {
        const int32_t control = tessivox::SourcePackBlock(s) + tessivox::SourceControlDistance;
        std::memcpy(&frame[control + tessivox::PackHeaderByte], &sample[control + tessivox::PackHeaderByte],
                    tessivox::PackBytes);
    }
    if (audio == Audio::Second12) {
        frame[tessivox::FirstSourcePack + tessivox::PackHeaderByte + 2] = 0x32;  // CHN 1, PA 1, AUDIO MODE 2
    }
    return frame;
}

FrameSet::FrameSet(const std::vector<uint8_t>& frame, Case c) : case_(c), bytes_(frame.size()) {
    count_ = c == Case::Hot ? 1 : c == Case::Warm ? WarmFrames : RingBytes / bytes_;
    storage_.resize(count_ * bytes_);
    for (size_t i = 0; i < count_; ++i) std::memcpy(Frame(i), frame.data(), bytes_);
}

void EvictCaches() {
    static std::vector<uint8_t> buffer(EvictBytes, 1);
    uint64_t sum = 0;
    for (size_t i = 0; i < buffer.size(); i += 64) {
        buffer[i] = static_cast<uint8_t>(buffer[i] + 1);
        sum += buffer[i];
    }
    benchmark::DoNotOptimize(sum);
}

int64_t DramIterations(int system) {
    return static_cast<int64_t>(DramPasses * (RingBytes / tessivox::LayoutFor(system).frameBytes));
}

void GatherRuns(const uint8_t* frame, uint8_t* out, const tessivox::SystemLayout& l, int blocks) {
    for (int32_t s = 0; s < blocks * l.sequences; ++s) {
        for (int32_t a = 0; a < tessivox::AudioBlocksPerSequence; ++a) {
            std::memcpy(out, frame + tessivox::AudioBlockOffset(s, a) + tessivox::AudioDataStart,
                        tessivox::AudioDataBytes);
            out += tessivox::AudioDataBytes;
        }
    }
}

void ScatterRuns(uint8_t* frame, const uint8_t* in, const tessivox::SystemLayout& l, int blocks) {
    for (int32_t s = 0; s < blocks * l.sequences; ++s) {
        for (int32_t a = 0; a < tessivox::AudioBlocksPerSequence; ++a) {
            std::memcpy(frame + tessivox::AudioBlockOffset(s, a) + tessivox::AudioDataStart, in,
                        tessivox::AudioDataBytes);
            in += tessivox::AudioDataBytes;
        }
    }
}

std::string BoundKey(const char* bound, int system, Case c) {
    return std::string(bound) + "/" + SystemName(system) + "/" + CaseName(c);
}

// The fastest run of a benchmark stands for it: on a shared machine the slower
// runs measure the neighbours.
void Record(const std::string& key, double ns) {
    const auto [it, added] = Results().emplace(key, ns);
    if (!added && ns < it->second) {
        it->second = ns;
    }
}

double Recorded(const std::string& key) {
    const auto it = Results().find(key);
    return it == Results().end() ? 0.0 : it->second;
}

void Report(benchmark::State& state, const std::string& key, double ns, const std::string& boundKey) {
    if (state.error_occurred() || ns <= 0) {
        return;
    }
    Record(key, ns);
    state.counters["ns_per_frame"] = ns;
    const double bound = boundKey.empty() ? 0.0 : Recorded(boundKey);
    if (bound > 0) {
        state.counters["x_bound"] = ns / bound;
    }
}

const std::vector<Row>& TableRows() { return Rows(); }
void AddRow(const Row& row) { Rows().push_back(row); }

}  // namespace bench
