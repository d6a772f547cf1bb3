#!/usr/bin/env bash
# Speed and memory of `tessivox decode`, each goal printed beside its measured
# ratio: raw DV from the page cache against `cat F > /dev/null`, to WAV (whose
# bext loudness is measured) and to AIFF (where writing costs next to nothing);
# DV in AVI (type 1 and 2), QuickTime and Matroska against Debian's `ffmpeg -i
# F -vn OUT.wav` when it is installed (which copies the container's PCM track);
# -j 4 against -j 1 on every input, files and pipes; and the
# largest resident size on junk, a sparse file, containers and standard input;
# then FLAC output on every input kind (raw 625/50 and 525/60 16-bit stereo,
# raw 12-bit four-channel, the containers) against `ffmpeg -i F -vn OUT.flac`,
# and each FLAC's size against ffmpeg's FLAC of the tool's own WAV.
# Runs on the CPUs the caller allows (taskset/cgroups are inherited, never
# overridden).
#   scripts/bench_tool.sh [GB]     (default 1; the tape is made from samples/pal-32k-stereo.dv)
set -euo pipefail
cd "$(dirname "$0")/.."
gb="${1:-1}"
scripts/packages.sh cmake g++ make pkg-config libsndfile1-dev libcli11-dev nlohmann-json3-dev libavformat-dev \
    libsoxr-dev libebur128-dev libflac-dev libssl-dev time util-linux
scripts/packages.sh ffmpeg || echo "ffmpeg not installed: measuring without it" >&2
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
cmake --preset release >/dev/null
cmake --build --preset release --target tessivox_tool mux_dv >/dev/null
tool=$PWD/build/release/tools/tessivox
mux=$PWD/build/release/tests/mux_dv
work=build/release/bench_data
mkdir -p "$work"
input="$work/tape-${gb}g.dv"
frames=$((gb * 1000000000 / 144000 / 10))
if [ ! -f "$input" ]; then
    for _ in $(seq "$frames"); do cat samples/pal-32k-stereo.dv; done > "$input.part"
    mv "$input.part" "$input"
fi
have_ffmpeg=
command -v ffmpeg >/dev/null && have_ffmpeg=1
# Containers: muxed by ffmpeg when it is there (with the PCM track it extracts
# the audio from), else by the test helper; AVI type 1 always by the helper.
make_container() {
    local out="$work/tape-${gb}g.$1"
    [ -f "$out" ] && return
    case "$1" in
        type1.avi) "$mux" --type1 "$input" "$out.part.avi" ;;
        *) if [ -n "$have_ffmpeg" ]; then
               ffmpeg -loglevel error -y -i "$input" -c copy "$out.part.${1#*.}"
           else
               "$mux" "$input" "$out.part.${1#*.}"
           fi ;;
    esac
    mv "$out.part.${1#*.}" "$out"
}
containers="type1.avi type2.avi mov mkv"
for c in $containers; do make_container "$c"; done

# Audio goes to a memory file system when there is one: the commit's fsync
# would otherwise measure the disk, and ffmpeg does not sync.
out=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo "$work")/tessivox-bench.XXXXXX")
scratch=$(mktemp -d "$work/scratch.XXXXXX")
trap 'rm -rf "$out" "$scratch"' EXIT

# Every command runs `runs` times; the fastest run counts: wall ms, CPU ms
# (user + system, all threads), largest resident size in KB.
runs=5
measure() {
    local best_wall= best_cpu= best_kb=
    for _ in $(seq "$runs"); do
        rm -f "$out"/*.wav "$out"/*.flac "$out"/*.aiff
        local line
        # A run that is not clean (junk) exits 1; only its figures count here.
        line=$( (/usr/bin/time -f "%e %U %S %M" "$@" 2>&1 >/dev/null || true) | tail -1)
        read -r wall user sys kb <<<"$line"
        local w c
        w=$(awk -v x="$wall" 'BEGIN { printf "%d", x * 1000 }')
        c=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%d", (u + s) * 1000 }')
        if [ -z "$best_wall" ] || [ "$w" -lt "$best_wall" ]; then best_wall=$w best_cpu=$c best_kb=$kb; fi
    done
    echo "$best_wall $best_cpu $best_kb"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# goal NAME RATIO OP TARGET: prints the line with met / not met.
goal() {
    local verdict
    verdict=$(awk -v r="$2" -v t="$4" -v op="$3" 'BEGIN { ok = (op == "<=") ? r <= t : r >= t; print (ok ? "met" : "NOT MET") }')
    printf '  %-58s %6s  (goal %s %s)  %s\n' "$1" "$2" "$3" "$4" "$verdict"
}
row() { printf '  %-34s %7s ms wall %7s ms CPU %6s MB max RSS\n' "$1" "$2" "$3" "$(($4 / 1024))"; }
# timed NAME LABEL COMMAND...: measures COMMAND, prints its row and keeps its
# figures in NAME_w, NAME_c and NAME_kb.
timed() {
    local name=$1 label=$2 w c kb
    shift 2
    read -r w c kb <<<"$(measure "$@")"
    row "$label" "$w" "$c" "$kb"
    printf -v "${name}_w" %s "$w"
    printf -v "${name}_c" %s "$c"
    printf -v "${name}_kb" %s "$kb"
}

echo "tessivox decode, fastest of $runs runs, on CPUs $(taskset -pc $$ | sed 's/.*: //'); audio to $out"
for f in "$input" $(for c in $containers; do echo "$work/tape-${gb}g.$c"; done); do cat "$f" >/dev/null; done

echo
echo "raw DV: $input ($(stat -c %s "$input") bytes)"
timed cat "cat F > /dev/null" cat "$input"
timed j1 "decode -j 1" "$tool" decode --quiet -j 1 "$input" "$out/j1.wav"
timed j4 "decode -j 4" "$tool" decode --quiet -j 4 "$input" "$out/j4.wav"
timed in "decode -j 1 - < F (read from stdin)" sh -c "exec \"$tool\" decode --quiet -j 1 - \"$out/in.wav\" < \"$input\""
timed a1 "decode -j 1 to AIFF" "$tool" decode --quiet -j 1 "$input" "$out/j1.aiff"
timed a4 "decode -j 4 to AIFF" "$tool" decode --quiet -j 4 "$input" "$out/j4.aiff"
timed pc "cat F | cat > /dev/null" sh -c "cat \"$input\" | cat > /dev/null"
timed p1 "cat F | decode -j 1 - to AIFF" sh -c "cat \"$input\" | \"$tool\" decode --quiet -j 1 - \"$out/p1.aiff\""
timed p4 "cat F | decode -j 4 - to AIFF" sh -c "cat \"$input\" | \"$tool\" decode --quiet -j 4 - \"$out/p4.aiff\""
ff_w=
if [ -n "$have_ffmpeg" ]; then
    timed ff "ffmpeg -i F -vn OUT.wav" ffmpeg -loglevel error -y -i "$input" -vn "$out/ffmpeg.wav"
fi
"$tool" decode --quiet -j 1 "$input" "$out/a.wav"
"$tool" decode --quiet -j 4 "$input" "$out/b.wav"
# Byte-identical apart from the OriginatorReference, which is unique to each file.
cmp -i 400 "$out/a.wav" "$out/b.wav" && echo "  -j 4 output is byte-identical to -j 1 past the bext fields"
goal "CPU time of decode -j 1 to AIFF / cat's" "$(ratio "$a1_c" "$cat_c")" "<=" 1.5
goal "CPU time of decode -j 1 to WAV (bext loudness) / cat's" "$(ratio "$j1_c" "$cat_c")" "<=" 1.5
goal "wall time of decode -j 4 / -j 1" "$(ratio "$j4_w" "$j1_w")" "<=" 1.0
goal "wall time of decode -j 4 / -j 1 to AIFF" "$(ratio "$a4_w" "$a1_w")" "<=" 1.0
goal "wall time of decode -j 4 / -j 1 from a pipe" "$(ratio "$p4_w" "$p1_w")" "<=" 1.0
if [ -n "$ff_w" ]; then
    goal "ffmpeg's wall time / decode -j 1's" "$(ratio "$ff_w" "$j1_w")" ">=" 3
    goal "ffmpeg's wall time / decode -j 1's to AIFF" "$(ratio "$ff_w" "$a1_w")" ">=" 3
fi
goal "max RSS of decode -j 1, MB" "$((j1_kb / 1024))" "<=" 64
goal "max RSS of decode from stdin, MB" "$((in_kb / 1024))" "<=" 64

for c in $containers; do
    f="$work/tape-${gb}g.$c"
    echo
    echo "container: $f"
    timed c1 "decode -j 1" "$tool" decode --quiet -j 1 "$f" "$out/j1.wav"
    timed c4 "decode -j 4" "$tool" decode --quiet -j 4 "$f" "$out/j4.wav"
    timed cp "decode -j 1 - < F" sh -c "exec \"$tool\" decode --quiet -j 1 - \"$out/in.wav\" < \"$f\""
    timed ca1 "decode -j 1 to AIFF" "$tool" decode --quiet -j 1 "$f" "$out/j1.aiff"
    timed ca4 "decode -j 4 to AIFF" "$tool" decode --quiet -j 4 "$f" "$out/j4.aiff"
    timed cq1 "cat F | decode -j 1 - to AIFF" sh -c "cat \"$f\" | \"$tool\" decode --quiet -j 1 - \"$out/p1.aiff\""
    timed cq4 "cat F | decode -j 4 - to AIFF" sh -c "cat \"$f\" | \"$tool\" decode --quiet -j 4 - \"$out/p4.aiff\""
    goal "wall time of decode -j 4 / -j 1" "$(ratio "$c4_w" "$c1_w")" "<=" 1.0
    goal "wall time of decode -j 4 / -j 1 to AIFF" "$(ratio "$ca4_w" "$ca1_w")" "<=" 1.0
    goal "wall time of decode -j 4 / -j 1 from a pipe" "$(ratio "$cq4_w" "$cq1_w")" "<=" 1.0
    goal "max RSS of decode, file / stdin, MB" "$(( (c1_kb > cp_kb ? c1_kb : cp_kb) / 1024))" "<=" 64
    if [ -n "$have_ffmpeg" ]; then
        timed cf "ffmpeg -i F -vn OUT.wav" ffmpeg -loglevel error -y -i "$f" -vn "$out/ffmpeg.wav"
        best=$((c1_w < c4_w ? c1_w : c4_w))
        goal "ffmpeg's wall time / decode's" "$(ratio "$cf_w" "$best")" ">=" 3
        best=$((ca1_w < ca4_w ? ca1_w : ca4_w))
        goal "ffmpeg's wall time / decode's to AIFF" "$(ratio "$cf_w" "$best")" ">=" 3
    fi
done

# Memory on what holds no audio: junk between two frames, and a sparse file.
# Measured once each; the files are removed on exit.
echo
echo "memory on junk and holes (made in $scratch, removed after)"
frame=samples/pal-32k-stereo.dv
{ cat "$frame"; head -c 2000000000 /dev/zero; cat "$frame"; } > "$scratch/zeros.dv"
{ cat "$frame"; head -c 2000000000 /dev/zero | tr '\0' '\377'; cat "$frame"; } > "$scratch/ff.dv"
cp "$frame" "$scratch/sparse.dv"
truncate -s 20G "$scratch/sparse.dv"
for f in zeros.dv ff.dv sparse.dv; do
    line=$( (/usr/bin/time -f "%e %U %S %M" "$tool" decode --quiet "$scratch/$f" "$out/junk.wav" 2>&1 >/dev/null || true) | tail -1)
    read -r wall user sys kb <<<"$line"
    rm -f "$scratch/$f"
    w=$(awk -v x="$wall" 'BEGIN { printf "%d", x * 1000 }')
    c=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%d", (u + s) * 1000 }')
    case "$f" in
        zeros.dv) name="2 GB of zeros between two frames" ;;
        ff.dv) name="2 GB of 0xFF between two frames" ;;
        *) name="20 GB sparse file, frames first" ;;
    esac
    row "$name" "$w" "$c" "$kb"
    goal "max RSS on $name, MB" "$((kb / 1024))" "<=" 64
done

[ -n "$have_ffmpeg" ] || exit 0
echo
echo "FLAC output against ffmpeg -i F -vn OUT.flac"
ntsc="$work/ntsc-${gb}g.dv"
if [ ! -f "$ntsc" ]; then
    for _ in $(seq $((gb * 1000000000 / 120000 / 11))); do cat samples/ntsc-48k-stereo.dv; done > "$ntsc.part"
    mv "$ntsc.part" "$ntsc"
fi
quad="$work/quad-${gb}g.dv"
if [ ! -f "$quad" ]; then
    seconds=$((frames * 10 / 25))
    ffmpeg -loglevel error -y -f lavfi -i "anoisesrc=r=32000:a=0.1:d=$seconds" -f lavfi -i "sine=f=440:r=32000:d=$seconds" \
        -filter_complex "[0:a][1:a][0:a][1:a]amerge=inputs=4" -c:a pcm_s16le "$scratch/quad.wav"
    "$tool" encode --quantization 12 "$scratch/quad.wav" "$input" "$quad.part" 2>/dev/null
    mv "$quad.part" "$quad"
fi
kinds="$input $ntsc $quad"
# AVI type 1 carries no audio stream for ffmpeg to read.
for c in $containers; do [ "$c" = type1.avi ] || kinds="$kinds $work/tape-${gb}g.$c"; done
for f in $kinds; do
    cat "$f" >/dev/null
    echo "$f"
    timed ff "ffmpeg -i F -vn OUT.flac" ffmpeg -loglevel error -y -i "$f" -vn "$out/ffmpeg.flac"
    for j in 1 4; do
        timed t "decode -j $j to FLAC" "$tool" decode --quiet -j "$j" "$f" "$out/t.flac"
        goal "ffmpeg's wall time / decode -j $j to FLAC" "$(ratio "$ff_w" "$t_w")" ">=" 1.5
    done
    "$tool" decode --quiet "$f" "$out/t.flac" || true
    "$tool" decode --quiet "$f" "$out/t.wav" || true
    ffmpeg -loglevel error -y -i "$out/t.wav" "$out/ffmpeg.flac"
    goal "FLAC size / ffmpeg's FLAC of the same WAV" "$(ratio "$(stat -c %s "$out/t.flac")" "$(stat -c %s "$out/ffmpeg.flac")")" "<=" 1.0
done
