"""The report pages of the shipped damaged sample and of a merge of the two shipped captures, in a real browser."""
import json
import os
import pathlib
import re
import subprocess
import sys
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from page_browser import chromium, close, requests  # noqa: E402

TOOL = os.environ["TESSIVOX_TOOL"]
SAMPLES = pathlib.Path(os.environ["TESSIVOX_SAMPLES"])
SAMPLE = SAMPLES / "tape-damaged.dv"
SCRATCH = pathlib.Path(os.environ["TESSIVOX_SCRATCH"])


def open_page(cls, name, args):
    """Runs the tool with a report and a page named `name`, and opens the page in a fresh browser."""
    SCRATCH.mkdir(parents=True, exist_ok=True)
    cls.page = SCRATCH / f"{name}.html"
    cls.report = SCRATCH / f"{name}.json"
    for f in (cls.page, cls.report):
        f.unlink(missing_ok=True)
    # Inputs named as a user in the project's folder names them, so the page shows no path of this machine.
    subprocess.run([TOOL, *args, "--report", str(cls.report), "--html", str(cls.page)], capture_output=True,
                   cwd=SAMPLES.parent)
    cls.url = cls.page.resolve().as_uri()
    cls.d = chromium()
    cls.d.get("about:blank")
    cls.d.get_log("performance")  # what the browser's own start asked for
    cls.d.get(cls.url)
    WebDriverWait(cls.d, 20).until(lambda d: d.execute_script("return document.body.dataset.drawn === 'true'"))


class ReportPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        open_page(cls, "tape-damaged", ["info", "-q", f"samples/{SAMPLE.name}"])

    @classmethod
    def tearDownClass(cls):
        cls.d.save_screenshot(str(SCRATCH / "tape-damaged.png"))
        close(cls.d)

    def test_embeds_the_report_byte_for_byte(self):
        html = self.page.read_text()
        embedded = re.search(r'<script type="application/json" id="tessivox-report">(.*?)</script>', html, re.S)
        self.assertIsNotNone(embedded)
        self.assertEqual(embedded.group(1).replace("\\u003c", "<"), self.report.read_text())
        self.assertNotIn("http://", html.replace("http://www.w3.org", ""))

    def test_no_console_errors_and_no_requests(self):
        errors = [e for e in self.d.get_log("browser") if e["level"] in ("SEVERE", "ERROR")]
        self.assertEqual(errors, [])
        self.assertEqual(requests(self.d, self.url), [])

    def test_lists_the_damaged_frames(self):
        items = self.d.find_elements(By.CSS_SELECTOR, "#to-check li")
        frames = [li.get_attribute("data-frame") for li in items]
        report = json.loads(self.report.read_text())
        expected = [str(e["frame"]) if e["status"] != "junk" else "junk" for e in report["frame_list"]
                    if e["status"] != "ok" or sum(e.get("invalid_samples", [])) or
                    sum(e.get("filled_blocks", {}).get(k, 0) for k in ("even", "odd"))]
        self.assertEqual(frames, expected)
        self.assertIn("2", frames)
        self.assertIn("junk", frames)

    def test_clicking_a_frame_shows_its_entry(self):
        item = self.d.find_element(By.CSS_SELECTOR, '#to-check li[data-frame="5"]')
        item.click()
        detail = self.d.find_element(By.ID, "frame-detail").text
        self.assertIn("frame 5", detail)
        self.assertIn("721000", detail)
        self.assertIn("borrowed", detail)

    def test_draws_the_timeline_and_the_header(self):
        self.assertGreater(self.d.execute_script("return document.querySelector('#timeline canvas').width"), 100)
        self.assertEqual(self.d.find_element(By.ID, "verdict").text, "damaged")
        self.assertIn("2 segment(s)", self.d.find_element(By.ID, "facts").text)


class MergePage(unittest.TestCase):
    """merge-a.dv lacks tape frame 7 and lost half of frame 2; merge-b.dv lacks frame 0, nulled a sequence of
    frame 3 and gave frame 7."""

    @classmethod
    def setUpClass(cls):
        open_page(cls, "merged", ["merge", "-q", "samples/merge-a.dv", "samples/merge-b.dv",
                                  str(SCRATCH / "merged.wav")])
        cls.entries = json.loads(cls.report.read_text())["frame_list"]

    @classmethod
    def tearDownClass(cls):
        cls.d.save_screenshot(str(SCRATCH / "merged.png"))
        close(cls.d)

    def test_no_console_errors_and_no_requests(self):
        errors = [e for e in self.d.get_log("browser") if e["level"] in ("SEVERE", "ERROR")]
        self.assertEqual(errors, [])
        self.assertEqual(requests(self.d, self.url), [])

    def test_embeds_the_merge_report_byte_for_byte(self):
        embedded = re.search(r'<script type="application/json" id="tessivox-report">(.*?)</script>',
                             self.page.read_text(), re.S)
        self.assertIsNotNone(embedded)
        self.assertEqual(embedded.group(1).replace("\\u003c", "<"), self.report.read_text())

    def pixel(self, lane, frame, where):
        """The colour at tape frame `frame` of `lane`, near its top or its bottom, as #rrggbb."""
        return self.d.execute_script("""
            const [lane, frame, where] = arguments;
            const c = document.querySelector('#timeline canvas');
            const g = JSON.parse(c.dataset.lanes), total = arguments[3];
            const [, y, h] = g.lanes.find((l) => l[0] === lane);
            const r = c.width / c.clientWidth;
            const x = g.left + (frame + 0.5) * g.width / total;
            const p = c.getContext('2d').getImageData(Math.round(x * r), Math.round((where === 'top' ? y + 2 : y + h - 2) * r), 1, 1).data;
            return '#' + [p[0], p[1], p[2]].map((v) => v.toString(16).padStart(2, '0')).join('');
        """, lane, frame, where, len(self.entries))

    def test_a_lane_per_capture_shows_where_it_was_held_damaged_and_chosen(self):
        css = lambda name: self.d.execute_script(
            f"return getComputedStyle(document.documentElement).getPropertyValue('--{name}').trim()")
        background = "#f3f3f5"
        chosen = {e["frame"]: e["chosen"] for e in self.entries}
        self.assertEqual(chosen[7], [1, 1])
        self.assertEqual(self.pixel("capture 1", 7, "top"), background)  # A lacks tape frame 7
        self.assertEqual(self.pixel("capture 2", 0, "top"), background)  # B lacks tape frame 0
        self.assertEqual(self.pixel("capture 2", 7, "top"), css("chosen"))
        self.assertEqual(self.pixel("capture 1", 0, "top"), css("chosen"))
        self.assertEqual(self.pixel("capture 2", 1, "top"), css("copy"))  # held, not chosen
        self.assertEqual(self.pixel("capture 1", 2, "bottom"), css("invalid"))  # A's head clog
        self.assertEqual(self.pixel("capture 2", 2, "bottom"), css("copy"))
        self.assertEqual(self.pixel("capture 2", 3, "bottom"), css("filled"))  # B's nulled sequence

    def test_lists_the_captures_and_the_remaining_damage(self):
        rows = [r.text for r in self.d.find_elements(By.CSS_SELECTOR, "#captures tr")]
        self.assertEqual(len(rows), 3, rows)
        self.assertIn("samples/merge-a.dv", rows[1])
        frames = [li.get_attribute("data-frame") for li in self.d.find_elements(By.CSS_SELECTOR, "#to-check li")]
        self.assertIn("6", frames)  # both captures lost the same four samples
        self.d.find_element(By.CSS_SELECTOR, '#to-check li[data-frame="6"]').click()
        detail = self.d.find_element(By.ID, "frame-detail").text
        self.assertIn("copies", detail)
        self.assertIn("invalid_samples_by_input", detail)


if __name__ == "__main__":
    unittest.main()
