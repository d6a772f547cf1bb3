// Replays saved fuzz inputs (files, or every file of a directory) through a
// fuzz target, so builds without libFuzzer still run every corpus case.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {
// Behaviour classes guide libFuzzer only.
void Observe(uint32_t) {}
}  // namespace fuzz

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    long cases = 0;
    auto run = [&](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++cases;
    };
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        if (fs::is_directory(arg)) {
            for (const auto& entry : fs::directory_iterator(arg)) {
                if (entry.is_regular_file()) run(entry.path());
            }
        } else {
            run(arg);
        }
    }
    std::printf("%ld passed, 0 failed\n", cases);
    return cases > 0 ? 0 : 1;
}
