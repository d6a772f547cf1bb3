#!/usr/bin/env bash
# Builds the release library and tool, then inspects and decodes the shipped samples.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh cmake g++ make pkg-config libgtest-dev libbenchmark-dev libsndfile1-dev \
    libcli11-dev nlohmann-json3-dev libavformat-dev libsoxr-dev
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --preset release >/dev/null
cmake --build --preset release
mkdir -p out
for dv in samples/*.dv; do
    build/release/tools/tessivox info "$dv"
    build/release/tools/tessivox decode "$dv" "out/$(basename "$dv" .dv).wav"
done
