// An input whose bytes are digested as they are read (--input-hash): every
// Read of a byte stream goes through the digest. A container is read by its
// demuxer, so its file is digested in a pass of its own at the end.
#pragma once

#include <memory>
#include <string>

#include "stream/input/digest.h"
#include "stream/input/dv_input.h"

namespace tessivox::stream {

class HashingInput : public DvInput {
public:
    HashingInput(std::unique_ptr<DvInput> inner, const std::string& algorithm)
        : inner_(std::move(inner)), digest_(algorithm) {}

    size_t Read(uint8_t* buffer, size_t size) override;
    std::string Kind() const override { return inner_->Kind(); }
    std::string Note() const override { return inner_->Note(); }
    int64_t SizeHint() const override { return inner_->SizeHint(); }
    const std::string& Path() const override { return inner_->Path(); }
    bool HasPackets() const override { return inner_->HasPackets(); }
    bool NextPacket(Packet& p) override { return inner_->NextPacket(p); }
    std::optional<SizeChange> Changed() const override { return inner_->Changed(); }
    void Interrupt() override { inner_->Interrupt(); }

    // The digest of the whole input, once it has been read to its end. Throws
    // StreamError(Input) when a container's file cannot be read again.
    std::string Hex();
    const std::string& Algorithm() const { return digest_.Algorithm(); }

private:
    std::unique_ptr<DvInput> inner_;
    Digest digest_;
};

}  // namespace tessivox::stream
