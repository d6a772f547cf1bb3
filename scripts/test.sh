#!/usr/bin/env bash
# Installs what the tests need, then builds and runs the whole suite: the
# sanitizer build (dev: ASan + UBSan), the release build, the concurrency tests
# under ThreadSanitizer, the fuzz targets for a bounded time, and the 32-bit
# Windows DLL with its suite under Wine, and the 64-bit Arm build with its suite
# under qemu-user.
#   scripts/test.sh [--quick]   (--quick fuzzes 10 s per target instead of 60 s)
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds="${FUZZ_SECONDS:-60}"
[ "${1:-}" = "--quick" ] && fuzz_seconds=10
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

scripts/packages.sh cmake g++ make pkg-config binutils libgtest-dev googletest libbenchmark-dev libsndfile1-dev \
    libcli11-dev nlohmann-json3-dev libavformat-dev libsoxr-dev libebur128-dev libflac-dev libssl-dev ffmpeg \
    clang libclang-rt-14-dev \
    python3 python3-dev pybind11-dev python3-numpy python3-pytest python3-hypothesis python3-matplotlib \
    chromium chromium-driver python3-selenium python3-jsonschema
# Wine's 32-bit half needs the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi
# Readers every WAV the tool writes must open, and the FLAC size reference.
scripts/packages.sh sox mediainfo ffmpeg
scripts/packages.sh g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386
scripts/packages.sh g++-aarch64-linux-gnu qemu-user

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

cmake --workflow --preset dev
cmake --workflow --preset release
cmake --workflow --preset tsan
scripts/fuzz.sh "$fuzz_seconds"
cmake --workflow --preset win32
cmake --workflow --preset aarch64
