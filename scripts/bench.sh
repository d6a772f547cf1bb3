#!/usr/bin/env bash
# Speed and memory of `tessivox decode` on a raw DV file from the page cache:
# against `cat F > /dev/null` and, when Debian's ffmpeg is installed, against
# `ffmpeg -i F -vn OUT.wav`. Prints the ratios and the largest resident size.
#   scripts/bench.sh [GB]     (default 1; the file is made from samples/pal-32k-stereo.dv)
set -euo pipefail
cd "$(dirname "$0")/.."
gb="${1:-1}"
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
seconds() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1; }
cat "$input" > /dev/null
read -r cat_s _ < <(seconds cat "$input")
printf 'input: %s (%s bytes)\n' "$input" "$(stat -c %s "$input")"
printf 'cat > /dev/null: %s s\n' "$cat_s"
for j in 1 4; do
    read -r s kb < <(seconds "$tool" decode --quiet -j "$j" "$input" "$work/out-j$j.wav")
    printf 'tessivox decode -j %s: %s s, %s MB resident, %.2f x cat\n' "$j" "$s" "$((kb / 1024))" \
        "$(awk -v a="$s" -v b="$cat_s" 'BEGIN { print a / b }')"
    tessivox_s="$s"
done
cmp "$work/out-j1.wav" "$work/out-j4.wav" && echo "-j 4 output is byte-identical to -j 1"
if command -v ffmpeg >/dev/null; then
    read -r ff_s _ < <(seconds ffmpeg -loglevel error -y -i "$input" -vn "$work/ffmpeg.wav")
    printf 'ffmpeg -i F -vn OUT.wav: %s s; tessivox is %.2f x faster\n' "$ff_s" "$(awk -v a="$ff_s" -v b="$tessivox_s" 'BEGIN { print a / b }')"
else
    echo "ffmpeg is not installed: no comparison with it"
fi
