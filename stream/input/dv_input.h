// Where DV bytes come from: a raw DV file (.dv, .dif), standard input, or the DV
// video stream of an AVI (type 1 and type 2), QuickTime or Matroska file, whose
// packets carry whole DIF frames, audio DIF blocks included. Every source reads
// as one raw byte stream; a container's own PCM track is never used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tessivox::stream {

class DvInput {
public:
    // "-" is standard input, raw DV or a container. Throws StreamError(Input) for a directory,
    // a file that cannot be opened, or a container without a DV video stream
    // (or any container when built without libavformat). A seekable AVI or
    // QuickTime file is read by its index (stream/input/indexed_input.h) unless
    // `demux` says otherwise or the index does not hold up.
    enum class Demux { ByIndex, ByPackets };
    static std::unique_ptr<DvInput> Open(const std::string& path, Demux demux = Demux::ByIndex);
    // Raw DV bytes held by the caller for the input's life; `name` only names them.
    static std::unique_ptr<DvInput> FromMemory(const uint8_t* data, size_t size, const std::string& name);
    virtual ~DvInput();

    // Up to `size` bytes; 0 only at the end. Throws StreamError(Input) on a read error.
    virtual size_t Read(uint8_t* buffer, size_t size) = 0;
    // "raw DV", "AVI", "QuickTime", "Matroska" or "stdin"; a container that
    // cannot be opened is scanned for DIF frames as "<container>, scanned as raw DV".
    virtual std::string Kind() const = 0;
    // Why a container is read as raw DV (libavformat could not open it), else "".
    virtual std::string Note() const { return {}; }
    // Total bytes when known, else -1.
    virtual int64_t SizeHint() const = 0;
    virtual const std::string& Path() const = 0;

    // A container's DV packets, each read where the demuxer put it: HasPackets
    // says whether NextPacket is how this input is read (and not Read).
    struct Packet {
        const uint8_t* data = nullptr;
        size_t size = 0;
        std::shared_ptr<const void> hold;  // keeps `data` valid
    };
    virtual bool HasPackets() const { return false; }
    // False at the end. Throws StreamError(Input) on a read error.
    virtual bool NextPacket(Packet&) { return false; }

    // A regular file whose size was not the same from the open to the end of the
    // run: `read` bytes were read of `atOpen`, and it held `atEnd` at the end.
    struct SizeChange {
        int64_t atOpen = 0, read = 0, atEnd = 0;
    };
    // Known once the input has been read to its end.
    virtual std::optional<SizeChange> Changed() const { return std::nullopt; }

    // Makes a Read waiting on a pipe, now or later, throw StreamError(Input) at
    // once; callable from another thread, so a run that fails elsewhere need not
    // wait for the pipe's next bytes.
    virtual void Interrupt() {}
};

// False when built without libavformat: only raw DV can be read.
bool ContainersSupported();

}  // namespace tessivox::stream
