"""Tapes against the tool: the same report, byte for byte, and the same audio."""
import json
import re
import subprocess
import threading

import numpy as np
import pytest

import tessivox
from conftest import SAMPLES, read_wav_data

SAMPLE_FILES = ["tape-damaged.dv", "pal-32k-stereo.dv", "ntsc-48k-stereo.dv"]


def tool_decode(tool, sample, scratch, *options):
    out, report = scratch / "out.wav", scratch / "report.json"
    subprocess.run([tool, "decode", "-q", str(sample), str(out), "--report", str(report), *options],
                   check=False, capture_output=True)
    files = sorted(scratch.glob("out*.wav"))
    return report.read_text(), files


def without_run(report):
    """The report without what names the run: its time and the tool's command line."""
    report = re.sub(r'"created": "[^"]*"', '"created": null', report)
    return re.sub(r'"tool": \{[^}]*\}', '"tool": null', report)


def without_loudness(report):
    """The report without the segments' loudness."""
    return re.sub(r'"loudness": ?(null|\{[^}]*\})', '"loudness": null', report)


@pytest.mark.parametrize("name", SAMPLE_FILES)
@pytest.mark.parametrize("errors", ["hold", "interpolate"])
def test_tape_matches_the_tool(tool, scratch, name, errors):
    sample = SAMPLES / name
    decoded, files = tool_decode(tool, sample, scratch, "--errors", errors)
    # The tape writes no file, as info does: its report is info's, byte for byte, but for
    # the errors mode it records (info writes no audio and takes no --errors) and, in
    # another mode than info's, the loudness of the audio that mode gives.
    info = scratch / "info.json"
    subprocess.run([tool, "info", "-q", str(sample), "--report", str(info)], check=False, capture_output=True)
    tape = tessivox.open(str(sample), errors=errors)
    expected = info.read_text().replace('"errors":"hold"', f'"errors":"{errors}"')
    if errors == "hold":
        assert without_run(tape.report_json) == without_run(expected)
    else:
        assert without_loudness(without_run(tape.report_json)) == without_loudness(without_run(expected))
    # Each segment measured as decode measured its file, in the same mode.
    measured = [s["loudness"] for s in tape.report["segments"]]
    assert measured == [s["loudness"] for s in json.loads(decoded)["segments"]]
    assert all(m is not None for m in measured)
    assert len(tape.segments) == len(files)
    for segment, wav in zip(tape.segments, sorted(files, key=lambda p: (len(p.name), p.name))):
        data, channels = read_wav_data(wav)
        assert segment.channels == channels
        np.testing.assert_array_equal(segment.audio.reshape(-1), np.frombuffer(data, dtype="<i2"))
    rows = tape.frames
    assert len(rows) == len(tape.report["frame_list"])
    for row, entry in zip(rows, tape.report["frame_list"]):
        assert row["status"] == entry["status"]
        assert row["offset"] == entry["offset"]
        assert row["sample_frames"] == entry.get("sample_frames", 0)


def test_bytes_and_file_objects_decode_alike():
    path = SAMPLES / "tape-damaged.dv"
    by_path = tessivox.open(path)
    with open(path, "rb") as f:
        by_file = tessivox.open(f)
    by_bytes = tessivox.open(path.read_bytes())
    for other in (by_file, by_bytes):
        assert len(other.segments) == len(by_path.segments)
        for a, b in zip(other.segments, by_path.segments):
            np.testing.assert_array_equal(a.audio, b.audio)
            assert (a.sample_rate, a.system, a.first_frame, a.last_frame, a.drift) == \
                (b.sample_rate, b.system, b.first_frame, b.last_frame, b.drift)


def test_audio_is_held_without_a_copy():
    tape = tessivox.open(SAMPLES / "pal-32k-stereo.dv")
    audio = tape.segments[0].audio
    assert audio.dtype == np.int16 and audio.ndim == 2
    assert not audio.flags["OWNDATA"] and audio.base is not None


def test_levels_follow_the_audio():
    tape = tessivox.open(SAMPLES / "pal-32k-stereo.dv")
    seg = tape.segments[0]
    rows = tape.frames
    first = seg.audio[:rows["sample_frames"][0]].astype(np.float64)
    peak = 20 * np.log10(np.abs(first).max(axis=0) / 32768)
    np.testing.assert_allclose(rows["peak_dbfs"][0][:seg.channels], peak, rtol=1e-5)
    assert np.isnan(rows["peak_dbfs"][0][seg.channels:]).all()


@pytest.mark.parametrize("size", [1, 3, 100])
def test_stream_chunks_make_the_tape(size):
    path = SAMPLES / "tape-damaged.dv"
    tape = tessivox.open(path)
    chunks = list(tessivox.stream(path, frames=size))
    assert all(len(c.frames) <= size for c in chunks)
    for segment_number, segment in enumerate(tape.segments, start=1):
        audio = np.concatenate([c.audio for c in chunks if c.segment == segment_number])
        np.testing.assert_array_equal(audio, segment.audio)
    rows = np.concatenate([c.frames for c in chunks])
    np.testing.assert_array_equal(rows["offset"], tape.frames["offset"])
    np.testing.assert_array_equal(rows["invalid_samples"], tape.frames["invalid_samples"])


def test_a_stream_left_early_stops_its_decode():
    s = tessivox.stream(SAMPLES / "ntsc-48k-stereo.dv", frames=1)
    assert next(s).audio.shape[1] == 2
    del s


def test_write_makes_what_the_tool_makes(tool, scratch):
    sample = SAMPLES / "tape-damaged.dv"
    tape = tessivox.open(sample)
    tape.write(str(scratch / "py.wav"), report=str(scratch / "py.json"))
    report, files = tool_decode(tool, sample, scratch)
    py_files = sorted(scratch.glob("py-*.wav"))
    assert len(py_files) == len(files) == 2
    for a, b in zip(py_files, files):
        assert read_wav_data(a) == read_wav_data(b)
    tessivox.open(sample.read_bytes()).write(str(scratch / "bytes.wav"))
    for a, b in zip(sorted(scratch.glob("bytes-*.wav")), files):
        assert read_wav_data(a) == read_wav_data(b)


def test_two_threads_decode_at_once():
    path = SAMPLES / "tape-damaged.dv"
    expected = tessivox.open(path)
    results, errors = [None] * 4, []

    def work(i):
        try:
            results[i] = tessivox.open(path, jobs=2)
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for r in results:
        assert without_run(r.report_json) == without_run(expected.report_json)
        for a, b in zip(r.segments, expected.segments):
            np.testing.assert_array_equal(a.audio, b.audio)


def test_fill_gaps_follows_the_timecode(tool, scratch):
    """Frames a capture skipped: with fill_gaps each gets silence of its nominal length, as the tool gives."""
    sample = (SAMPLES / "pal-32k-stereo.dv").read_bytes()
    frames = [sample[i:i + 144000] for i in range(0, len(sample), 144000)]
    skipped = b"".join(frames[:3] + frames[5:])
    plain = tessivox.open(skipped)
    filled = tessivox.open(skipped, fill_gaps=True)
    assert len(filled.segments[0].audio) == len(plain.segments[0].audio) + 2 * 1280
    assert any(e["kind"] == "timecode_gap" for e in filled.events)
    assert list(filled.frames["status"]).count("filled") == 2
    path = scratch / "skipped.dv"
    path.write_bytes(skipped)
    subprocess.run([tool, "info", "-q", str(path), "--fill-gaps", "--report", str(scratch / "t.json")],
                   capture_output=True)
    assert without_run(tessivox.open(path, fill_gaps=True).report_json) == without_run((scratch / "t.json").read_text())


def test_merge_matches_the_tool(tool, scratch):
    captures = [SAMPLES / "merge-a.dv", SAMPLES / "merge-b.dv"]
    report = scratch / "merged.json"
    done = subprocess.run([tool, "merge", "-q", *map(str, captures), str(scratch / "merged.wav"), "--report",
                           str(report)], capture_output=True)
    assert done.returncode in (0, 1), done.stderr
    tape = tessivox.merge(captures)
    tool_report = __import__("json").loads(report.read_text())
    ours = tape.report
    for key in ("inputs", "frames", "segments"):
        if key == "segments":
            # The tool's file: its name, digests and loudness; the tape writes none.
            own = ("file", "file_md5", "file_sha256", "loudness")
            assert [{k: v for k, v in s.items() if k not in own} for s in ours[key]] == \
                [{k: v for k, v in s.items() if k not in own} for s in tool_report[key]]
        else:
            assert ours[key] == tool_report[key]
    assert ours["frame_list"] == tool_report["frame_list"]
    assert ours["summary"] == tool_report["summary"]
    copies = np.array([[-1 if c is None else c for c in e["copies"]] for e in tool_report["frame_list"]
                       if "copies" in e])
    np.testing.assert_array_equal(tape.frames["copies"][tape.frames["frame"] >= 0], copies)
    wavs = sorted(scratch.glob("merged*.wav"))
    for segment, wav in zip(tape.segments, wavs):
        data, _ = read_wav_data(wav)
        np.testing.assert_array_equal(segment.audio.reshape(-1), np.frombuffer(data, dtype="<i2"))
    tape.write(str(scratch / "again.wav"))
    for a, b in zip(sorted(scratch.glob("again*.wav")), wavs):
        assert read_wav_data(a) == read_wav_data(b)


def test_merge_refusals():
    with pytest.raises(tessivox.MergeError, match="different systems"):
        tessivox.merge([SAMPLES / "pal-32k-stereo.dv", SAMPLES / "ntsc-48k-stereo.dv"])
    with pytest.raises(ValueError, match="at least two"):
        tessivox.merge([SAMPLES / "merge-a.dv"])
