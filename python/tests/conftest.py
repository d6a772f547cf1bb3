import ctypes
import os
import pathlib

import pytest

SAMPLES = pathlib.Path(os.environ.get("TESSIVOX_SAMPLES", pathlib.Path(__file__).parents[2] / "samples"))
SCRATCH = pathlib.Path(os.environ.get("TESSIVOX_SCRATCH", "/tmp/tessivox-python-tests"))


@pytest.fixture
def scratch(request):
    d = SCRATCH / request.node.name.replace("[", "_").replace("]", "")
    d.mkdir(parents=True, exist_ok=True)
    for f in d.iterdir():
        f.unlink()
    return d


@pytest.fixture(scope="session")
def tool():
    path = os.environ.get("TESSIVOX_TOOL")
    if not path:
        pytest.skip("TESSIVOX_TOOL names no tessivox binary")
    return path


class Param(ctypes.Structure):
    _fields_ = [(n, ctypes.c_int32) for n in (
        "af_size", "lf", "audio_mode", "pa", "chn", "sm", "stype", "system", "ml", "qu", "smp", "tc", "ef")] + [
        ("reserved", ctypes.c_int32 * 11)] + [(n, ctypes.c_int32) for n in (
            "max_samples", "samples", "channels", "bytes", "second_block", "second_channel")]


class Fmt(ctypes.Structure):
    _fields_ = [(n, ctypes.c_int32) for n in (
        "system", "reserved", "quantization", "four_channel", "independent", "channel", "samples")]


@pytest.fixture(scope="session")
def library():
    path = os.environ.get("TESSIVOX_LIBRARY")
    if not path:
        pytest.skip("TESSIVOX_LIBRARY names no libtessivox")
    return ctypes.CDLL(path)


def read_wav_data(path):
    """The data chunk's bytes and the channel count of a RIFF/RF64 WAV file."""
    b = pathlib.Path(path).read_bytes()
    assert b[8:12] == b"WAVE"
    pos, channels = 12, None
    while pos + 8 <= len(b):
        cid, size = b[pos:pos + 4], int.from_bytes(b[pos + 4:pos + 8], "little")
        if cid == b"fmt ":
            channels = int.from_bytes(b[pos + 10:pos + 12], "little")
        if cid == b"data":
            if size == 0xFFFFFFFF:
                size = len(b) - pos - 8
            return b[pos + 8:pos + 8 + size], channels
        pos += 8 + size + (size & 1)
    raise AssertionError(f"{path} has no data chunk")
