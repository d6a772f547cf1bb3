"""The report schema against the golden reports of the damaged sample and of a
merge: the reports and the documents of the other runs (filled frames, merges,
the sound's own fields) match; a renamed, mistyped or missing field does not."""
import copy
import json
import pathlib
import unittest

from jsonschema import Draft202012Validator

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCHEMA = json.loads((ROOT / "schema" / "report.schema.json").read_text())
GOLDEN = json.loads((ROOT / "tests" / "golden" / "tape-damaged.json").read_text())
MERGE_GOLDEN = json.loads((ROOT / "tests" / "golden" / "merge.json").read_text())
VALIDATOR = Draft202012Validator(SCHEMA)


def first(report, status):
    return next(e for e in report["frame_list"] if e["status"] == status)


def rename(d, old, new):
    d[new] = d.pop(old)


# Each changes a copy of the golden report into one the tool could also write.
VALID = {
    "as written": lambda r: None,
    "filled frames": lambda r: (
        r["frame_list"].append({"frame": None, "offset": 1153000, "system": "625/50", "status": "filled",
                                "sample_frames": 1920, "timecode": "00:00:00:05"}),
        r["events"].append({"frame": 5, "kind": "timecode_gap", "from": "00:00:00:03", "to": "00:00:00:05",
                            "missing": 1, "filled": 1})),
    "a truncated frame and a lost one": lambda r: r["frame_list"].extend([
        {"frame": 9, "offset": 1203000, "system": "625/50", "status": "truncated", "length": 50000},
        dict(first(r, "ok"), frame=10, status="lost", missing_blocks={"all": 1800, "audio": 108})]),
    "recording start without timecode": lambda r: r["events"].append(
        {"frame": 2, "kind": "recording_start", "cause": "recorded_jump", "from": None, "to": None,
         "recorded_from": "1970-01-01 00:00:00", "recorded_to": "2004-05-06"}),
    "merge": lambda r: (
        r.update(inputs=["a.dv", "b.dv"]),
        first(r, "ok").update(copies=[0, None], chosen=[0, None], invalid_samples_by_input=[10, None],
                              filled_blocks_by_input=[2, None], disagreements=3),
        r.update(input_size=[1203000, None],
                 input_hash=[{"algorithm": "md5", "value": "0123456789abcdef0123456789abcdef"}] * 2),
        r["summary"].update(invalid_samples_by_input=[10, 0], frames_from_input=[7, 1], frames_in_input=[8, 8],
                            disagreements=3,
                            recapture=[{"first_frame": 2, "last_frame": 2, "first_timecode": "00:00:00:02",
                                        "last_timecode": None, "invalid_samples": 12}])),
    "an input that changed": lambda r: r.update(
        input_changed={"offset": 1000000, "size_at_open": 1203000, "bytes_read": 1203000, "size_at_end": 1000000}),
    "the sound's own fields": lambda r: (
        first(r, "ok").update(peak_dbfs=[-6.5, None], rms_dbfs=[-20.25, None]),
        r["segments"][0].update(loudness={"integrated": -23.0, "range": 4.5, "true_peak": -1.0,
                                          "max_momentary": -18.0, "max_short_term": None},
                                channel_stats=[{"peak_dbfs": -6.5, "clipped_samples": 0, "dc_offset": 0.001}],
                                file_md5="0" * 32, file_sha256="f" * 64),
        r["events"].append({"frame": 0, "kind": "silence", "frames": 100}),
        r["summary"]["events"].update(silence=1),
        r.update(tool={"name": "tessivox", "version": "1.0.0", "command": ["tessivox", "info", "x.dv"]},
                 created="2026-12-25T21:00:00Z", input_size=1203000,
                 input_hash={"algorithm": "md5", "value": "0123456789abcdef0123456789abcdef"})),
}

INVALID = {
    "no schema_version": lambda r: r.pop("schema_version"),
    "another schema_version": lambda r: r.update(schema_version=2),
    "a top-level field misspelt": lambda r: rename(r, "input_kind", "inputKind"),
    "an unknown top-level field": lambda r: r.update(inputt=["a.dv"]),
    "a frame field renamed": lambda r: rename(first(r, "ok"), "invalid_samples", "invalid"),
    "a frame field missing": lambda r: first(r, "recovered").pop("pack_copies"),
    "an unknown status": lambda r: first(r, "ok").update(status="okay"),
    "an offset as text": lambda r: first(r, "ok").update(offset="0"),
    "a negative count": lambda r: first(r, "ok").update(sample_frames=-1),
    "a timecode of another form": lambda r: first(r, "ok").update(timecode="0:00:00:00"),
    "a pack field out of its bits": lambda r: first(r, "ok")["aaux_source"].update(LF=2),
    "a pack field renamed": lambda r: rename(first(r, "ok")["aaux_source_control"], "REC_ST", "REC_START"),
    "junk with a frame's fields": lambda r: first(r, "junk").update(sample_frames=0),
    "a truncated frame without its length": lambda r: r["frame_list"].append(
        {"frame": 9, "offset": 1203000, "system": "625/50", "status": "truncated"}),
    "a merge entry without its choice": lambda r: first(r, "ok").update(copies=[0]),
    "a merge entry without each copy's damage": lambda r: first(r, "ok").update(copies=[0], chosen=[0],
                                                                                 disagreements=0),
    "input sizes as text": lambda r: r.update(input_size=["1203000"]),
    "an input digest without its algorithm": lambda r: r.update(input_hash=[{"value": "0" * 64}]),
    "an unknown event": lambda r: r["events"].append({"frame": 1, "kind": "timecode_skip"}),
    "an event field renamed": lambda r: rename(r["events"][0], "from", "from_timecode"),
    "a segment rate no DV has": lambda r: r["segments"][0].update(sample_rate=22050),
    "a segment field missing": lambda r: r["segments"][1].pop("drift"),
    "a status count missing": lambda r: r["summary"]["frames_by_status"].pop("lost"),
    "missing blocks as one number": lambda r: first(r, "ok").update(missing_blocks=0),
    "an unknown error mode": lambda r: r["summary"].update(errors="mute"),
    "resampled without its file": lambda r: r.update(resampled={"sample_rate": 48000}),
    "input_changed missing": lambda r: r.pop("input_changed"),
    "input_changed without its offset": lambda r: r.update(
        input_changed={"size_at_open": 1203000, "bytes_read": 1203000, "size_at_end": 1000000}),
}


class Schema(unittest.TestCase):
    def test_the_schema_is_well_formed(self):
        Draft202012Validator.check_schema(SCHEMA)

    def test_documents_the_tool_writes_match(self):
        for name, change in VALID.items():
            with self.subTest(name):
                report = copy.deepcopy(GOLDEN)
                change(report)
                errors = [f"{e.json_path}: {e.message}" for e in VALIDATOR.iter_errors(report)]
                self.assertEqual(errors, [])

    def test_the_golden_merge_report_matches(self):
        errors = [f"{e.json_path}: {e.message}" for e in VALIDATOR.iter_errors(MERGE_GOLDEN)]
        self.assertEqual(errors, [])

    def test_a_changed_field_is_caught(self):
        for name, change in INVALID.items():
            with self.subTest(name):
                report = copy.deepcopy(GOLDEN)
                change(report)
                self.assertFalse(VALIDATOR.is_valid(report), name)


if __name__ == "__main__":
    unittest.main()
