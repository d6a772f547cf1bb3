#!/usr/bin/env bash
# Shows that the fuzz targets catch real faults: each patch in tests/fuzz/planted
# is applied to a scratch copy of the sources (never this tree), the fuzz preset
# is built there, and the three targets run on the corpus for a bounded time, in
# parallel. Every patch must be found by at least one target. Not part of CI.
#   scripts/planted.sh [seconds]    (default 60 s per target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
targets="frames formats audio_enc"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessivox-planted.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

results=()
missed=0
for patch in tests/fuzz/planted/*.patch; do
    name=$(basename "$patch" .patch)
    src="$scratch/$name"
    mkdir -p "$src"
    # Tracked and untracked files of this tree as they stand, without builds.
    git ls-files -co --exclude-standard -z | tar --null --ignore-failed-read -T - -cf - | tar -xf - -C "$src"
    patch -d "$src" -p1 --forward --quiet <"$patch"
    (cd "$src" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j4 >"$scratch/$name-build.log" 2>&1) || {
        echo "$name: build failed (see $scratch/$name-build.log)"; tail -20 "$scratch/$name-build.log"; exit 1; }

    pids=()
    for t in $targets; do
        mkdir -p "$scratch/$name-$t"
        ( start=$(date +%s)
          if "$src/build/fuzz/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=4096 -timeout=30 \
              -rss_limit_mb=4096 -artifact_prefix="$scratch/$name-$t-" "$scratch/$name-$t" "tests/fuzz/corpus/$t" \
              >"$scratch/$name-$t.log" 2>&1; then
              echo "nothing" >"$scratch/$name-$t.result"
          else
              echo "found in $(( $(date +%s) - start )) s" >"$scratch/$name-$t.result"
          fi ) 2>/dev/null &
        pids+=($!)
    done
    wait "${pids[@]}"

    row=$(printf '%-4s' "$name")
    found=0
    for t in $targets; do
        r=$(cat "$scratch/$name-$t.result")
        row+=$(printf ' | %-14s' "$r")
        [ "$r" = nothing ] || found=1
    done
    [ $found = 1 ] || missed=$((missed + 1))
    results+=("$row | $(sed -n 1p "$patch" | sed -E 's/^Planted fault \(.\): //')")
    for t in $targets; do
        first=$(grep -m1 -E "invariant failed|SUMMARY|ERROR: libFuzzer" "$scratch/$name-$t.log" || true)
        [ -n "$first" ] && results+=("       $t: $first")
    done
done

echo
printf '%-4s | %-14s | %-14s | %-14s | %s\n' patch frames formats audio_enc fault
for row in "${results[@]}"; do echo "$row"; done
echo
if [ $missed = 0 ]; then
    echo "every planted fault found"
else
    echo "$missed planted fault(s) not found"
    exit 1
fi
