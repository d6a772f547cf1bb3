#!/usr/bin/env bash
# Installs the build tree into a scratch prefix, then builds a host program
# against it through find_package and through pkg-config, and runs both.
set -euo pipefail
#   install_test.sh BUILD SCRATCH LIBDIR    (LIBDIR: CMAKE_INSTALL_LIBDIR, relative to the prefix)
build="$1"; scratch="$2"; libdir="$scratch/prefix/$3"; here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
cmake -S "$here" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
LD_LIBRARY_PATH="$libdir" "$scratch/consumer/consumer"
pc="$libdir/pkgconfig"
cc "$here/main.c" -o "$scratch/pc-consumer" $(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs tessivox)
LD_LIBRARY_PATH="$(PKG_CONFIG_PATH="$pc" pkg-config --variable=libdir tessivox)" "$scratch/pc-consumer"
echo "find_package and pkg-config consumers ran"
