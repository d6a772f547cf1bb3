// tessivox: inspect and convert the audio of raw DV streams.
#include <cstdio>
#include <string>

#include "commands.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: tessivox info FILE.dv\n"
                 "       tessivox decode FILE.dv OUT.wav\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "info" && argc == 3) return tool::RunInfo(argv[2]);
    if (command == "decode" && argc == 4) return tool::RunDecode(argv[2], argv[3]);
    return Usage();
}
