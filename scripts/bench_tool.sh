#!/usr/bin/env bash
# Speed and memory of `tessivox decode` on a raw DV file from the page cache:
# against `cat F > /dev/null` and, when Debian's ffmpeg is installed, against
# `ffmpeg -i F -vn OUT.wav`. Prints the ratios and the largest resident size.
# Then FLAC output on every input kind (raw 625/50 and 525/60 16-bit stereo,
# raw 12-bit four-channel, AVI, QuickTime, Matroska) against
# `ffmpeg -i F -vn OUT.flac`, and each FLAC's size against ffmpeg's FLAC of the
# tool's own WAV at its default level.
#   scripts/bench_tool.sh [GB]     (default 1; the file is made from samples/pal-32k-stereo.dv)
set -euo pipefail
cd "$(dirname "$0")/.."
gb="${1:-1}"
scripts/packages.sh cmake g++ make pkg-config libsndfile1-dev libcli11-dev nlohmann-json3-dev libavformat-dev libsoxr-dev \
    libebur128-dev libflac-dev libssl-dev
scripts/packages.sh ffmpeg || echo "ffmpeg not installed: measuring without it" >&2
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
cmake --preset release >/dev/null
cmake --build --preset release --target tessivox_tool >/dev/null
tool=build/release/tools/tessivox
work=build/release/bench_data
mkdir -p "$work"
input="$work/tape-${gb}g.dv"
frames=$((gb * 1000000000 / 144000 / 10))
if [ ! -f "$input" ]; then
    for _ in $(seq "$frames"); do cat samples/pal-32k-stereo.dv; done > "$input.part"
    mv "$input.part" "$input"
fi
# Every command runs `runs` times and its fastest run counts, in milliseconds;
# outputs are removed first, so no run pays for replacing an earlier one.
runs=5
best_ms() {
    local best=
    for _ in $(seq "$runs"); do
        rm -f "$work"/out-*.wav "$work"/out-*.flac "$work/ffmpeg.wav" "$work/ffmpeg.flac"
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        local ms=$(((end - start) / 1000000))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
cat "$input" > /dev/null
cat_ms=$(best_ms cat "$input")
printf 'input: %s (%s bytes), fastest of %s runs each\n' "$input" "$(stat -c %s "$input")" "$runs"
printf 'cat F > /dev/null: %s ms\n' "$cat_ms"
ff_ms=
if command -v ffmpeg >/dev/null; then
    ff_ms=$(best_ms ffmpeg -loglevel error -y -i "$input" -vn "$work/ffmpeg.wav")
    printf 'ffmpeg -i F -vn OUT.wav: %s ms\n' "$ff_ms"
else
    echo "ffmpeg is not installed: no comparison with it"
fi
for j in 1 4; do
    ms=$(best_ms "$tool" decode --quiet -j "$j" "$input" "$work/out-j$j.wav")
    printf 'tessivox decode -j %s: %s ms, %s x cat (target <= 1.5)' "$j" "$ms" "$(ratio "$ms" "$cat_ms")"
    [ -n "$ff_ms" ] && printf ', %s x faster than ffmpeg (target >= 3)' "$(ratio "$ff_ms" "$ms")"
    echo
done
"$tool" decode --quiet -j 1 "$input" "$work/out-j1.wav"
"$tool" decode --quiet -j 4 "$input" "$work/out-j4.wav"
# Byte-identical apart from the OriginatorReference, which is unique to each file.
cmp -i 400 "$work/out-j1.wav" "$work/out-j4.wav" && echo "-j 4 output is byte-identical to -j 1 past the bext fields"
kb=$(/usr/bin/time -f "%M" "$tool" decode --quiet -j 1 "$input" "$work/out-j1.wav" 2>&1 >/dev/null | tail -1)
printf 'largest resident size of decode -j 1: %s MB\n' "$((kb / 1024))"

[ -n "$ff_ms" ] || exit 0
kinds=(pal "$input")
ntsc="$work/ntsc-${gb}g.dv"
if [ ! -f "$ntsc" ]; then
    for _ in $(seq $((gb * 1000000000 / 120000 / 11))); do cat samples/ntsc-48k-stereo.dv; done > "$ntsc.part"
    mv "$ntsc.part" "$ntsc"
fi
kinds+=(ntsc "$ntsc")
quad="$work/quad-${gb}g.dv"
if [ ! -f "$quad" ]; then
    seconds=$((frames * 10 / 25))
    ffmpeg -loglevel error -y -f lavfi -i "anoisesrc=r=32000:a=0.1:d=$seconds" -f lavfi -i "sine=f=440:r=32000:d=$seconds" \
        -filter_complex "[0:a][1:a][0:a][1:a]amerge=inputs=4" -c:a pcm_s16le "$work/quad.wav"
    "$tool" encode --quantization 12 "$work/quad.wav" "$input" "$quad.part" 2>/dev/null
    mv "$quad.part" "$quad"
fi
kinds+=(quad12 "$quad")
# Containers as capture software writes them: the DV video stream beside the
# audio as PCM, which ffmpeg reads while tessivox reads the DV frames.
for ext in avi mov mkv; do
    [ -f "$work/tape-${gb}g.$ext" ] || ffmpeg -loglevel error -i "$input" -c copy "$work/tape-${gb}g.$ext"
    kinds+=("$ext" "$work/tape-${gb}g.$ext")
done
echo "FLAC output (goal: >= 1.5 x faster than ffmpeg; size <= ffmpeg's FLAC of the same audio)"
for ((k = 0; k < ${#kinds[@]}; k += 2)); do
    name=${kinds[k]} file=${kinds[k + 1]}
    cat "$file" > /dev/null
    ff=$(best_ms ffmpeg -loglevel error -y -i "$file" -vn "$work/ffmpeg.flac")
    for j in 1 4; do
        ms=$(best_ms "$tool" decode --quiet -j "$j" "$file" "$work/out-flac.flac")
        printf '  %-7s -j %s: tessivox %s ms, ffmpeg %s ms, %s x faster\n' "$name" "$j" "$ms" "$ff" "$(ratio "$ff" "$ms")"
    done
    "$tool" decode --quiet "$file" "$work/out-flac.flac"
    "$tool" decode --quiet "$file" "$work/out-flac.wav"
    ffmpeg -loglevel error -y -i "$work/out-flac.wav" "$work/ffmpeg.flac"
    ours=$(stat -c %s "$work/out-flac.flac") theirs=$(stat -c %s "$work/ffmpeg.flac")
    printf '  %-7s FLAC %s bytes, ffmpeg %s bytes: %s of its size\n' "$name" "$ours" "$theirs" "$(ratio "$ours" "$theirs")"
done
