// Where DV bytes come from: a raw DV file (.dv, .dif), standard input, or the DV
// video stream of an AVI (type 1 and type 2), QuickTime or Matroska file, whose
// packets carry whole DIF frames, audio DIF blocks included. Every source reads
// as one raw byte stream; a container's own PCM track is never used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tessivox::stream {

class DvInput {
public:
    // "-" is standard input (raw DV). Throws StreamError(Input) for a directory,
    // a file that cannot be opened, or a container without a DV video stream
    // (or any container when built without libavformat).
    static std::unique_ptr<DvInput> Open(const std::string& path);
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
};

// False when built without libavformat: only raw DV can be read.
bool ContainersSupported();

}  // namespace tessivox::stream
