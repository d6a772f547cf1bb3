// Text outputs (the report, the JSON and the summary on standard output): an
// ostream over an AtomicOutput whose first write error is thrown out of the
// write that met it, as the StreamError(Output) AtomicOutput threw, instead of
// being swallowed into badbit. Commit flushes, checks once more and commits.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "stream/output/atomic_output.h"

namespace tessivox::stream {

class TextOutput {
public:
    // As AtomicOutput: "-" is standard output; throws StreamError(Output).
    TextOutput(const std::string& path, const std::vector<std::string>& inputs);
    ~TextOutput();
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    std::ostream& Stream() { return stream_; }
    // Flushes, checks and seals (AtomicOutput::Seal); Commit also renames.
    void Seal();
    void Commit();
    std::string Name() const { return out_.Name(); }

private:
    class Buffer;
    AtomicOutput out_;
    std::unique_ptr<Buffer> buffer_;
    std::ostream stream_;
};

}  // namespace tessivox::stream
