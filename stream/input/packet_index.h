// Where a container's demuxer says the DV packets lie in the file, and whether
// that can be believed: the entries come from the file, so every one is
// checked before a byte is read by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessivox::stream {

struct PacketIndex {
    struct Entry {
        int64_t at = 0;    // the packet's first DV byte in the file
        int64_t size = 0;  // 0: an empty packet (a dropped frame), skipped as the demuxer skips it
    };
    std::vector<Entry> entries;  // in stream order
    int64_t frames = 0;          // the stream's frame count by its header; 0 when it gives none
    // Bytes before each packet that name its size: an AVI chunk's tag and
    // size (8), nothing in QuickTime (0).
    int chunkHeader = 0;

    // A packet larger than this is no DV frame an index can be trusted with.
    static constexpr int64_t MaxPacketBytes = int64_t{1} << 20;
    // Bytes between two packets read in one go; when the stream does not give
    // its frame count, the most allowed between packets at all, each such gap
    // searched for a frame the index would leave out.
    static constexpr int64_t MaxGap = int64_t{256} << 10;

    // Why the index cannot be read by in a file of `fileSize` bytes: entries
    // fewer than the stream's frames, out of order or overlapping, past the
    // end, of no sane size; "" when it can.
    std::string Fault(int64_t fileSize) const;
    // Where the entries read in one go from `first` end: at most `maxBytes`
    // from the first entry's chunk header to the last byte, no gap above MaxGap.
    size_t BatchEnd(size_t first, int64_t maxBytes) const;
    // The first byte after the last packet.
    int64_t End() const;
};

}  // namespace tessivox::stream
