#!/usr/bin/env python3
"""The page in headless Chromium against the desktop program's --render.

page_test.py PAGE VESKORAD: opens PAGE (build/web/veskorad.html) from the disk and checks its
pictures pixel by pixel against VESKORAD --render at the same fields, style and size, its drag and
wheel against --render at the texts they write, the objects of an example and one added in the
page, a parameter's slider, a link with objects and parameters, the letters the browser draws
(the pictures compared outside their boxes), a message, Stop, a link's round trip and a refused
link. Prints one line a check; exits 1 when any fails. A check whose pixels differ
because of the numbers is reported with its count and place, and counts as failed unless it is
listed in KNOWN_DIFFERENCES."""

import base64
import io
import os
import subprocess
import sys
import tempfile
import time
import urllib.parse

from PIL import Image, ImageChops, ImageDraw
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin

WIDTH, HEIGHT = 600, 400
SIZE = f"size={WIDTH}x{HEIGHT}"
# The pictures that the browser's numbers draw differently for now, with the reason.
KNOWN_DIFFERENCES = {}

failures = []


def report(name, ok, detail=""):
    print(f"{'ok  ' if ok else 'FAIL'} {name}{': ' + detail if detail else ''}")
    if not ok:
        failures.append(name)


class Page:
    def __init__(self, path, profile):
        options = Options()
        options.binary_location = os.environ.get("VESKORAD_CHROMIUM", "/usr/bin/chromium")
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--force-device-scale-factor=1",
                         f"--window-size=1300,900", f"--user-data-dir={profile}"):
            options.add_argument(argument)
        self.driver = webdriver.Chrome(service=Service(os.environ.get("VESKORAD_CHROMEDRIVER", "/usr/bin/chromedriver")),
                                       options=options)
        self.url = "file://" + os.path.abspath(path)

    def open(self, fragment=""):
        # A new document each time: a changed fragment alone would not reload the page.
        self.driver.get("about:blank")
        self.driver.get(self.url + ("#" + fragment if fragment else ""))
        self.wait("window.veskorad && window.veskorad.times.firstPicture !== null")

    def wait(self, condition, seconds=20):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.driver.execute_script(f"return !!({condition})"):
                return True
            time.sleep(0.02)
        raise TimeoutError(condition)

    def idle(self):
        self.wait("!window.veskorad.busy && !window.veskorad.queued")

    def picture(self):
        data = self.driver.execute_script(
            "const c = document.getElementById('picture');"
            "const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
            "let s = ''; for (let i = 0; i < d.length; i += 32768) s += String.fromCharCode.apply(null, d.subarray(i, i + 32768));"
            "return [c.width, c.height, btoa(s)];")
        return Image.frombytes("RGBA", (data[0], data[1]), base64.b64decode(data[2])).convert("RGB")

    def field(self, name):
        return self.driver.execute_script(
            "const i = window.veskorad.description.fields.findIndex(f => f.name === arguments[0]);"
            "return document.getElementById('field' + i).value;", name)

    def boxes(self):
        """The boxes of the letters that the engine laid out for the picture shown."""
        return [tuple(t["box"]) for t in self.texts()]

    def texts(self):
        return self.driver.execute_script("return window.veskorad.texts")

    def link(self):
        """The fragment that Copy link writes for what is shown."""
        self.driver.execute_script("window.veskorad.lastLink = null")
        self.driver.find_element("id", "link").click()
        self.wait("window.veskorad.lastLink")
        return self.driver.execute_script("return window.veskorad.lastLink").split("#", 1)[1]

    def message(self):
        return self.driver.find_element("id", "message").text

    def quit(self):
        self.driver.quit()


def render(veskorad, args, folder):
    out = os.path.join(folder, "desktop.png")
    env = dict(os.environ, VESKORAD_FONT="/nonexistent/no-font.ttf", XDG_CONFIG_HOME=folder)
    # Before the options: after a further object's start only its own options may come.
    run = subprocess.run([veskorad, "--size", f"{WIDTH}x{HEIGHT}", "--render", out, *args], env=env,
                         capture_output=True, text=True)
    return Image.open(out).convert("RGB"), run


def masked(picture, boxes):
    """The picture with the letters' boxes painted over, so that only the pixels outside them count."""
    picture = picture.copy()
    draw = ImageDraw.Draw(picture)
    for left, top, right, bottom in boxes:
        draw.rectangle((left, top, right, bottom), fill=(255, 0, 255))
    return picture


def compare(name, page_picture, desktop_picture, boxes=()):
    """Pixel-equal outside the boxes of the letters that the browser draws (the desktop's picture
    is drawn without a font, so it has none)."""
    if page_picture.size != desktop_picture.size:
        report(name, False, f"sizes {page_picture.size} and {desktop_picture.size}")
        return
    page_picture, desktop_picture = masked(page_picture, boxes), masked(desktop_picture, boxes)
    box = ImageChops.difference(page_picture, desktop_picture).getbbox()
    if box is None:
        report(name, True, "pixel-equal to --render")
        return
    differing = sum(1 for p in ImageChops.difference(page_picture, desktop_picture).getdata() if p != (0, 0, 0))
    known = KNOWN_DIFFERENCES.get(name)
    detail = f"{differing} pixels differ from --render, within {box}"
    if known:
        print(f"KNOWN {name}: {detail} ({known})")
    else:
        report(name, False, detail)


def arguments(fragment):
    """The command line's options for a link's items, in order: --ITEM each, decoded."""
    return ["--" + urllib.parse.unquote(item) for item in fragment.split("&") if item]


def main():
    page_path, veskorad = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        page = Page(page_path, os.path.join(folder, "profile"))
        try:
            run_checks(page, veskorad, folder)
        finally:
            page.quit()
    if failures:
        print(f"{len(failures)} checks failed: {', '.join(failures)}")
        return 1
    return 0


def run_checks(page, veskorad, folder):
    page.open(SIZE)
    compare("the default picture", page.picture(), render(veskorad, [], folder)[0])

    for fragment, args in (("example=klein&hidden&shade&steps=80&alpha=40",
                            ["--example", "klein", "--hidden", "--shade", "--steps", "80", "--alpha", "40"]),
                           ("example=seashell", ["--example", "seashell"]),
                           ("example=tori&axes", ["--example", "tori", "--axes"])):
        page.open(fragment + "&" + SIZE)
        compare(f"#{fragment}", page.picture(), render(veskorad, args, folder)[0], page.boxes())

    # An example with further objects shows them in the list and draws them as the desktop does.
    page.open("example=levels&" + SIZE)
    names = page.driver.execute_script(
        "return [...document.querySelectorAll('#object-list > div')].map(d => d.textContent.trim())")
    report("an example's objects are listed", len(names) == 7 and names[1] == "curve 'level 1 right'", str(names))
    compare("#example=levels", page.picture(), render(veskorad, ["--example", "levels"], folder)[0], page.boxes())

    # A curve added in the page draws as the command line of its link draws it.
    page.open(SIZE)
    page.driver.execute_script(
        "const add = document.getElementById('add-object'); add.value = 'curve';"
        "add.dispatchEvent(new Event('change'));")
    page.wait("window.veskorad.scene.objects.length === 1")
    page.idle()
    fragment = page.link()
    report("an added curve is in the link", "&curve=curve%201&line-color=" in fragment, fragment)
    compare("a curve added in the page", page.picture(), render(veskorad, arguments(fragment), folder)[0], page.boxes())

    # A slider's position gives the value that --set draws, by the desktop's rule of positions.
    page.open("example=wave&" + SIZE)
    page.driver.execute_script(
        "const s = document.getElementById('slider-t'); s.value = 17; s.dispatchEvent(new Event('input'));")
    page.wait("document.getElementById('value-t').textContent === '1.7'")
    page.idle()
    value = page.driver.find_element("id", "value-t").text
    compare("a slider moved to t = 1.7", page.picture(),
            render(veskorad, ["--example", "wave", "--set", f"t={value}"], folder)[0], page.boxes())

    # The newest value wins: a slow plot for an older one is ended, and the picture is the newest's.
    page.open("example=wave&" + SIZE)
    page.driver.execute_script(
        "window.steps = [document.getElementById('rsteps').value, document.getElementById('ssteps').value];"
        "document.getElementById('rsteps').value = 2000; document.getElementById('ssteps').value = 2000;"
        "const s = document.getElementById('slider-t'); s.value = 5; s.dispatchEvent(new Event('input'));")
    time.sleep(0.4)
    busy = page.driver.execute_script("return window.veskorad.busy")
    started = time.monotonic()
    page.driver.execute_script(
        "document.getElementById('rsteps').value = window.steps[0]; document.getElementById('ssteps').value = window.steps[1];"
        "const s = document.getElementById('slider-t'); s.value = 9; s.dispatchEvent(new Event('input'));")
    page.wait("document.getElementById('value-t').textContent === '0.9'")
    page.idle()
    drawn_in = time.monotonic() - started
    report("a slow plot for an older value is ended", busy and drawn_in < 2,
           f"busy before the move {busy}, the newest drawn {drawn_in * 1000:.0f} ms after it")
    compare("the newest value of a slider wins", page.picture(),
            render(veskorad, ["--example", "wave", "--set", "t=0.9"], folder)[0], page.boxes())

    # A link with objects, a parameter and y2=auto draws as its command line, and round-trips.
    scene = (SIZE + "&example=tori&set=t%3D1.5&y2=auto&curve=helix&z=r/3&line-width=2&graph=saddle&z=x*y/4"
             "&shade&hide&surface=ring&x=2*cos(r)")
    page.open(scene)
    before, boxes = page.picture(), page.boxes()
    compare("a link with objects and a parameter", before, render(veskorad, arguments(scene), folder)[0], boxes)
    fragment = page.link()
    page.open(fragment)
    same = ImageChops.difference(before, page.picture()).getbbox() is None
    objects = page.driver.execute_script("return window.veskorad.scene.objects.map(o => o.name + (o.visible ? '' : ' hidden'))")
    report("a link with objects and a parameter round-trips",
           same and page.link() == fragment and objects == ["upright ring", "helix", "saddle hidden", "ring"] and
           fragment.startswith("example=tori&") and "set=t%3D1.5" in fragment and "y2=auto" in fragment,
           f"{fragment} {objects}")

    # The letters: drawn by the browser inside the boxes the engine laid them out in, and the
    # pixels outside those boxes as the desktop draws them.
    page.open("axes&box&title=T&" + SIZE)
    picture, texts = page.picture(), page.texts()
    desktop = render(veskorad, ["--axes", "--box", "--title", "T"], folder)[0]
    compare("--axes --box --title T outside the letters", picture, desktop, [tuple(t["box"]) for t in texts])
    inside = [t for t in texts if t["box"][0] >= 0 and t["box"][1] >= 0 and t["box"][2] < WIDTH and t["box"][3] < HEIGHT]
    inkless = [t["text"] for t in inside
               if ImageChops.difference(*(p.crop((t["box"][0], t["box"][1], t["box"][2] + 1, t["box"][3] + 1))
                                          for p in (picture, desktop))).getbbox() is None]
    words = sorted({t["text"] for t in texts} & {"T", "x", "y", "z"})
    report("the letters are drawn in their boxes", len(inside) > 10 and not inkless and words == ["T", "x", "y", "z"],
           f"{len(inside)} of {len(texts)} texts inside the picture, without ink: {inkless}")

    # A drag of 10 pixels right and 6 down turns by 5 degrees and -3 degrees, as the view does.
    page.open(SIZE)
    canvas = page.driver.find_element("id", "picture")
    ActionChains(page.driver).move_to_element(canvas).click_and_hold().move_by_offset(10, 6).release().perform()
    page.idle()
    alpha, beta = page.field("alpha"), page.field("beta")
    report("a drag writes the angles", (alpha, beta) == ("35", "32"), f"alpha {alpha}, beta {beta}")
    compare("the picture after a drag", page.picture(), render(veskorad, ["--alpha", alpha, "--beta", beta], folder)[0],
            page.boxes())

    # One notch forward at the pixel (150, 100) keeps the plane point there, at 0.8 of the window.
    page.open(SIZE)
    canvas = page.driver.find_element("id", "picture")
    ActionChains(page.driver).scroll_from_origin(ScrollOrigin.from_element(canvas, 150 - WIDTH // 2, 100 - HEIGHT // 2),
                                                 0, -120).perform()
    page.idle()
    window = [page.field(n) for n in ("x1", "x2", "y1", "y2")]
    width = float(window[1]) - float(window[0])
    report("a wheel step zooms the window", abs(width - 12.8) < 0.01, f"x1..y2 {window}")
    compare("the picture after a wheel step", page.picture(),
            render(veskorad, ["--x1", window[0], "--x2", window[1], "--y1", window[2], "--y2", window[3]], folder)[0])

    # A formula with a message shows the command line's two lines.
    page.open("x=sqrt(-1-r)&" + SIZE)
    _, run = render(veskorad, ["--x", "sqrt(-1-r)"], folder)
    report("a formula's message", page.message() == run.stderr.strip(), repr(page.message()))

    # A slow formula can be stopped, and the page goes on drawing.
    page.open(SIZE)
    page.driver.execute_script(
        "const i = window.veskorad.description.fields.findIndex(f => f.name === 'x');"
        "document.getElementById('field' + i).value = '1.0000001^2000000*sin(r)';"
        "document.getElementById('rsteps').value = 2000; document.getElementById('ssteps').value = 2000;"
        "document.getElementById('start').click();")
    time.sleep(1)
    busy = page.driver.execute_script("return window.veskorad.busy")
    started = time.monotonic()
    page.driver.find_element("id", "stop").click()
    page.idle()
    stopped_in = time.monotonic() - started
    report("a slow formula can be stopped", busy and page.message().startswith("Stopped") and stopped_in < 2,
           f"busy before Stop {busy}, the page idle {stopped_in * 1000:.0f} ms after it")
    page.driver.execute_script(
        "const i = window.veskorad.description.fields.findIndex(f => f.name === 'x');"
        "document.getElementById('field' + i).value = 'sin(r)*(4+2*cos(s))';"
        "document.getElementById('rsteps').value = 50; document.getElementById('ssteps').value = 50;"
        "window.veskorad.times.lastPlotMs = null; document.getElementById('start').click();")
    page.wait("window.veskorad.times.lastPlotMs !== null")
    page.idle()
    compare("the picture after a stop", page.picture(), render(veskorad, [], folder)[0])

    # A link round-trips: the page it opens shows the same fields and pixels.
    page.open("example=klein&hidden&shade&steps=80&alpha=40&" + SIZE)
    before = page.picture()
    fields = [page.field(n) for n in ("x", "alpha", "d")]
    page.driver.find_element("id", "link").click()
    page.wait("window.veskorad.lastLink")
    link = page.driver.execute_script("return window.veskorad.lastLink")
    page.open(link.split("#", 1)[1])
    same = ImageChops.difference(before, page.picture()).getbbox() is None
    fragment = link.split("#", 1)[1]
    report("a link round-trips", same and fields == [page.field(n) for n in ("x", "alpha", "d")] and
           fragment.startswith("example=klein&"), fragment)

    # #picture shows the picture alone, at its size.
    page.open("picture&" + SIZE)
    shown = page.driver.execute_script(
        "const visible = (id) => document.getElementById(id).offsetParent !== null;"
        "const c = document.getElementById('picture');"
        "return [visible('panel'), visible('toolbar'), visible('picture'), c.clientWidth, c.clientHeight];")
    report("#picture shows the picture alone", shown == [False, False, True, WIDTH, HEIGHT], str(shown))

    # A refused link shows the command line's message and still a picture.
    page.open("foo=1&" + SIZE)
    _, run = render(veskorad, ["--foo=1"], folder)
    expected = run.stderr.splitlines()[0].removeprefix("veskorad: ")
    report("a bad link gets the command line's message", page.message().splitlines()[0] == expected,
           repr(page.message().splitlines()[0]))


if __name__ == "__main__":
    sys.exit(main())
