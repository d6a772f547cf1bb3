#!/usr/bin/env bash
# Builds the release benchmarks and prints what a frame costs: every export, the
# peer decoders and the copy bounds, hot / warm / DRAM, 525/60 and 625/50, on one
# pinned CPU; then the library lock under 2, 4 and 8 contending threads, on that
# CPU and on all the CPUs the caller's affinity allows (never others).
# Kernel variants by CPU level go to build/bench/results/kernels.txt.
# Last, the tool: `tessivox decode` against cat and ffmpeg (scripts/bench_tool.sh), and
# `tessivox merge` against cat (scripts/bench_merge.sh).
#   scripts/bench.sh [--quick]   (--quick: shorter runs, noisier numbers)
set -euo pipefail
cd "$(dirname "$0")/.."
# Each benchmark runs three times and its fastest run is shown.
min_time=0.1
[ "${1:-}" = "--quick" ] && min_time=0.03

scripts/packages.sh cmake g++ make pkg-config libbenchmark-dev libgtest-dev libsndfile1-dev util-linux
# The peer decoders are measured when they can be had.
scripts/packages.sh libdv4-dev libavformat-dev || echo "peer decoders not installed; measuring without them" >&2

build=build/bench
cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j4 --target bench >/dev/null
program="$build/bench/bench"

results="$build/results"
mkdir -p "$results"
# Tables of an earlier run must not pass for this one's.
rm -f "$results"/frames.txt "$results"/kernels.txt "$results"/contention.txt "$results"/contention-one-cpu.txt

# Only the CPUs the caller's affinity allows (taskset, a cpuset) are used; the
# per-frame run takes the one of them that was idlest over the last second,
# others may still run there. CPU 0, which takes most interrupts and
# housekeeping, only when nothing else is allowed.
expand_cpus() {
    local range first last step
    for range in ${1//,/ }; do
        step=1
        [[ $range == *:* ]] && { step=${range#*:}; range=${range%:*}; }
        first=${range%-*}
        last=${range#*-}
        seq "$first" "$step" "$last"
    done
}
allowed=$(expand_cpus "$(taskset -pc $$ | sed 's/.*: //')" | sort -n)
idle_times() { awk '/^cpu[0-9]/ { print substr($1, 4), $5 }' /proc/stat | sort; }
before=$(idle_times)
sleep 1
cpu=$(join <(echo "$before") <(idle_times) | join - <(echo "$allowed" | sort) | sort -k1,1n |
    awk '{ idle = $3 - $2 } $1 != 0 && (cpu == "" || idle > best) { best = idle; cpu = $1 } END { print cpu }')
[ -n "$cpu" ] || cpu=$(echo "$allowed" | head -n 1)
allowed_count=$(echo "$allowed" | wc -l)
echo "per-frame run pinned to CPU $cpu (log: $results/frames.log)" >&2
taskset -c "$cpu" "$program" --benchmark_filter='^(bound|export|peer|kernel)[/ ]' --benchmark_min_time="$min_time" \
    --benchmark_repetitions=3 \
    --benchmark_out="$results/frames.json" --benchmark_out_format=json \
    --table="$results/frames.txt.part" --kernel-table="$results/kernels.txt.part" >"$results/frames.log"
echo "contention run on the $allowed_count allowed CPUs (log: $results/contention.log)" >&2
"$program" --benchmark_filter='^contention/' --table="$results/contention.txt.part" >"$results/contention.log"
# The same with every thread on one processor: what the lock itself costs, apart
# from the holders running on processors of different speed.
echo "contention run on CPU $cpu alone (log: $results/contention-one-cpu.log)" >&2
taskset -c "$cpu" "$program" --benchmark_filter='^contention/' --table="$results/contention-one-cpu.txt.part" \
    >"$results/contention-one-cpu.log"
for t in frames kernels contention contention-one-cpu; do mv "$results/$t.txt.part" "$results/$t.txt"; done

cat "$results/frames.txt"
echo
echo "the lock, in one process pinned to CPU $cpu as the per-frame run is:"
cat "$results/contention-one-cpu.txt"
echo
echo "the same on the $allowed_count CPUs the caller allows: besides the lock, each hand-over moves the holder to another processor,"
echo "whose caches and speed differ (shown, the goal column as above):"
sed -n '/^system/,/^625\/50 *8 /p' "$results/contention.txt"
echo
echo "kernel variants: $results/kernels.txt"
echo
echo "goals of the kernels (hot, to the copy bound) and of the lock (threads on the allowed CPUs):"
grep '^  goal ' "$results/frames.txt"
awk '/^(525|625)\/(50|60) +[0-9]+ / { printf "  goal lock, %s, %s threads: aggregate >= 0.90x one thread (median %s, windows %s), worst min share >= 0.5 (%s)  %s %s\n", $1, $2, $5, $6, $8, $10, $11 }' \
    "$results/contention.txt"
echo "  (load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) CPUs; for reference, moving alone:)"
sed -n '/^moved /,+1s/^/  /p' "$results/contention.txt"
echo
scripts/bench_tool.sh
scripts/bench_merge.sh
