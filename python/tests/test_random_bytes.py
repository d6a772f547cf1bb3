"""Random bytes never crash a call, and never change a frame being decoded."""
import numpy as np
from hypothesis import given, settings, strategies as st

import tessivox


@settings(max_examples=150, deadline=None)
@given(st.binary(min_size=0, max_size=2000), st.integers(0, 1), st.integers(0, 1), st.sampled_from([0, 1, 2]))
def test_frames_of_random_bytes(head, block, system, layout):
    size = 144000 if system else 120000
    frame = bytearray((head * (size // max(1, len(head)) + 1))[:size]) if head else bytearray(size)
    before = bytes(frame)
    try:
        tessivox.audio_info(frame)
    except tessivox.FrameError:
        pass
    try:
        status, pcm, params = tessivox.decode_frame(frame, block=block)
        assert status != 0 or pcm.shape == (params.samples, params.channels)
    except ValueError:
        pass
    fmt = tessivox.Format(system=system, four_channel=layout // 2, independent=layout % 2, channel=block)
    tessivox.decode_as(frame, fmt)
    assert bytes(frame) == before


@settings(max_examples=40, deadline=None)
@given(st.binary(min_size=0, max_size=400000))
def test_tapes_of_random_bytes(data):
    try:
        tape = tessivox.open(data)
    except tessivox.NotDVError:
        return
    assert sum(len(s.audio) for s in tape.segments) == int(tape.frames["sample_frames"].sum())


SAMPLE = (__import__("conftest").SAMPLES / "tape-damaged.dv").read_bytes()


@settings(max_examples=60, deadline=None)
@given(st.lists(st.tuples(st.integers(0, len(SAMPLE) - 1), st.integers(0, 255)), max_size=40),
       st.integers(0, len(SAMPLE)))
def test_damaged_tapes(hits, cut):
    data = bytearray(SAMPLE[:cut])
    for offset, value in hits:
        if offset < len(data):
            data[offset] = value
    try:
        tape = tessivox.open(bytes(data), errors="interpolate")
    except tessivox.NotDVError:
        return
    assert sum(len(s.audio) for s in tape.segments) == int(tape.frames["sample_frames"].sum())
    assert all(s.audio.dtype == np.int16 for s in tape.segments)
