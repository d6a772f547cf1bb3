#!/usr/bin/env bash
# The Python module against the tool: tessivox.open of a raw DV file from the
# page cache (timed inside the interpreter) against `tessivox decode` of it to a
# WAV, fastest of five runs each.
#   scripts/bench_python.sh [BUILD_DIR] [MEGABYTES]   (defaults build/release, 1024)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
megabytes="${2:-1024}"
tool="$build/tools/tessivox"
[ -x "$tool" ] && [ -d "$build/python/tessivox" ] || { echo "build $build first (cmake --workflow --preset release)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=$((megabytes * 1024 * 1024 / 144000))
python3=/usr/bin/python3
"$python3" - "$work/tape.dv" "$frames" <<'PY'
import sys
sample = open("samples/pal-32k-stereo.dv", "rb").read()
frame, frames = sample[:144000], int(sys.argv[2])
with open(sys.argv[1], "wb") as f:
    for _ in range(frames):
        f.write(frame)
PY
cat "$work/tape.dv" > /dev/null
best() {  # fastest of five runs of "$@", in milliseconds
    local best=""
    for _ in 1 2 3 4 5; do
        local start end
        start=$(date +%s%N)
        "$@" > /dev/null 2>&1
        end=$(date +%s%N)
        local ms=$(((end - start) / 1000000))
        [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
    done
    echo "$best"
}
cli=$(best "$tool" decode -q "$work/tape.dv" "$work/out.wav")
# The decode inside the interpreter, without its start and numpy's import.
py=$(PYTHONPATH="$build/python" "$python3" - "$work/tape.dv" <<'PY'
import sys, time, tessivox
best = None
for _ in range(5):
    start = time.perf_counter()
    tessivox.open(sys.argv[1])
    ms = int((time.perf_counter() - start) * 1000)
    best = ms if best is None else min(best, ms)
print(best)
PY
)
ratio=$(awk -v a="$py" -v b="$cli" 'BEGIN { printf "%.2f", a / b }')
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.2 ? "met" : "not met") }')
echo "python: tessivox.open ${megabytes} MB ${py} ms, tessivox decode ${cli} ms: ratio ${ratio} (goal <= 1.2: ${verdict})"
