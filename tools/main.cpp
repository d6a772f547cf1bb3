// tessivox: inspect and convert the audio of raw DV streams.
#include <cstdio>
#include <string>

#include "cmd_encode.h"
#include "commands.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: tessivox info FILE.dv\n"
                 "       tessivox decode FILE.dv OUT.wav\n"
                 "       tessivox encode [--quantization 16|12] IN.wav FILE.dv OUT.dv\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "info" && argc == 3) return tool::RunInfo(argv[2]);
    if (command == "decode" && argc == 4) return tool::RunDecode(argv[2], argv[3]);
    if (command == "encode") {
        int quantization = 16;
        int first = 2;
        if (argc == 7 && std::string(argv[2]) == "--quantization") {
            const std::string q = argv[3];
            if (q != "16" && q != "12") {
                std::fprintf(stderr, "tessivox: --quantization takes 16 or 12, not %s\n", q.c_str());
                return 2;
            }
            quantization = std::stoi(q);
            first = 4;
        }
        if (argc == first + 3) return tool::RunEncode({argv[first], argv[first + 1], argv[first + 2], quantization});
    }
    return Usage();
}
