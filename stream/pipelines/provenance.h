// What a run's reports say of where they came from (the tool, the time of the
// run, the input's size) and the manifest of the files it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stream/output/text_output.h"
#include "stream/report/report.h"

namespace tessivox::stream {

// The time now, UTC, ISO 8601 to the second.
std::string UtcNow();

// A regular file's size, else `sizeHint` (-1 for a pipe).
int64_t InputSize(const std::string& input, int64_t sizeHint);

// The tool, the time of the run and the size of `input`.
Provenance ProvenanceOf(const std::string& command, const std::string& version, const std::string& input,
                        int64_t sizeHint);

// The sha256sum list of `files` (path, SHA-256 of the sealed file), named
// relative to the manifest's folder; files without a digest (written in place)
// and a repeat of the file before (one file of several segments) are left out.
void WriteManifest(TextOutput& out, const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace tessivox::stream
