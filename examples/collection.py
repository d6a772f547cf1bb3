#!/usr/bin/env python3
"""Tabulates a folder of tapes: frames, segments, damage and levels, one line each.

    PYTHONPATH=build/release/python python3 examples/collection.py FOLDER
"""
import pathlib
import sys

import numpy as np

import tessivox

KINDS = {".dv", ".dif", ".avi", ".mov", ".mkv"}


def describe(path):
    try:
        tape = tessivox.open(path, jobs=2)
    except tessivox.Error as e:
        return f"{path.name:<28} {type(e).__name__}: {e}"
    rows = tape.frames
    frames = rows[rows["frame"] >= 0]
    damaged = np.count_nonzero(frames["status"] != "ok")
    invalid = int(frames["invalid_samples"].sum())
    peaks = frames["peak_dbfs"][np.isfinite(frames["peak_dbfs"])]
    loudest = f"{peaks.max():7.1f}" if peaks.size else "      -"
    return (f"{path.name:<28} {len(frames):>7} {len(tape.segments):>4} {damaged:>8} {invalid:>9} "
            f"{np.count_nonzero(rows['status'] == 'junk'):>5} {loudest}")


def main(folder):
    print(f"{'tape':<28} {'frames':>7} {'segs':>4} {'not ok':>8} {'invalid':>9} {'junk':>5} {'peak dB':>7}")
    for path in sorted(p for p in pathlib.Path(folder).iterdir() if p.suffix.lower() in KINDS):
        print(describe(path))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
