#!/usr/bin/env bash
# Shows that the suite and the fuzz targets catch real faults: each patch in
# tests/fuzz/planted is applied in turn to one scratch copy of the sources
# (never this tree), the dev preset (the suite) and the fuzz preset are rebuilt
# there (warnings not errors: a fault may leave a variable unused), the suite
# runs, and then the four targets run on the corpus for a bounded time, in
# parallel. Every patch must be caught by the suite or by at least one target;
# the table says which tests and invariants caught it. Not part of CI.
#   scripts/planted.sh [seconds] [patch...]    (default 60 s per target, every patch;
#                                               PLANTED_KEEP=1 keeps the scratch copy and its logs)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds="${1:-60}"
[ $# -gt 0 ] && shift
patches=("$@")
[ ${#patches[@]} -gt 0 ] || patches=(tests/fuzz/planted/*.patch)
targets="frames formats audio_enc stream"
declare -A max_len=([stream]=4096)
jobs="${PLANTED_JOBS:-8}"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessivox-planted.XXXXXX")
[ -n "${PLANTED_KEEP:-}" ] && echo "scratch: $scratch" || trap 'rm -rf "$scratch"' EXIT
src="$scratch/src"
mkdir -p "$src"
# Tracked and untracked files of this tree as they stand, without builds.
git ls-files -co --exclude-standard -z | tar --null --ignore-failed-read -T - -cf - | tar -xf - -C "$src"

build() {
    (cd "$src" && cmake --preset dev -DTESSIVOX_WERROR=OFF >/dev/null && cmake --build build/dev -j"$jobs" &&
        cmake --preset fuzz -DTESSIVOX_WERROR=OFF >/dev/null && cmake --build build/fuzz -j"$jobs") >"$scratch/$1-build.log" 2>&1 || {
        echo "$1: build failed (see $scratch/$1-build.log)"; tail -20 "$scratch/$1-build.log"; trap - EXIT; exit 1; }
}

results=()
missed=0
for patch in "${patches[@]}"; do
    name=$(basename "$patch" .patch)
    patch -d "$src" -p1 --forward --quiet <"$root/$patch"
    build "$name"

    # The suite: the failing tests, by name.
    (cd "$src" && ctest --test-dir build/dev -j"$jobs" --timeout 900 >"$scratch/$name-suite.log" 2>&1) || true
    failed=$(sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+).*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)\).*/\1/p' \
        "$scratch/$name-suite.log")
    grep -q "tests passed" "$scratch/$name-suite.log" || failed="${failed:-the suite did not run}"
    suite=nothing
    [ -n "$failed" ] && suite="$(echo "$failed" | wc -l) failed"

    pids=()
    for t in $targets; do
        mkdir -p "$scratch/$name-$t"
        ( start=$(date +%s)
          if "$src/build/fuzz/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len="${max_len[$t]:-4096}" \
              -timeout=30 -rss_limit_mb=4096 -artifact_prefix="$scratch/$name-$t-" "$scratch/$name-$t" \
              "tests/fuzz/corpus/$t" >"$scratch/$name-$t.log" 2>&1; then
              echo "nothing" >"$scratch/$name-$t.result"
          else
              echo "found in $(( $(date +%s) - start )) s" >"$scratch/$name-$t.result"
          fi ) 2>/dev/null &
        pids+=($!)
    done
    wait "${pids[@]}"

    row=$(printf '%-4s | %-14s' "$name" "$suite")
    found=0
    [ "$suite" = nothing ] || found=1
    for t in $targets; do
        r=$(cat "$scratch/$name-$t.result")
        row+=$(printf ' | %-14s' "$r")
        [ "$r" = nothing ] || found=1
    done
    [ $found = 1 ] || missed=$((missed + 1))
    results+=("$row | $(sed -n 1p "$root/$patch" | sed -E 's/^Planted fault \(.\): //')")
    while IFS= read -r test; do
        [ -n "$test" ] && results+=("       suite: $test")
    done <<<"$failed"
    for t in $targets; do
        first=$(grep -m1 -E "invariant failed|SUMMARY|ERROR: libFuzzer" "$scratch/$name-$t.log" || true)
        [ -n "$first" ] && results+=("       $t: $first")
    done
    patch -d "$src" -p1 -R --quiet <"$root/$patch"
done

echo
printf '%-4s | %-14s | %-14s | %-14s | %-14s | %-14s | %s\n' patch suite frames formats audio_enc stream fault
for row in "${results[@]}"; do echo "$row"; done
echo
if [ $missed = 0 ]; then
    echo "every planted fault caught"
else
    echo "$missed planted fault(s) not caught"
    exit 1
fi
