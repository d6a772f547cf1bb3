"""The README's examples run on the shipped samples."""
import pathlib
import subprocess
import sys

from conftest import SAMPLES

EXAMPLES = pathlib.Path(__file__).parents[2] / "examples"


def test_levels_plot(scratch):
    png = scratch / "levels.png"
    subprocess.run([sys.executable, EXAMPLES / "levels.py", SAMPLES / "tape-damaged.dv", png], check=True)
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_collection_table():
    out = subprocess.run([sys.executable, EXAMPLES / "collection.py", SAMPLES], check=True, capture_output=True,
                         text=True).stdout.splitlines()
    assert out[0].split()[:3] == ["tape", "frames", "segs"]
    rows = {line.split()[0]: line.split() for line in out[1:]}
    assert rows["tape-damaged.dv"][3] != "0"
