#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset) and runs each for a bounded time,
# all at once, starting from the corpus in tests/fuzz/corpus. Fails on any
# finding (crash, sanitizer report, broken invariant, hang) and when a target
# did not reach every kernel its entry points can run; prints per-kernel hits
# and, per target, executions and edges (cov) at fixed times of the run.
#   scripts/fuzz.sh [--quick] [seconds]    (default 60 s, --quick 10 s)
#   scripts/fuzz.sh --long [seconds]       campaign: default 20 min, FUZZ_JOBS (2) processes per target
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=60
jobs=1
case "${1:-}" in
    --quick) seconds=10; shift ;;
    --long) seconds=1200; jobs="${FUZZ_JOBS:-2}"; shift ;;
esac
[ -n "${1:-}" ] && seconds="$1"

targets="frames formats audio_enc stream"
# Inputs of fuzz_stream describe streams of up to 64 frames in under 2 KB (its
# raw-stream seeds are cut to this length when fuzzing; the regression test
# replays them whole).
declare -A max_len=([stream]=4096)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
bin=build/fuzz/tests/fuzz
work="$root/build/fuzz/run"
rm -rf "$work" && mkdir -p "$work/artifacts"

# The kernels are whatever the kernel families' libraries define (scalar names,
# Family<System>::Member; a vector variant carries its set's namespace); each target
# must reach all of them but those its entry points cannot run. The exports
# de-shuffle 16-bit audio only through the kernels that also scan for invalid
# samples, and so does the stream layer: nothing runs the plain de-shuffle now
# but checkasm. 12-bit audio under the 12-bit invalid code goes through the
# scanning 12-bit decoders (the stream layer's always), other codes through the
# plain ones. The stereo and pair encoders write
# every sample of their channel blocks and never an invalid one, so what
# fuzz_audio_enc decodes back needs no stereo concealment.
kernels_all=$(nm -C --defined-only build/fuzz/libtessivox_linear16.a build/fuzz/libtessivox_nonlinear12.a \
    build/fuzz/libtessivox_conceal.a |
    sed -nE 's/.* [TW] tessivox::([A-Za-z0-9_]+(<tessivox::System[0-9]+>)?::[A-Za-z0-9_]+)\(.*/\1/p' | sort -u)
[ -n "$kernels_all" ] || { echo "no kernels found in the fuzz build"; exit 1; }
declare -A unreachable=(
    [frames]='^(Shuffle16|Encode12|Deshuffle16<[^>]*>::(Mono|Stereo)$)'
    [formats]='^Deshuffle16<[^>]*>::(Mono|Stereo)$'
    [audio_enc]='^(Decode12<[^>]*>::(Pair|First|Second|ScanSecond)|Deshuffle16<[^>]*>::(Mono|Stereo)|Conceal::Stereo)$'
    [stream]='^(Shuffle16|Encode12|Deshuffle16<[^>]*>::(Mono|Stereo)|Decode12<[^>]*>::(Pair|First|Second|ScanSecond))$'
)
declare -A kernels
for t in $targets; do
    kernels[$t]=$(echo "$kernels_all" | grep -vE "${unreachable[$t]}" | tr '\n' ' ')
done

# Each log line carries the seconds since the start, for edges over time.
stamp() {
    local start=${EPOCHREALTIME/./} now line
    while IFS= read -r line; do
        now=${EPOCHREALTIME/./}
        printf '%d.%d %s\n' $(((now - start) / 1000000)) $(((now - start) / 100000 % 10)) "$line"
    done
}
# A campaign forks several fuzzing processes per target that share the corpus.
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
pids=()
for t in $targets; do
    mkdir -p "$work/$t"
    # From inside the run directory: fork mode leaves its crash files in the working directory.
    ( set -o pipefail
      cd "$work"
      "$root/$bin/fuzz_$t" -max_total_time="$seconds" -max_len="${max_len[$t]:-4096}" -timeout=30 -rss_limit_mb=4096 \
          -print_final_stats=1 "${parallel[@]}" -artifact_prefix="artifacts/$t-" \
          "$t" "$root/tests/fuzz/corpus/$t" 2>&1 |
          stamp >"$work/$t.log" ) &
    pids+=($!)
done
status=0
i=0
for t in $targets; do
    if wait "${pids[$i]}"; then
        echo "fuzz_$t: $(grep -E ' (Done|INFO: exiting)' "$work/$t.log" | tail -1 | cut -d' ' -f2-)"
    else
        echo "fuzz_$t: FINDING (log $work/$t.log; add the input from $work/artifacts (or $work) to tests/fuzz/corpus/$t)"
        grep -E "invariant failed|SUMMARY|ERROR: libFuzzer" "$work/$t.log" | head -5 || true
        status=1
    fi
    i=$((i + 1))
done

for t in $targets; do
    cov=$("$bin/fuzz_$t" -runs=0 -print_coverage=1 -max_len="${max_len[$t]:-4096}" \
        -artifact_prefix="$work/artifacts/$t-" "$work/$t" "tests/fuzz/corpus/$t" 2>&1 |
        grep -E "^(UN)?COVERED_FUNC")
    line="fuzz_$t kernel hits:"
    for k in ${kernels[$t]}; do
        # The variant the dispatch chose for this machine is the one that runs.
        hits=$(echo "$cov" | grep -E "tessivox::([a-z0-9]+::)?$k\(" | sed -nE 's/.*hits: ([0-9]+).*/\1/p' |
            awk '{ n += $1 } END { print n + 0 }')
        line+=" $k=$hits"
        if [ "$hits" = 0 ]; then
            echo "fuzz_$t never reached $k"
            status=1
        fi
    done
    echo "$line"
done

# Executions and edges at fixed times: the last status line at or before each.
for t in $targets; do
    line="fuzz_$t edges over time:"
    for at in 10 30 60 120 300 600 1200 1800 3600; do
        [ "$at" -le "$seconds" ] || break
        last=$(awk -v at="$at" '$1 <= at && / cov: / { l = $0 } END { print l }' "$work/$t.log")
        cov=$(echo "$last" | sed -nE 's/.* cov: ([0-9]+).*/\1/p')
        runs=$(echo "$last" | sed -nE 's/^[0-9.]+ #([0-9]+).*/\1/p')
        line+=" ${at}s=${cov:-?}${runs:+ (#$runs)}"
    done
    echo "$line"
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$work/$t.log" | cut -d' ' -f2- | sed "s/^/fuzz_$t /" || true
done
[ $status = 0 ] && echo "$(echo $targets | wc -w) passed, 0 failed" || echo "fuzzing: $status"
exit $status
