#!/usr/bin/env python3
"""The page in headless Chromium: from opening the file to the first picture, the default
picture's plot in the worker, and a drag step (a turn of one pixel, drawn again from the record).
Usage: bench/page_start.py PAGE [ROUNDS]  (PAGE: build/web/veskorad.html, from tools/web)"""

import os
import statistics
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service


def main():
    page, rounds = os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 21
    with tempfile.TemporaryDirectory() as profile:
        options = Options()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--force-device-scale-factor=1",
                         f"--user-data-dir={profile}"):
            options.add_argument(argument)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        first, plots, steps = [], [], []
        try:
            for _ in range(rounds):
                driver.get("about:blank")
                driver.get("file://" + page + "#size=600x400")
                while not driver.execute_script("return !!(window.veskorad && window.veskorad.times.firstPicture)"):
                    time.sleep(0.005)
                times = driver.execute_script("return window.veskorad.times")
                first.append(times["firstPicture"])
                plots.append(times["lastPlotMs"])
            for _ in range(rounds):
                steps.append(driver.execute_async_script(
                    "const done = arguments[0], p = window.veskorad, start = performance.now();"
                    "p.draw('turn', { dx: 1, dy: 0 });"
                    "const wait = () => (p.busy ? setTimeout(wait, 0) : done(performance.now() - start)); wait();"))
        finally:
            driver.quit()
    size = os.path.getsize(page)
    print(f"page: {size} bytes ({size / 2**20:.2f} MiB)")
    for name, values in (("opening the file to the first picture", first),
                         ("the default picture's plot in the worker", plots),
                         ("a drag step, request to picture", steps)):
        print(f"{name}: median {statistics.median(values):.1f} ms, min {min(values):.1f}, max {max(values):.1f} "
              f"of {len(values)}")


if __name__ == "__main__":
    main()
