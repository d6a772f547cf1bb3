"""The report page of the shipped damaged sample, in a real browser."""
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
SAMPLE = pathlib.Path(os.environ["TESSIVOX_SAMPLES"]) / "tape-damaged.dv"
SCRATCH = pathlib.Path(os.environ["TESSIVOX_SCRATCH"])


class ReportPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        SCRATCH.mkdir(parents=True, exist_ok=True)
        cls.page = SCRATCH / "tape-damaged.html"
        cls.report = SCRATCH / "tape-damaged.json"
        for f in (cls.page, cls.report):
            f.unlink(missing_ok=True)
        # Named as a user in the project's folder names it, so the page shows no path of this machine.
        subprocess.run([TOOL, "info", "-q", f"samples/{SAMPLE.name}", "--report", str(cls.report), "--html",
                        str(cls.page)], capture_output=True, cwd=SAMPLE.parent.parent)
        cls.url = cls.page.resolve().as_uri()
        cls.d = chromium()
        cls.d.get("about:blank")
        cls.d.get_log("performance")  # what the browser's own start asked for
        cls.d.get(cls.url)
        WebDriverWait(cls.d, 20).until(lambda d: d.execute_script("return document.body.dataset.drawn === 'true'"))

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


if __name__ == "__main__":
    unittest.main()
