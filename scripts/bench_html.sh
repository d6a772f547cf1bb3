#!/usr/bin/env bash
# The visual report of a one-hour tape: `tessivox info --html` of 90000 PAL
# frames (a sample's frames repeated, on standard input), the page's size, and
# the time headless Chromium takes to open and draw it (fastest of three).
#   scripts/bench_html.sh [BUILD_DIR] [FRAMES]   (defaults build/release, 90000)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
frames="${2:-90000}"
tool="$build/tools/tessivox"
[ -x "$tool" ] || { echo "build $build first (cmake --workflow --preset release)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$frames" <<'PY' | "$tool" info -q - --html "$work/hour.html" > /dev/null
import sys
sample = open("samples/pal-32k-stereo.dv", "rb").read()
frames = [sample[i:i + 144000] for i in range(0, len(sample) - 143999, 144000)]
out = sys.stdout.buffer
for n in range(int(sys.argv[1])):
    out.write(frames[n % len(frames)])
PY
bytes=$(stat -c %s "$work/hour.html")
ms=$(PYTHONPATH=tests/report /usr/bin/python3 - "$work/hour.html" <<'PY'
import pathlib, sys
from selenium.webdriver.support.ui import WebDriverWait
from page_browser import chromium, close
url = pathlib.Path(sys.argv[1]).resolve().as_uri()
best = None
d = chromium()
try:
    for _ in range(3):
        d.get("about:blank")
        d.get(url)
        WebDriverWait(d, 120).until(lambda d: d.execute_script("return document.body.dataset.drawn === 'true'"))
        ms = int(d.execute_script("return Number(document.body.dataset.drawnMs)"))
        best = ms if best is None else min(best, ms)
finally:
    close(d)
print(best)
PY
)
mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }')
size_ok=$(awk -v b="$bytes" 'BEGIN { print (b < 10e6 ? "met" : "not met") }')
time_ok=$(awk -v t="$ms" 'BEGIN { print (t <= 2000 ? "met" : "not met") }')
echo "html: ${frames} frames: page ${mb} MB (goal < 10 MB: ${size_ok}), opened and drawn in ${ms} ms (goal <= 2000 ms: ${time_ok})"
