"""Wrong buffers raise TypeError or ValueError saying what was expected."""
import numpy as np
import pytest

import tessivox

F = tessivox.Format
P = tessivox.AudioParams
pcm2 = np.zeros((100, 2), dtype=np.int16)

CASES = [
    ("info: too short", lambda: tessivox.audio_info(bytes(1000)), ValueError, "needs 120000"),
    ("info: not a buffer", lambda: tessivox.audio_info("frame"), TypeError, "buffer protocol"),
    ("info: none", lambda: tessivox.audio_info(None), TypeError, "buffer protocol"),
    ("decode: 625 pack in a 525-sized frame",
     lambda: tessivox.decode_frame(bytearray(4323) + b"\x50\x00\x00\x20" + bytearray(120000 - 4327)),
     ValueError, "needs 144000"),
    ("decode_as: short for 625", lambda: tessivox.decode_as(bytes(120000), F(system=1)), ValueError, "144000"),
    ("decode_as: not a format", lambda: tessivox.decode_as(bytes(144000), {"system": 1}), TypeError, ""),
    ("encode: read-only frame", lambda: tessivox.encode_frame(bytes(144000), pcm2, P(system=1, channels=2)),
     ValueError, "writable"),
    ("encode: read-only array", lambda: tessivox.encode_frame(
        np.frombuffer(bytes(144000), dtype=np.uint8), pcm2, P(system=1, channels=2)), ValueError, "writable"),
    ("encode: float pcm", lambda: tessivox.encode_frame(
        bytearray(144000), pcm2.astype(np.float32), P(system=1, channels=2)), TypeError, "int16"),
    ("encode: wrong shape", lambda: tessivox.encode_frame(
        bytearray(144000), np.zeros((100, 3), np.int16), P(system=1, channels=2)), ValueError, "shape"),
    ("encode: too many samples", lambda: tessivox.encode_frame(
        bytearray(144000), np.zeros((5000, 2), np.int16), P(system=1, channels=2)), ValueError, "at most"),
    ("encode: short frame", lambda: tessivox.encode_frame(
        bytearray(120000), pcm2, P(system=1, channels=2)), ValueError, "144000"),
    ("encode_as: read-only", lambda: tessivox.encode_as(bytes(144000), pcm2, F(system=1)), ValueError, "writable"),
    ("params: unknown field", lambda: P(sample_rate=48000), TypeError, "no field"),
    ("open: not a source", lambda: tessivox.open(42), TypeError, "path, a binary file object or bytes"),
    ("open: bad errors", lambda: tessivox.open(b"", errors="loud"), ValueError, "errors must be"),
    ("open: bad pair", lambda: tessivox.open(b"", pair=3), ValueError, "pair"),
    ("open: bad jobs", lambda: tessivox.open(b"", jobs=0), ValueError, "jobs"),
    ("open: no DV", lambda: tessivox.open(b"\xff" * 300000), tessivox.NotDVError, "holds no DV frame"),
    ("open: missing file", lambda: tessivox.open("/nonexistent/tape.dv"), tessivox.UnreadableError, "cannot open"),
    ("stream: zero frames", lambda: tessivox.stream(b"", frames=0), ValueError, "frames"),
]


@pytest.mark.parametrize("name,call,error,text", CASES, ids=[c[0] for c in CASES])
def test_bad_input_raises(name, call, error, text):
    with pytest.raises(error) as e:
        call()
    assert text in str(e.value)


def test_text_file_object_is_refused(tmp_path):
    p = tmp_path / "t.dv"
    p.write_bytes(b"x")
    with open(p) as f, pytest.raises(TypeError, match="binary mode"):
        tessivox.open(f)
