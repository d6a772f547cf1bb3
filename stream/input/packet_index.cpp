#include "stream/input/packet_index.h"

namespace tessivox::stream {

std::string PacketIndex::Fault(int64_t fileSize) const {
    if (entries.empty()) return "the index is empty";
    if (static_cast<int64_t>(entries.size()) < frames) {
        return "the index lists " + std::to_string(entries.size()) + " of the stream's " + std::to_string(frames) +
               " frames";
    }
    int64_t end = 0, bytes = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
        const Entry& e = entries[k];
        const std::string entry = "index entry " + std::to_string(k);
        if (e.size < 0 || e.size > MaxPacketBytes) return entry + " has a size of " + std::to_string(e.size);
        if (e.at < chunkHeader || e.at > fileSize || e.size > fileSize - e.at) return entry + " lies outside the file";
        if (e.at - chunkHeader < end) return entry + " overlaps the one before or comes before it";
        if (frames == 0 && k > 0 && e.at - chunkHeader - end > MaxGap) {
            return entry + " leaves a gap the stream's frame count cannot vouch for";
        }
        end = e.at + e.size;
        bytes += e.size;
    }
    if (bytes == 0) return "the index lists no DV bytes";
    return {};
}

size_t PacketIndex::BatchEnd(size_t first, int64_t maxBytes) const {
    const int64_t start = entries[first].at - chunkHeader;
    int64_t end = entries[first].at + entries[first].size;
    size_t k = first + 1;
    for (; k < entries.size(); ++k) {
        const Entry& e = entries[k];
        if (e.at - chunkHeader - end > MaxGap || e.at + e.size - start > maxBytes) break;
        end = e.at + e.size;
    }
    return k;
}

int64_t PacketIndex::End() const { return entries.empty() ? 0 : entries.back().at + entries.back().size; }

}  // namespace tessivox::stream
