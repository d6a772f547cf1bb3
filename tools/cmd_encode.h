// tessivox encode: a sound file into the audio DIF blocks of an existing DV stream.
#pragma once

namespace CLI {
class App;
}

namespace tool {

// Registers the `encode` subcommand; its exit status goes to `exitCode`:
// 0 written, 2 a usage error, 3 an input that cannot be read or is not DV, or
// an output that cannot be written.
void AddEncodeCommand(CLI::App& app, int& exitCode);

}  // namespace tool
