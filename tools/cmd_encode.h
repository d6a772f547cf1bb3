// tessivox encode: a sound file into the audio DIF blocks of an existing DV stream.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace tool {

struct EncodeOptions {
    std::string sound, dv, out;
    int quantization = 16;         // 16 or 12
    int pair = 0;                  // 12-bit: 1 or 2 writes that pair only; 0 all the sound's channels
    bool keepSecondBlock = false;  // leave the second channel block as it was when it gets no audio
};

// Exit status: 0 written, 2 a usage error, 3 an input that cannot be read or
// is not DV, or an output that cannot be written.
int RunEncode(const EncodeOptions& options);

// Registers the `encode` subcommand; its exit status goes to `exitCode`.
void AddEncodeCommand(CLI::App& app, int& exitCode);

}  // namespace tool
