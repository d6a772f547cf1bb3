#!/usr/bin/env python3
"""Plots one tape's per-frame levels and error counts into a PNG.

    PYTHONPATH=build/release/python python3 examples/levels.py TAPE.dv levels.png
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import tessivox  # noqa: E402


def main(tape_path, png_path):
    tape = tessivox.open(tape_path)
    rows = tape.frames[tape.frames["frame"] >= 0]
    channels = max(s.channels for s in tape.segments)
    fig, (levels, errors) = plt.subplots(2, 1, sharex=True, figsize=(10, 5), height_ratios=[3, 1])
    for c in range(channels):
        peak = np.where(np.isfinite(rows["peak_dbfs"][:, c]), rows["peak_dbfs"][:, c], np.nan)
        rms = np.where(np.isfinite(rows["rms_dbfs"][:, c]), rows["rms_dbfs"][:, c], np.nan)
        line, = levels.plot(rows["frame"], peak, lw=0.8, label=f"channel {c + 1} peak")
        levels.plot(rows["frame"], rms, lw=0.8, ls="--", color=line.get_color(), label=f"channel {c + 1} RMS")
    levels.set_ylabel("dBFS")
    levels.set_ylim(-90, 3)
    levels.legend(loc="lower right", fontsize="small", ncols=2)
    for s in tape.segments[1:]:
        for ax in (levels, errors):
            ax.axvline(s.first_frame, color="grey", lw=0.5)
    invalid = rows["invalid_samples"].sum(axis=1)
    errors.bar(rows["frame"], invalid, width=1.0, color="tab:red", label="invalid samples")
    errors.bar(rows["frame"], rows["filled_blocks"], width=1.0, bottom=invalid, color="tab:orange",
               label="filled blocks")
    errors.set_xlabel("frame")
    errors.legend(loc="upper right", fontsize="small")
    levels.set_title(f"{tape_path}: {len(rows)} frames, {len(tape.segments)} segments, "
                     f"{int(invalid.sum())} invalid samples")
    fig.tight_layout()
    fig.savefig(png_path, dpi=80)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
