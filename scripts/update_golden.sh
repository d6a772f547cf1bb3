#!/usr/bin/env bash
# Rewrites the golden report files (tests/golden/: the damaged sample's decode and
# info reports, a collection, a merge of the two shipped captures) from the tool of a build,
# for a change to the report formats that is meant. Review the diff, then commit.
#   scripts/update_golden.sh [BUILD_DIR]   (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
[ -d "$build" ] || cmake --preset "$(basename "$build")"
cmake --build "$build" --target tessivox_tool
tests/golden/check_golden.sh "$PWD/$build/tools/tessivox" "$PWD/samples/tape-damaged.dv" "$PWD/tests/golden" \
    "$PWD/$build/tests/golden_scratch" --update
git --no-pager diff --stat -- tests/golden
