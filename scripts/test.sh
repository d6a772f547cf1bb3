#!/usr/bin/env bash
# Installs what the tests need, then builds and runs the whole suite: the
# sanitizer build (dev) and the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/packages.sh cmake g++ make pkg-config libgtest-dev libbenchmark-dev libsndfile1-dev binutils
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
cmake --workflow --preset dev
cmake --workflow --preset release
