"""Validates every report the tests wrote in this ctest run against the report schema.

    validate_reports.py SCHEMA STAMP ROOT...

Every .json file under the ROOTs that is newer than STAMP (touched when the run
starts) and whose text opens an object is a report: it must parse and match
SCHEMA. Other .json files are the placeholders tests write to see them left
alone. Every .html page's embedded report is checked the same way. Prints how
many reports each scratch directory gave; exits 1 on the first run with an
invalid one.
"""
import json
import os
import pathlib
import re
import sys

from jsonschema import Draft202012Validator

EMBEDDED = re.compile(r'<script type="application/json" id="tessivox-report">(.*?)</script>', re.S)


def reports(root, since):
    """(path, text) of each report under root written since `since`."""
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d != "CMakeFiles" and not d.startswith("."))
        for name in sorted(files):
            path = pathlib.Path(folder) / name
            if name.startswith(".") or path.suffix not in (".json", ".html"):
                continue
            try:
                if path.stat().st_mtime_ns < since:
                    continue
                text = path.read_text(encoding="utf-8", errors="replace")
            except OSError:
                continue
            if path.suffix == ".html":
                embedded = EMBEDDED.search(text)
                if embedded:
                    yield path, embedded.group(1).replace("\\u003c", "<")
            elif text.lstrip().startswith("{"):
                yield path, text


def scratch_of(path, root):
    """The scratch directory a report lies in, as counted: tests/stream/stream_scratch."""
    root = pathlib.Path(root)
    parts = path.relative_to(root).parts[:-1]
    upto = next((i + 1 for i, p in enumerate(parts) if p.endswith("scratch")), None)
    if upto is None:
        return f"{root.parent.name}/{root.name}"
    return "/".join((root.name,) + parts[:upto])


def main():
    schema_path, stamp, roots = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3:]
    schema = json.loads(pathlib.Path(schema_path).read_text())
    Draft202012Validator.check_schema(schema)
    validator = Draft202012Validator(schema)
    since = stamp.stat().st_mtime_ns if stamp.exists() else 0
    counts, failures = {}, 0
    for root in roots:
        for path, text in reports(root, since):
            key = scratch_of(path, root)
            counts[key] = counts.get(key, 0) + 1
            try:
                document = json.loads(text)
            except json.JSONDecodeError as e:
                failures += 1
                print(f"{path}: not JSON: {e}")
                continue
            errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
            if errors:
                failures += 1
                print(f"{path}: {len(errors)} mismatch(es) with {schema_path}")
                for e in errors[:5]:
                    print(f"  at {e.json_path}: {e.message[:300]}")
    total = sum(counts.values())
    print(f"validated {total} report(s) written since the run began:")
    for key in sorted(counts):
        print(f"  {key}: {counts[key]}")
    if failures:
        print(f"{failures} report(s) do not match the schema")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
