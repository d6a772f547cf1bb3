#!/usr/bin/env bash
# Builds the release library and tool, then inspects and decodes the shipped samples.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh cmake g++ make pkg-config libgtest-dev libbenchmark-dev libsndfile1-dev \
    libcli11-dev nlohmann-json3-dev libavformat-dev libsoxr-dev libebur128-dev libflac-dev libssl-dev
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --preset release >/dev/null
cmake --build --preset release
mkdir -p out
for dv in samples/ntsc-48k-stereo.dv samples/pal-32k-stereo.dv; do
    build/release/tools/tessivox info "$dv"
    build/release/tools/tessivox decode "$dv" "out/$(basename "$dv" .dv).wav"
done
# The README's "Archiving a tape": a rate change and dropouts; exit 1 says some frames were not clean.
status=0
build/release/tools/tessivox decode samples/tape-damaged.dv out/tape.wav --report out/tape.json || status=$?
[ "$status" -eq 1 ]
