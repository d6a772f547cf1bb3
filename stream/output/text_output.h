// Text outputs (the reports, the page, the JSON and the summary on standard
// output): an ostream over an AtomicOutput. The first write error is kept with
// its message; from then on nothing more is written, and Check, Seal and Commit
// throw it, whatever ostreams a writer has layered over this one and whatever
// they did with the error.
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
    // Throws StreamError(Output) once a write has failed; a long run calls it
    // as it goes, so that it stops soon after (from any thread).
    void Check() const;
    // Flushes, checks and seals (AtomicOutput::Seal); Commit also renames.
    void Seal();
    void Commit();
    std::string Name() const { return out_.Name(); }
    // As AtomicOutput: the file's digests, computed at Seal once asked for.
    void DigestAtSeal() { out_.DigestAtSeal(); }
    const std::string& Sha256() const { return out_.Sha256(); }
    const std::string& Path() const { return out_.Path(); }

private:
    class Buffer;
    AtomicOutput out_;
    std::unique_ptr<Buffer> buffer_;
    std::ostream stream_;
};

}  // namespace tessivox::stream
