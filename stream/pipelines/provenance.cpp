#include "stream/pipelines/provenance.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>

namespace tessivox::stream {

namespace fs = std::filesystem;

std::string UtcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

int64_t InputSize(const std::string& input, int64_t sizeHint) {
    struct stat st{};
    return input != "-" && stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : sizeHint;
}

Provenance ProvenanceOf(const std::string& command, const std::string& version, const std::string& input,
                        int64_t sizeHint) {
    Provenance p;
    p.toolVersion = version;
    p.command = command;
    p.created = UtcNow();
    p.inputSize = InputSize(input, sizeHint);
    return p;
}

void WriteManifest(TextOutput& out, const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path dir = fs::absolute(out.Path()).parent_path();
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& [path, sha256] = files[i];
        if (sha256.empty() || (i > 0 && files[i - 1].first == path)) continue;
        out.Stream() << sha256 << "  " << fs::absolute(path).lexically_relative(dir).generic_string() << "\n";
    }
}

}  // namespace tessivox::stream
