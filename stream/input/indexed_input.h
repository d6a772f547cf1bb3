// A container file's DV packets read straight from the file at the places its
// demuxer's index gives, several packets to one read() into a reused buffer,
// each packet decoded where that read put it, as a raw file's frames are. The
// demuxer's own reading of the file takes over, from the packet reached, at
// the first place where the bytes contradict the index (an AVI chunk of
// another size, a DIF frame between the packets of a stream that gives no
// frame count); an index that does not hold up at the open is not used at all.
// The demuxer is opened again only to take over: held open, it would keep the
// packets it read while probing the streams.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "stream/input/buffer_pool.h"
#include "stream/input/dv_input.h"
#include "stream/input/packet_bytes.h"
#include "stream/input/packet_index.h"

namespace tessivox::stream {

class IndexedInput : public DvInput {
public:
    // Opens the demuxer's reading of the file again, from its start.
    using Reopen = std::function<std::unique_ptr<DvInput>()>;
    // The index of the file open as `fd` (taken over, closed here either way),
    // or `packets` itself, the demuxer's reading of it, when the index does not
    // hold up; `why`, when given, says why not.
    static std::unique_ptr<DvInput> Over(std::unique_ptr<DvInput> packets, Reopen reopen, int fd, PacketIndex index,
                                         std::string* why = nullptr);
    ~IndexedInput() override;

    bool HasPackets() const override { return true; }
    bool NextPacket(Packet& p) override;
    size_t Read(uint8_t* buffer, size_t size) override;
    std::string Kind() const override { return kind_; }
    int64_t SizeHint() const override { return size_; }
    const std::string& Path() const override { return path_; }
    std::optional<SizeChange> Changed() const override;

    // Packets handed out before the demuxer took over; -1 while the index is read by.
    int64_t TakenOverAt() const { return takenOver_ ? handed_ : -1; }

    // Bytes read in one go: about seven frames.
    static constexpr int64_t ReadBytes = int64_t{1} << 20;
    // The trailer after the last packet searched for frames the index leaves out.
    static constexpr int64_t MaxTrailer = int64_t{16} << 20;

private:
    IndexedInput(const DvInput& packets, Reopen reopen, int fd, PacketIndex index, int64_t size);
    bool ReadBatch();
    size_t FirstContradicted(const uint8_t* bytes, int64_t from, int64_t got) const;
    void TakeOver();

    std::string kind_, path_;
    Reopen reopen_;
    std::unique_ptr<DvInput> packets_;  // the demuxer, once it has taken over
    int fd_;
    PacketIndex index_;
    int64_t size_;
    BufferPool pool_;
    std::shared_ptr<uint8_t> batch_;
    const uint8_t* base_ = nullptr;  // file offset batchFrom_ in batch_
    int64_t batchFrom_ = 0;
    int64_t batchGot_ = 0;  // bytes of the batch read (fewer: the file was cut)
    size_t next_ = 0, batchEnd_ = 0;
    size_t badAt_ = SIZE_MAX;  // the first entry the batch's bytes contradict
    int64_t handed_ = 0;
    bool takenOver_ = false;
    bool ended_ = false;
    std::optional<SizeChange> changed_;
    PacketBytes bytes_;  // what Read hands out
};

}  // namespace tessivox::stream
