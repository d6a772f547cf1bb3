"""The frame calls against the library's C interface, arrangement by arrangement."""
import ctypes

import numpy as np
import pytest

import tessivox
from conftest import Fmt, Param

FRAME_BYTES = {0: 120000, 1: 144000}
CAPACITY16 = {0: 1620, 1: 1944}
CAPACITY12 = {0: 1080, 1: 1296}

# (name, qu, channels): what DV_AudioEnc writes into the first channel block.
ARRANGEMENTS = [("stereo16", 0, 2), ("mono16", 0, 1), ("pair12", 1, 2), ("first12", 1, 1)]


def encoded(system, qu, channels, smp, seed, samples=None):
    rng = np.random.default_rng(seed)
    capacity = (CAPACITY12 if qu else CAPACITY16)[system]
    frame = bytearray(FRAME_BYTES[system])
    samples = samples or capacity - 100
    pcm = rng.integers(-32767, 32767, size=(samples, channels), dtype=np.int16)
    params = tessivox.encode_frame(frame, pcm, tessivox.AudioParams(system=system, qu=qu, smp=smp, channels=channels))
    return frame, pcm, params


@pytest.mark.parametrize("system", [0, 1])
@pytest.mark.parametrize("name,qu,channels", ARRANGEMENTS)
@pytest.mark.parametrize("smp", [0, 1, 2])
def test_decode_frame_matches_the_library(library, system, name, qu, channels, smp):
    frame, _, _ = encoded(system, qu, channels, smp, seed=system * 100 + smp)
    for block in (0, 1):
        status, pcm, params = tessivox.decode_frame(frame, block=block)
        c_param = Param(second_block=block)
        c_pcm = (ctypes.c_int16 * 3918)()
        c_status = library.DV_AudioDec(bytes(frame), c_pcm, ctypes.byref(c_param))
        assert status == c_status
        assert [getattr(params, f) for f, _ in Param._fields_ if f != "reserved"] == \
            [getattr(c_param, f) for f, _ in Param._fields_ if f != "reserved"]
        if status == 0:
            expected = np.frombuffer(c_pcm, dtype=np.int16)[:c_param.samples * c_param.channels]
            np.testing.assert_array_equal(pcm.reshape(-1), expected)
            assert pcm.shape == (c_param.samples, c_param.channels)
        else:
            assert pcm.shape[0] == 0


@pytest.mark.parametrize("system", [0, 1])
@pytest.mark.parametrize("four_channel,independent,channel", [(0, 0, 0), (0, 1, 0), (0, 1, 1), (1, 0, 0),
                                                              (1, 0, 1), (1, 1, 0), (1, 1, 2)])
def test_decode_as_matches_the_library(library, system, four_channel, independent, channel):
    frame, _, _ = encoded(system, four_channel, 2 if independent == 0 else 1, 0, seed=7)
    fmt = tessivox.Format(system=system, quantization=four_channel, four_channel=four_channel,
                          independent=independent, channel=channel)
    status, pcm, _ = tessivox.decode_as(frame, fmt)
    capacity = (CAPACITY12 if four_channel else CAPACITY16)[system]
    width = 1 if independent else 2
    c_pcm = (ctypes.c_int16 * (capacity * width))()
    c_fmt = Fmt(system, 0, four_channel, four_channel, independent, channel, 0)
    assert status == library.DVDecodeAudio(bytes(frame), c_pcm, ctypes.byref(c_fmt))
    if status == 0:
        np.testing.assert_array_equal(pcm.reshape(-1), np.frombuffer(c_pcm, dtype=np.int16))


@pytest.mark.parametrize("system", [0, 1])
@pytest.mark.parametrize("name,qu,channels", ARRANGEMENTS)
def test_encode_frame_matches_the_library(library, system, name, qu, channels):
    frame, pcm, params = encoded(system, qu, channels, 0, seed=3)
    capacity = (CAPACITY12 if qu else CAPACITY16)[system]
    padded = np.zeros((capacity, channels), dtype=np.int16)
    padded[:len(pcm)] = pcm
    c_frame = (ctypes.c_uint8 * FRAME_BYTES[system])()
    c_param = Param(system=system, qu=qu, smp=0, channels=channels, samples=len(pcm))
    assert library.DV_AudioEnc(c_frame, padded.ctypes.data_as(ctypes.POINTER(ctypes.c_int16)),
                               ctypes.byref(c_param)) == 0
    assert bytes(frame) == bytes(c_frame)
    assert params.af_size == c_param.af_size


def test_round_trip_and_info():
    frame, pcm, _ = encoded(1, 0, 2, 0, seed=11, samples=1920)  # 48 kHz: 1896..1944 a frame
    first, second = tessivox.audio_info(memoryview(frame))
    assert (first.system, first.qu, first.samples) == (1, 0, len(pcm))
    status, out, _ = tessivox.decode_frame(np.frombuffer(frame, dtype=np.uint8))
    assert status == 0
    np.testing.assert_array_equal(out, np.where(pcm == -32768, -32767, pcm))


def test_encode_as_writes_the_named_block():
    frame = bytearray(144000)
    pcm = np.arange(1296, dtype=np.int16).reshape(-1, 1)
    tessivox.encode_as(frame, pcm, tessivox.Format(system=1, four_channel=1, independent=1, channel=0))
    status, out, _ = tessivox.decode_as(frame, tessivox.Format(system=1, four_channel=1, independent=1, channel=0))
    assert status == 0 and out.shape == (1296, 1)


def test_frame_errors_carry_the_status():
    with pytest.raises(tessivox.FrameError) as e:
        tessivox.audio_info(bytes(144000))
    assert e.value.status == 2
    status, pcm, _ = tessivox.decode_frame(bytes(144000))
    assert status == 2 and pcm.shape[0] == 0


def test_params_read_back_every_field():
    p = tessivox.AudioParams(system=1, qu=1, smp=2, second_block=1)
    assert (p.system, p.qu, p.smp, p.second_block) == (1, 1, 2, 1)
    assert p.reserved == [0] * 11
    assert "system=1" in repr(p)
