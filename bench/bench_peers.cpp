// Other DV audio decoders on the same frames, called as black boxes through
// their public functions only. Each is built when pkg-config finds it.
#include <cstring>
#include <vector>

#include "bench_support.h"

#if TESSIVOX_BENCH_LIBDV
#include <libdv/dv.h>
#endif

#if TESSIVOX_BENCH_LIBAV
extern "C" {
#include <libavformat/avformat.h>
}
#endif

namespace bench {
namespace {

// Registers one benchmark per peer, television system and memory case, timing that peer's audio
// path over frames built by MakeFrame. A peer first takes one frame outside the timing, and a
// refusal marks the run as an error. RunFrames then drives a per-frame callback, and its
// nanoseconds go to Report with the key of the gather bound for the same system and case. One peer
// is handed each frame directly, while the other pulls its bytes through a read callback over the
// same kind of FrameSet.
constexpr const char* Gather2 = "gather, both channel blocks";

#if TESSIVOX_BENCH_LIBDV
// Header parse and full audio decode of each frame, as a player calls them.
void RegisterLibdv() {
    const std::string name = "peer libdv 16-bit stereo";
    AddRow({"peer", name, Gather2});
    for (int system = 0; system < 2; ++system) {
        for (Case c : Cases) {
            const std::string key = name + "/" + SystemName(system) + "/" + CaseName(c);
            // Captures by value because the benchmark runs after this function has returned and
            // its locals are gone.
            auto* b = benchmark::RegisterBenchmark(("peer/" + key).c_str(), [=](benchmark::State& state) {
                FrameSet set(MakeFrame(system, Audio::Stereo16), c);
                dv_decoder_t* decoder = dv_decoder_new(0, 0, 0);
                std::vector<int16_t> channels(4 * 4096);
                // Four planar outputs of 4096 samples each within one allocation, so channel 2
                // starts at index 8192.
                int16_t* out[4] = {&channels[0], &channels[4096], &channels[8192], &channels[12288]};
                // SkipWithError does not leave the lambda, so a refused frame still reaches
                // dv_decoder_free below.
                if (dv_parse_header(decoder, set.Frame(0)) < 0 || !dv_decode_full_audio(decoder, set.Frame(0), out)) {
                    state.SkipWithError("the peer refuses the frame");
                }
                const double ns = RunFrames(state, set, [&](uint8_t* frame) {
                    dv_parse_header(decoder, frame);
                    benchmark::DoNotOptimize(dv_decode_full_audio(decoder, frame, out));
                    // DoNotOptimize covers only the return value; this makes the samples written
                    // through out count as observed too.
                    benchmark::ClobberMemory();
                });
                dv_decoder_free(decoder);
                Report(state, key, ns, BoundKey(Gather2, system, c));
            });
            if (c == Case::Dram) {
                b->Iterations(DramIterations(system));
            }
        }
    }
}
#endif

#if TESSIVOX_BENCH_LIBAV
// The raw DV demuxer reading an endless stream of the case's frames from
// memory; one audio packet per frame, the video stream discarded.
struct Stream {
    FrameSet* set;
    size_t frame = 0, offset = 0;
};

int ReadStream(void* opaque, uint8_t* buf, int size) {
    auto* s = static_cast<Stream*>(opaque);
    // A read stops at the end of the current frame. With a 120000-byte frame and 32768-byte
    // requests, three reads are full and the fourth returns 21696.
    const size_t n = std::min(static_cast<size_t>(size), s->set->FrameBytes() - s->offset);
    std::memcpy(buf, s->set->Frame(s->frame) + s->offset, n);
    s->offset += n;
    // Wrapping here keeps offset below the frame size, so the next read has bytes to give and the
    // stream never ends. With three frames the order is 0, 1, 2, 0.
    if (s->offset == s->set->FrameBytes()) {
        s->offset = 0;
        if (++s->frame == s->set->Count()) {
            s->frame = 0;
        }
    }
    return static_cast<int>(n);
}

void RegisterLibav() {
    const std::string name = "peer libavformat 16-bit stereo";
    AddRow({"peer", name, Gather2});
    for (int system = 0; system < 2; ++system) {
        for (Case c : Cases) {
            const std::string key = name + "/" + SystemName(system) + "/" + CaseName(c);
            auto* b = benchmark::RegisterBenchmark(("peer/" + key).c_str(), [=](benchmark::State& state) {
                FrameSet set(MakeFrame(system, Audio::Stereo16), c);
                Stream stream{&set};
                const int bufferBytes = static_cast<int>(set.FrameBytes());
                // Must come from av_malloc, since libavformat may free or replace the buffer; the
                // cleanup therefore frees io->buffer, not this pointer.
                auto* buffer = static_cast<uint8_t*>(av_malloc(bufferBytes));
                AVIOContext* io = avio_alloc_context(buffer, bufferBytes, 0, &stream, ReadStream, nullptr, nullptr);
                AVFormatContext* format = avformat_alloc_context();
                format->pb = io;
                AVPacket* packet = av_packet_alloc();
                bool open = avformat_open_input(&format, nullptr, av_find_input_format("dv"), nullptr) == 0;
                if (!open) {
                    // A failed avformat_open_input has already freed the context, so null keeps
                    // the cleanup from closing it again.
                    format = nullptr;
                }
                // Audio streams appear with the first frame's packets; video is dropped.
                const auto audioPacket = [&] {
                    while (av_read_frame(format, packet) == 0) {
                        AVStream* st = format->streams[packet->stream_index];
                        const bool audio = st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
                        if (!audio) {
                            // Tells the demuxer to drop this stream's later packets, so they need
                            // not pass through this loop.
                            st->discard = AVDISCARD_ALL;
                        }
                        benchmark::DoNotOptimize(packet->data);
                        av_packet_unref(packet);
                        if (audio) {
                            return true;
                        }
                    }
                    return false;
                };
                // The short circuit keeps audioPacket from running on a null format.
                if (!open || !audioPacket()) {
                    open = false;
                    state.SkipWithError("the peer finds no audio");
                }
                // The frame argument is ignored because ReadStream supplies the bytes and keeps
                // its own position.
                const double ns = RunFrames(state, set, [&](uint8_t*) { audioPacket(); });
                av_packet_free(&packet);
                if (format != nullptr) {
                    avformat_close_input(&format);
                }
                // Closing the input leaves a caller-supplied pb alone, so it is freed here, after
                // the format that used it, and its buffer before the context that points to it.
                if (io != nullptr) {
                    av_freep(&io->buffer);
                    avio_context_free(&io);
                }
                Report(state, key, ns, BoundKey(Gather2, system, c));
            });
            if (c == Case::Dram) {
                b->Iterations(DramIterations(system));
            }
        }
    }
}
#endif

}  // namespace

void RegisterPeers() {
#if TESSIVOX_BENCH_LIBDV
    RegisterLibdv();
#endif
#if TESSIVOX_BENCH_LIBAV
    RegisterLibav();
#endif
}

}  // namespace bench
