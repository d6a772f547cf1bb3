#!/usr/bin/env bash
# The report formats pinned: decode's JSON report and terminal summary (with its
# exit status) and info's CSV report of samples/tape-damaged.dv, the
# collection.csv of a decode over it, a clean sample and a missing input, and the
# JSON and CSV reports and terminal summary of a merge of samples/merge-a.dv and
# samples/merge-b.dv, compared with the files in this directory. --update rewrites them (scripts/update_golden.sh).
#   check_golden.sh TOOL SAMPLE GOLDEN_DIR SCRATCH [--update]
set -euo pipefail
tool="$1" sample="$2" golden="$3" scratch="$4" update="${5:-}"
rm -rf "$scratch"
mkdir -p "$scratch"
cp "$sample" "$scratch/tape-damaged.dv"
cd "$scratch"
status=0
"$tool" decode tape-damaged.dv tape.wav --report tape.json 2> summary.raw || status=$?
"$tool" info --quiet tape-damaged.dv --report tape.csv > /dev/null || true
# A collection: the damaged sample, a clean one and an input that is missing.
cp "$(dirname "$sample")/pal-32k-stereo.dv" pal-32k-stereo.dv
"$tool" decode --quiet tape-damaged.dv pal-32k-stereo.dv missing.dv --out-dir collection 2> /dev/null || true
# Two captures of one damaged tape, merged.
cp "$(dirname "$sample")/merge-a.dv" "$(dirname "$sample")/merge-b.dv" .
merge_status=0
"$tool" merge merge-a.dv merge-b.dv merged.wav --report merged.json 2> merge-summary.raw || merge_status=$?
"$tool" merge --quiet merge-a.dv merge-b.dv merged-csv.wav --report merged.csv || true
# Paths, the time of the run, the tool's version and the sound files' digests
# (their bext chunk names the file uniquely) are all that vary from run to run;
# they become fixed values of the same form, so the report still fits its schema.
zeros() { printf '0%.0s' $(seq "$1"); }
normalise() {
    sed -e "s|$scratch/||g" -e 's|"created": "[^"]*"|"created": "2000-01-01T00:00:00Z"|' \
        -e 's|"version":"[^"]*","command"|"version":"VERSION","command"|' \
        -e "s|\"file_md5\":\"[0-9a-f]*\"|\"file_md5\":\"$(zeros 32)\"|g" \
        -e "s|\"file_sha256\":\"[0-9a-f]*\"|\"file_sha256\":\"$(zeros 64)\"|g" "$1"
}
normalise tape.json > tape-damaged.json
normalise tape.csv > tape-damaged.csv
{ normalise summary.raw; echo "exit status: $status"; } > tape-damaged.summary.txt
normalise collection/collection.csv > collection.csv
normalise merged.json > merge.json
normalise merged.csv > merge.csv
{ normalise merge-summary.raw; echo "exit status: $merge_status"; } > merge.summary.txt
failed=0
for f in tape-damaged.json tape-damaged.csv tape-damaged.summary.txt collection.csv merge.json merge.csv \
    merge.summary.txt; do
    if [ "$update" = "--update" ]; then
        cp "$f" "$golden/$f"
    elif ! diff -u "$golden/$f" "$f"; then
        echo "$f differs from $golden/$f (scripts/update_golden.sh rewrites it when the change is meant)" >&2
        failed=1
    fi
done
exit "$failed"
