#!/usr/bin/env bash
# Speed and memory of `tessivox merge` on two captures of one damaged tape from
# the page cache: against `cat A B > /dev/null`, -j 1 against -j 4, and the
# largest resident size at 200 MB and at GB (it must not grow with the length).
# Every output's loudness is measured on threads beside the merge, a pipe's as
# a file's; the merge into a pipe shows what a seekable file adds, and the
# decode of one capture to WAV (the same length of audio measured) what one
# capture's reading and the measuring cost without the second capture and the
# merge. Run it under `taskset -c LIST` to pin it to a few CPUs.
#   scripts/bench_merge.sh [GB]     (default 1: two captures of GB each)
set -euo pipefail
cd "$(dirname "$0")/.."
gb="${1:-1}"
scripts/packages.sh cmake g++ make pkg-config libsndfile1-dev libcli11-dev nlohmann-json3-dev libavformat-dev libsoxr-dev libgtest-dev time
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
cmake --preset release >/dev/null
cmake --build --preset release --target tessivox_tool tessivox_make_merge_captures >/dev/null
tool=build/release/tools/tessivox
make=build/release/tests/stream/tessivox_make_merge_captures
work=build/release/bench_data
mkdir -p "$work"
capture() {  # MB -> the two captures' stem
    local stem="$work/merge-${1}m"
    local frames=$(($1 * 1000000 / 144000))
    if [ ! -f "$stem-b.dv" ]; then
        "$make" "$stem-a.dv.part" "$stem-b.dv.part" "$frames"
        mv "$stem-a.dv.part" "$stem-a.dv"
        mv "$stem-b.dv.part" "$stem-b.dv"
    fi
    echo "$stem"
}
stem=$(capture "$((gb * 1000))")
runs=5
best_ms() {
    local best=
    for _ in $(seq "$runs"); do
        rm -f "$work"/merged-*.wav
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null || [ $? -eq 1 ]
        end=$(date +%s%N)
        local ms=$(((end - start) / 1000000))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
cat "$stem-a.dv" "$stem-b.dv" > /dev/null
cat_ms=$(best_ms cat "$stem-a.dv" "$stem-b.dv")
printf 'inputs: %s-a.dv, %s-b.dv (%s bytes each), fastest of %s runs\n' "$stem" "$stem" "$(stat -c %s "$stem-a.dv")" "$runs"
printf 'cat A B > /dev/null: %s ms\n' "$cat_ms"
declare -A ms
for j in 1 4; do
    ms[$j]=$(best_ms "$tool" merge -q -j "$j" "$stem-a.dv" "$stem-b.dv" "$work/merged-j$j.wav")
    printf 'tessivox merge -j %s: %s ms, %s x cat (goal <= 2)\n' "$j" "${ms[$j]}" "$(ratio "${ms[$j]}" "$cat_ms")"
done
printf -- '-j 4 / -j 1: %s (goal <= 1)\n' "$(ratio "${ms[4]}" "${ms[1]}")"
pipe_to_null() { "$@" | cat > /dev/null; }
for j in 1 4; do
    pipe_ms=$(best_ms pipe_to_null "$tool" merge -q -j "$j" "$stem-a.dv" "$stem-b.dv" -)
    printf 'tessivox merge -j %s into a pipe (its loudness measured too): %s ms, %s x cat\n' "$j" "$pipe_ms" "$(ratio "$pipe_ms" "$cat_ms")"
done
decode_ms=$(best_ms "$tool" decode -q -j 4 "$stem-a.dv" "$work/merged-decode.wav")
printf 'tessivox decode -j 4 of A to WAV (its loudness measured, as long as the merged audio): %s ms, %s x cat\n' "$decode_ms" "$(ratio "$decode_ms" "$cat_ms")"
"$tool" merge -q -j 1 "$stem-a.dv" "$stem-b.dv" "$work/merged-j1.wav" || true
"$tool" merge -q -j 4 "$stem-a.dv" "$stem-b.dv" "$work/merged-j4.wav" || true
# The audio, not the header: the bext's originator reference differs from run to run.
python3 - "$work/merged-j1.wav" "$work/merged-j4.wav" <<'PY'
import sys, wave
a, b = (wave.open(p).readframes(1 << 40) for p in sys.argv[1:])
print("-j 4 audio is identical to -j 1" if a == b else "-j 4 audio DIFFERS from -j 1")
PY
small=$(capture 200)
for s in "$small" "$stem"; do
    for j in 1 4; do
        kb=$({ /usr/bin/time -f "%M" "$tool" merge -q -j "$j" "$s-a.dv" "$s-b.dv" "$work/merged-rss.wav" 2>&1 >/dev/null || true; } | tail -1)
        printf 'largest resident size, %s, -j %s: %s MB (goal <= 128)\n' "$(basename "$s")" "$j" "$((kb / 1024))"
    done
done
