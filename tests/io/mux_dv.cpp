// Test helper: wraps the frames of a raw DV file in a container.
//   mux_dv IN.dv OUT.avi|OUT.mov|OUT.mkv   the DV video stream muxed by libavformat (AVI type 2)
//   mux_dv --type1 IN.dv OUT.avi           an AVI type 1 file ('iavs' stream), written here
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

std::vector<std::vector<uint8_t>> Frames(const std::string& path, bool* pal) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<uint8_t>> frames;
    *pal = !bytes.empty() && (bytes.size() > 3 && (bytes[3] & 0x80));
    const size_t size = *pal ? 144000 : 120000;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        frames.emplace_back(bytes.begin() + at, bytes.begin() + at + size);
    return frames;
}

struct Riff {
    std::vector<uint8_t> bytes;
    void Tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U16(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    size_t Open(const char* tag) {
        Tag(tag);
        U32(0);
        return bytes.size();
    }
    void Close(size_t start) {
        const uint32_t size = static_cast<uint32_t>(bytes.size() - start);
        std::memcpy(&bytes[start - 4], &size, 4);
        if (size & 1) bytes.push_back(0);
    }
};

int Type1(const std::vector<std::vector<uint8_t>>& frames, bool pal, const std::string& out) {
    const uint32_t size = pal ? 144000 : 120000, count = static_cast<uint32_t>(frames.size());
    const uint32_t scale = pal ? 1 : 1001, rate = pal ? 25 : 30000;
    Riff r;
    const size_t riff = r.Open("RIFF");
    r.Tag("AVI ");
    const size_t hdrl = r.Open("LIST");
    r.Tag("hdrl");
    const size_t avih = r.Open("avih");
    r.U32(pal ? 40000 : 33367);
    r.U32(size * 30);
    r.U32(0);
    r.U32(0x10);  // AVIF_HASINDEX
    r.U32(count);
    r.U32(0);
    r.U32(1);
    r.U32(size);
    r.U32(720);
    r.U32(pal ? 576 : 480);
    for (int i = 0; i < 4; ++i) r.U32(0);
    r.Close(avih);
    const size_t strl = r.Open("LIST");
    r.Tag("strl");
    const size_t strh = r.Open("strh");
    r.Tag("iavs");
    r.Tag("dvsd");
    r.U32(0);
    r.U16(0);
    r.U16(0);
    r.U32(0);
    r.U32(scale);
    r.U32(rate);
    r.U32(0);
    r.U32(count);
    r.U32(size);
    r.U32(0xFFFFFFFF);
    r.U32(0);
    r.U16(0);
    r.U16(0);
    r.U16(720);
    r.U16(pal ? 576 : 480);
    r.Close(strh);
    const size_t strf = r.Open("strf");  // DVINFO: audio and video AAUX/VAUX source and control
    for (int i = 0; i < 8; ++i) r.U32(0);
    r.Close(strf);
    r.Close(strl);
    r.Close(hdrl);
    const size_t movi = r.Open("LIST");
    r.Tag("movi");
    std::vector<uint32_t> offsets;
    for (const auto& f : frames) {
        offsets.push_back(static_cast<uint32_t>(r.bytes.size() - movi));
        const size_t chunk = r.Open("00__");
        r.bytes.insert(r.bytes.end(), f.begin(), f.end());
        r.Close(chunk);
    }
    r.Close(movi);
    const size_t idx1 = r.Open("idx1");
    for (uint32_t at : offsets) {
        r.Tag("00__");
        r.U32(0x10);
        r.U32(at);
        r.U32(size);
    }
    r.Close(idx1);
    r.Close(riff);
    std::ofstream o(out, std::ios::binary);
    o.write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
    return o ? 0 : 1;
}

int Mux(const std::vector<std::vector<uint8_t>>& frames, bool pal, const std::string& out) {
    AVFormatContext* ctx = nullptr;
    if (avformat_alloc_output_context2(&ctx, nullptr, nullptr, out.c_str()) < 0) return 1;
    AVStream* st = avformat_new_stream(ctx, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_DVVIDEO;
    st->codecpar->width = 720;
    st->codecpar->height = pal ? 576 : 480;
    st->codecpar->format = pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    st->codecpar->bit_rate = 25000000;
    st->time_base = pal ? AVRational{1, 25} : AVRational{1001, 30000};
    st->avg_frame_rate = st->r_frame_rate = pal ? AVRational{25, 1} : AVRational{30000, 1001};
    st->codecpar->sample_aspect_ratio = pal ? AVRational{16, 15} : AVRational{8, 9};
    if (avio_open(&ctx->pb, out.c_str(), AVIO_FLAG_WRITE) < 0) return 1;
    if (avformat_write_header(ctx, nullptr) < 0) return 1;
    AVPacket* pkt = av_packet_alloc();
    int64_t n = 0;
    for (const auto& f : frames) {
        if (av_new_packet(pkt, static_cast<int>(f.size())) < 0) return 1;
        std::memcpy(pkt->data, f.data(), f.size());
        pkt->stream_index = 0;
        pkt->pts = pkt->dts = av_rescale_q(n++, pal ? AVRational{1, 25} : AVRational{1001, 30000}, st->time_base);
        pkt->duration = av_rescale_q(1, pal ? AVRational{1, 25} : AVRational{1001, 30000}, st->time_base);
        pkt->flags |= AV_PKT_FLAG_KEY;
        if (av_interleaved_write_frame(ctx, pkt) < 0) return 1;
    }
    av_packet_free(&pkt);
    if (av_write_trailer(ctx) < 0) return 1;
    avio_closep(&ctx->pb);
    avformat_free_context(ctx);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool type1 = argc == 4 && std::string(argv[1]) == "--type1";
    if (argc != 3 && !type1) {
        std::fprintf(stderr, "usage: mux_dv [--type1] IN.dv OUT.avi|mov|mkv\n");
        return 2;
    }
    bool pal = false;
    const auto frames = Frames(argv[type1 ? 2 : 1], &pal);
    if (frames.empty()) return 1;
    return type1 ? Type1(frames, pal, argv[3]) : Mux(frames, pal, argv[2]);
}
