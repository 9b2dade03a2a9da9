#!/usr/bin/env python3
"""kxd serve's page in headless Chromium, for every sample descriptor and the
serve test fixture: every element of the capability document is drawn at its
grid position with its label, nothing in an element is clipped, shrunk or
unreadable at two window sizes and at device pixel ratio 1 and 2 (each
configuration is saved as a screenshot); the page shows only what the
document says the device has; a pressed button's frame shows in the frame
log under the element's label; the joystick sends repeated moves and a stop
on release, the zoom slider zooms the way the model's moves allow; radio
buttons reset the others of their group; check buttons follow the host
guide's meaning; the address field refuses an address the model cannot
carry; the header shows the device line's own state. Exits 77 (skipped)
when Chromium, its driver or Selenium is missing."""

import argparse
import glob
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

SKIP = 77

try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException, WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    print("SKIP: python3-selenium is not installed (apt-get install python3-selenium)")
    sys.exit(SKIP)

WAIT = 30  # seconds for anything the page does
# Window sizes (CSS pixels) and device pixel ratios of the screenshots.
WINDOWS = [("wide", 1500, 1000), ("narrow", 760, 1500)]
RATIOS = [1, 2]
MIN_CONTRAST = 4.5   # text against its background, as WCAG asks of body text
MIN_ICON_PX = 16     # a labelled element's image, in CSS pixels: the icons' own size
MIN_LABEL_PX = 8     # the smallest font a label may be set in to fit
FIXTURE_MODEL = "Serve Panel Fixture"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- the server ------------------------------------------------------------


class Serve:
    def __init__(self, kxd, directory, line="none"):
        self.process = subprocess.Popen(
            [kxd, "serve", directory, "--port", "0", "--line", line],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.url = self.process.stdout.readline().strip()
        m = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})", self.url)
        if not m:
            self.process.kill()
            raise Failure(f"kxd serve printed {self.url!r}, not its address: "
                          f"{self.process.stderr.read()}")
        self.base = f"http://127.0.0.1:{m.group(1)}"
        self.token = m.group(2)

    def api(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method)
        request.add_header("X-Kxd-Token", self.token)
        if body is not None:
            request.add_header("Content-Type", "application/json")
        with urllib.request.urlopen(request, timeout=10) as response:
            return json.loads(response.read())

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("kxd serve did not stop on SIGTERM")
        check(code == 0, f"kxd serve exited with {code}")


# ---- the document, read here independently of the page ---------------------


def parse_document(text):
    elements = []
    for i, m in enumerate(re.finditer(r"<element ([^>]*)>", text)):
        attrs = dict(re.findall(r"(\w+)='([^']*)'", m.group(1)))
        x, y = (int(n) for n in attrs["pos"].split(","))
        elements.append({"index": i, "x": x, "y": y, **attrs})
    aux = re.findall(r"<aux>(.*?)</aux>", text)
    presets = re.search(r"<presetRange>1-(\d+)</presetRange>", text)
    return {"elements": elements, "aux": aux, "ptz": "ptz='1'" in text,
            "ranges": "<panRange>" in text, "presets": int(presets.group(1)) if presets else 0}


def span(tiles):
    return {"2": (2, 1), "4": (2, 2), "8": (4, 2)}.get(tiles, (1, 1))


def is_plain_button(e):
    return (e.get("type") in ("button", "softkey") and re.fullmatch(r"\d+:\d+", e.get("id", ""))
            and "checked" not in e)


def is_toggle(e):
    return "checked" in e and re.fullmatch(r"\d+:\d+", e.get("id", ""))


# ---- the browser -----------------------------------------------------------


def start_browser(profile):
    chromium = shutil.which("chromium")
    chromedriver = shutil.which("chromedriver")
    if not chromium or not chromedriver:
        print("SKIP: chromium and chromium-driver are not installed "
              "(apt-get install chromium chromium-driver)")
        sys.exit(SKIP)
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-dev-shm-usage", f"--user-data-dir={profile}",
                 "--window-size=1500,1100"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service(executable_path=chromedriver), options=options)


def log_entries(driver, kind):
    return driver.execute_script(
        "return [...document.querySelectorAll('#log li.' + arguments[0])]"
        ".map(li => Object.assign({}, li.dataset, {what: li.querySelector('.what').textContent}));",
        kind)


def clear_log(driver):
    driver.find_element(By.ID, "clear-log").click()
    WebDriverWait(driver, WAIT).until(lambda d: not log_entries(d, "frame"))


def wait_for(driver, predicate, message):
    try:
        return WebDriverWait(driver, WAIT).until(lambda d: predicate(d))
    except TimeoutException:
        raise Failure(message)


def connected(driver):
    return "connected" in driver.find_element(By.ID, "connection").get_attribute("class").split()


def open_model(driver, model):
    # After a load or reload the model list arrives with the first API reply.
    wait_for(driver, lambda d: any(o.get_attribute("value") == model
                                   for o in Select(d.find_element(By.ID, "model")).options),
             f"{model}: the model list did not arrive")
    select = Select(driver.find_element(By.ID, "model"))
    selected = select.all_selected_options
    if not selected or selected[0].get_attribute("value") != model:
        select.select_by_value(model)
    wait_for(driver, lambda d: model in d.find_element(By.ID, "model-name").text
             and d.find_element(By.ID, "panel").get_attribute("data-instance") is not None,
             f"{model}: the panel was not drawn")
    return int(driver.find_element(By.ID, "panel").get_attribute("data-instance"))


def open_model_again(driver, model):
    driver.refresh()
    wait_for(driver, connected, "the page did not connect its event stream after a reload")
    return open_model(driver, model)


def node_of(driver, element):
    return driver.find_element(By.CSS_SELECTOR, f"#panel > [data-index='{element['index']}']")


def check_layout(driver, model, elements, aux):
    panel = driver.find_element(By.ID, "panel")
    cell = int(panel.get_attribute("data-cell"))
    gap = int(panel.get_attribute("data-gap"))
    drawn = driver.find_elements(By.CSS_SELECTOR, "#panel > .el")
    check(len(drawn) == len(elements),
          f"{model}: {len(drawn)} elements drawn, the document has {len(elements)}")
    for e in elements:
        node = node_of(driver, e)
        where = f"{model}: element {e['index']} ({e.get('id')}) at {e['x']},{e['y']}"
        check(node.is_displayed(), f"{where} is not displayed")
        box = driver.execute_script(
            "const n = arguments[0]; return [n.offsetLeft, n.offsetTop, n.offsetWidth, n.offsetHeight];",
            node)
        w, h = span(e.get("tiles"))
        check(box == [e["x"] * cell + gap // 2, e["y"] * cell + gap // 2, w * cell - gap, h * cell - gap],
              f"{where} is drawn at {box}")
        if e.get("label"):
            check(e["label"] in node.text, f"{where} does not show its label {e['label']!r}")
        if e.get("type") == "image" or (e.get("type") == "button" and "icon" not in e):
            wait_for(driver, lambda d: d.execute_script(
                "const i = arguments[0].querySelector('img'); return !i || (i.complete && i.naturalWidth > 0)"
                " || arguments[0].classList.contains('broken');", node), f"{where}: no image")
    shown = [li.text for li in driver.find_elements(By.CSS_SELECTOR, "#aux li")]
    check(shown == aux, f"{model}: aux texts {shown}, the document has {aux}")


# Everything the eye would find wrong with an element, measured in the page:
# content past the element's edges, a label cut or set too small, a
# labelled image shrunk below its own size, text below the contrast floor
# (against every colour of its background, gradients included).
FIT_SCRIPT = """
const parse = (text) => [...text.matchAll(/rgba?\\(([^)]*)\\)/g)].map((m) => {
  const p = m[1].split(',').map(Number);
  return { rgb: p.slice(0, 3), alpha: p.length > 3 ? p[3] : 1 };
});
const luminance = (rgb) => {
  const c = rgb.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
};
const contrast = (a, b) => {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
};
// The colours behind a text: those of the nearest box that paints any.
const backgrounds = (node) => {
  for (let n = node; n; n = n.parentElement) {
    const s = getComputedStyle(n);
    const colours = [...parse(s.backgroundImage), ...parse(s.backgroundColor)].filter((c) => c.alpha > 0);
    if (colours.length) return colours.map((c) => c.rgb);
  }
  return [[255, 255, 255]];
};
const problems = [];
for (const node of document.querySelectorAll('#panel > .el')) {
  const id = `element ${node.dataset.index} (${node.dataset.elementId})`;
  const box = node.getBoundingClientRect();
  const inner = { left: box.left + node.clientLeft, top: box.top + node.clientTop,
    right: box.left + node.clientLeft + node.clientWidth, bottom: box.top + node.clientTop + node.clientHeight };
  for (const child of node.querySelectorAll('*')) {
    const r = child.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    if (getComputedStyle(child).visibility === 'hidden') continue;
    if (r.left < inner.left - 0.5 || r.top < inner.top - 0.5 || r.right > inner.right + 0.5 ||
        r.bottom > inner.bottom + 0.5)
      problems.push(`${id}: ${child.className || child.tagName} reaches past the element's edge`);
  }
  for (const label of node.querySelectorAll('.label')) {
    if (label.scrollWidth > label.clientWidth + 0.5 || label.scrollHeight > label.clientHeight + 0.5)
      problems.push(`${id}: label ${JSON.stringify(label.textContent)} is cut`);
    const size = parseFloat(getComputedStyle(label).fontSize);
    if (size < arguments[1]) problems.push(`${id}: label set at ${size}px`);
  }
  if (node.querySelector('.label')) {
    const img = node.querySelector(':scope > img');
    if (img && img.complete && img.naturalWidth > 0) {
      const r = img.getBoundingClientRect();
      if (r.height < arguments[2] || r.width < arguments[2])
        problems.push(`${id}: image drawn at ${r.width}x${r.height}`);
    }
  }
  for (const text of node.querySelectorAll('.label, .icon-name')) {
    const colour = parse(getComputedStyle(text).color)[0].rgb;
    for (const bg of backgrounds(text)) {
      const ratio = contrast(colour, bg);
      if (ratio < arguments[0])
        problems.push(`${id}: ${JSON.stringify(text.textContent)} at contrast ${ratio.toFixed(2)}` +
          ` (${colour} on ${bg})`);
    }
  }
}
return problems;
"""


def check_fit(driver, model, where):
    problems = driver.execute_script(FIT_SCRIPT, MIN_CONTRAST, MIN_LABEL_PX, MIN_ICON_PX)
    check(not problems, f"{model} ({where}): " + "; ".join(problems[:6]))


def slug(model):
    return re.sub(r"[^A-Za-z0-9]+", "-", model).strip("-").lower() or "model"


def screenshots(driver, model, directory):
    """Every window size at every pixel ratio: the page and the panel, each
    configuration checked for fit before it is saved."""
    try:
        for name, width, height in WINDOWS:
            for ratio in RATIOS:
                driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})
                where = f"{name} {width}x{height} at {ratio}x"
                wait_for(driver, lambda d: d.execute_script(
                    "return window.innerWidth === arguments[0] && window.devicePixelRatio === arguments[1]",
                    width, ratio), f"{model}: the window did not become {where}")
                check_fit(driver, model, where)
                base = os.path.join(directory, f"{slug(model)}-{name}@{ratio}x")
                driver.save_screenshot(base + ".png")
                if name == "wide":
                    driver.find_element(By.ID, "panel").screenshot(base + "-panel.png")
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def check_shown(driver, model, doc, traits):
    """The page offers what the document says the device has, nothing else."""
    ptz = driver.find_element(By.ID, "ptz")
    check(ptz.is_displayed() == doc["ptz"],
          f"{model}: the pan/tilt/zoom controls {'hide' if doc['ptz'] else 'show'}, the document "
          f"{'announces' if doc['ptz'] else 'does not announce'} pan/tilt/zoom")
    rows = [dt.text for dt in driver.find_elements(By.CSS_SELECTOR, "#device-info dt")]
    for row in ("Pan range", "Tilt range"):
        check((row in rows) == (doc["ptz"] and doc["ranges"]),
              f"{model}: device rows {rows} with ptz {doc['ptz']}, ranges {doc['ranges']}")
    check(("Presets" in rows) == (doc["presets"] > 0), f"{model}: device rows {rows}, {doc['presets']} presets")
    preset_form = driver.find_element(By.ID, "preset-form")
    check(preset_form.is_displayed() == (doc["presets"] > 0),
          f"{model}: the preset form with {doc['presets']} presets")
    if doc["ptz"]:
        slider = driver.find_element(By.ID, "zoom")
        check(slider.is_displayed() == (traits["zoom"] != "none"),
              f"{model}: the zoom slider where zoom is {traits['zoom']}")
    note = driver.find_element(By.ID, "address-note").text
    rng = traits["address"]["range"]
    check((f"range {rng}" in note) if rng else ("no address field" in note),
          f"{model}: the address field says {note!r}, the model's range is {rng}")
    field = driver.find_element(By.ID, "address")
    if rng:
        check(field.get_attribute("placeholder") == rng and
              field.get_attribute("min") == str(traits["address"]["first"]) and
              field.get_attribute("max") == str(traits["address"]["last"]),
              f"{model}: the address field does not carry the range {rng}")


def check_button(driver, serve, instance, model, e):
    number = int(e["id"].split(":")[0])
    expected = [f["hex"] for f in serve.api("POST", f"/api/instances/{instance}/execute",
                                            {"code": 104, "argument": number})["frames"]]
    check(expected, f"{model}: command 104 {number} sends no frame")
    clear_log(driver)
    node_of(driver, e).click()
    cause = f"event {e['id']} 1"
    frames = wait_for(driver, lambda d: [f for f in log_entries(d, "frame") if f["cause"] == cause],
                      f"{model}: pressing {e['id']} showed no frame in the log")
    check([f["hex"] for f in frames] == expected,
          f"{model}: pressing {e['id']} logged {frames}, the driver sends {expected}")
    if e.get("label"):
        check(all(e["label"] in f["what"] for f in frames),
              f"{model}: the log names {[f['what'] for f in frames]}, not the element {e['label']!r}")


def check_indexed(driver, serve, instance, model, e):
    code = int(e["id"][4:])
    expected = [f["hex"] for f in serve.api("POST", f"/api/instances/{instance}/execute",
                                            {"code": code, "argument": 5})["frames"]]
    clear_log(driver)
    node = node_of(driver, e)
    field = node.find_element(By.CSS_SELECTOR, "input")
    field.clear()
    field.send_keys("5")
    node.find_element(By.CSS_SELECTOR, "button").click()
    cause = f"event {e['id']} 5"
    frames = wait_for(driver, lambda d: [f for f in log_entries(d, "frame") if f["cause"] == cause],
                      f"{model}: {e['id']} with 5 showed no frame")
    check([f["hex"] for f in frames] == expected, f"{model}: {e['id']} logged {frames}, not {expected}")


def errors_logged(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#log li.error')].map(li => li.textContent);")


def hold(driver, element, dx, dy, seconds):
    ActionChains(driver).move_to_element(element).click_and_hold().move_by_offset(dx, dy) \
        .pause(seconds).release().perform()


def held_calls(driver, starts, stop):
    """The frames of a hold that a stop (cause stop) ended, or None while
    they are still coming."""
    frames = [f for f in log_entries(driver, "frame") if f["cause"].startswith(starts)]
    return frames if frames and frames[-1]["cause"] == stop else None


def check_joystick(driver, serve, instance, model):
    stop = [f["hex"] for f in serve.api("POST", f"/api/instances/{instance}/move", {})["frames"]]
    clear_log(driver)
    hold(driver, driver.find_element(By.ID, "joystick"), 50, -40, 0.8)

    def moves_then_stop(d):
        return held_calls(d, "move ", "move 0 0 0")

    if not stop:
        # The descriptor encodes no stop frame; the moves must cease all the same.
        def moves_then_stop(d):
            frames = [f for f in log_entries(d, "frame") if f["cause"].startswith("move ")]
            time.sleep(0.5)
            again = [f for f in log_entries(d, "frame") if f["cause"].startswith("move ")]
            return frames + [{"cause": "move 0 0 0", "hex": ""}] if frames and again == frames else None
        stop = [""]
    frames = wait_for(driver, moves_then_stop, f"{model}: no stop after the joystick was let go")
    moving = [f for f in frames[:-1] if f["cause"] != "move 0 0 0"]
    check(len(moving) >= 3, f"{model}: {len(moving)} move frames while held for 0.8 s, want a steady stream")
    pan, tilt, zoom = (int(n) for n in moving[-1]["cause"].split()[1:])
    check(pan > 0 and tilt > 0 and zoom == 0,
          f"{model}: dragging right and up sent pan {pan}, tilt {tilt}, zoom {zoom}")
    check([frames[-1]["hex"]] == stop, f"{model}: the stop frame {frames[-1]['hex']} is not {stop}")
    time.sleep(0.5)
    later = [f for f in log_entries(driver, "frame") if f["cause"].startswith("move ")]
    check(len(later) == len(frames) - (0 if stop[0] else 1), f"{model}: a move was sent after the stop")


def check_zoom(driver, model, zoom):
    """A held zoom slider zooms tele and stops on release: in the move where
    moves carry zoom, through the zoom speed command where they do not."""
    clear_log(driver)
    errors_before = len(errors_logged(driver))
    hold(driver, driver.find_element(By.ID, "zoom"), 40, 0, 0.8)
    starts, stop = ("move 0 0 ", "move 0 0 0") if zoom == "move" else ("execute 21 ", "execute 21 0")
    frames = wait_for(driver, lambda d: held_calls(d, starts, stop),
                      f"{model}: zooming by {zoom} showed no {starts}… frames ending in {stop!r}")
    speeds = [int(f["cause"].split()[-1]) for f in frames[:-1]]
    check(len(speeds) >= 3 and all(s > 0 for s in speeds),
          f"{model}: zoom speeds {speeds} while held tele for 0.8 s")
    others = [f["cause"] for f in log_entries(driver, "frame") if not f["cause"].startswith(starts)]
    check(not others, f"{model}: the zoom slider also sent {others}")
    time.sleep(0.4)
    check(len(errors_logged(driver)) == errors_before,
          f"{model}: zooming logged errors {errors_logged(driver)[errors_before:]}")


def radio_groups(serve, instance, elements):
    """Groups of checked elements, found by pressing each through the API and
    seeing which others the driver resets."""
    toggles = [e for e in elements if is_toggle(e)]
    groups = []
    for e in toggles:
        reply = serve.api("POST", f"/api/instances/{instance}/event", {"element": e["id"], "value": "1"})
        reset = {v["element"] for v in reply["values"]}
        peers = [p for p in toggles if p["id"].split(":")[0] in reset]
        if peers and not any(e in g for g in groups):
            groups.append([e] + peers)
    return groups


def checked(driver, e):
    return "checked" in node_of(driver, e).get_attribute("class").split()


def check_mark(driver, model, e, role, on):
    node = node_of(driver, e)
    marks = {"radio": "○●", "checkbox": "☐☑"}[role]
    indicator = node.find_element(By.CSS_SELECTOR, ".indicator").text
    check(node.get_attribute("role") == role and
          node.get_attribute("aria-checked") == ("true" if on else "false") and
          indicator == marks[1 if on else 0],
          f"{model}: {e['id']} is a {node.get_attribute('role')} marked {indicator!r} "
          f"(aria-checked {node.get_attribute('aria-checked')}), want a {role} "
          f"{'on' if on else 'off'} marked {marks[1 if on else 0]!r}")


def check_radio_group(driver, model, group):
    clear_log(driver)
    for e in group:
        check_mark(driver, model, e, "radio", checked(driver, e))
    order = group + group[:1]
    previous = None
    for e in order:
        node_of(driver, e).click()
        wait_for(driver, lambda d: checked(d, e), f"{model}: {e['id']} is not checked after a press")
        check_mark(driver, model, e, "radio", True)
        check_fit(driver, model, f"{e['id']} selected")
        if previous is not None and previous is not e:
            number = previous["id"].split(":")[0]
            wait_for(driver, lambda d: not checked(d, previous),
                     f"{model}: pressing {e['id']} did not reset {previous['id']}")
            values = [v for v in log_entries(driver, "value") if v["element"] == number]
            check(values and values[-1]["value"] == "0",
                  f"{model}: no value event reset {previous['id']}")
        others = [o for o in group if o is not e and checked(driver, o)]
        check(not others, f"{model}: {[o['id'] for o in others]} still checked beside {e['id']}")
        previous = e


def check_check_button(driver, serve, instance, model, e):
    """Checking presses; unchecking releases a button of two commands (its
    second command switches it off) and presses one of one command again."""
    first, count = (int(n) for n in e["id"].split(":"))
    frame_of = lambda n: [f["hex"] for f in serve.api(
        "POST", f"/api/instances/{instance}/execute", {"code": 104, "argument": n})["frames"]]
    check_mark(driver, model, e, "checkbox", False)
    off_value, off_frames = ("release", frame_of(first + 1)) if count == 2 else ("1", frame_of(first))
    for on, value, expected in ((True, "1", frame_of(first)), (False, off_value, off_frames)):
        clear_log(driver)
        node_of(driver, e).click()
        cause = f"event {e['id']} {value}"
        frames = wait_for(driver, lambda d: [f for f in log_entries(d, "frame") if f["cause"] == cause],
                          f"{model}: {'checking' if on else 'unchecking'} {e['id']} sent no {cause!r}")
        check([f["hex"] for f in frames] == expected,
              f"{model}: {cause} sent {[f['hex'] for f in frames]}, want {expected}")
        wait_for(driver, lambda d: checked(d, e) == on, f"{model}: {e['id']} does not show {on}")
        check_mark(driver, model, e, "checkbox", on)
        check_fit(driver, model, f"{e['id']} {'on' if on else 'off'}")
        if e.get("label"):
            check(e["label"] in frames[0]["what"], f"{model}: the log names {frames[0]['what']!r}")


def run_model(driver, serve, model, directory):
    instance = open_model(driver, model)
    traits = serve.api("GET", f"/api/instances/{instance}/document")
    doc = parse_document(traits["document"])
    elements = doc["elements"]
    check_layout(driver, model, elements, doc["aux"])
    check_shown(driver, model, doc, traits)
    screenshots(driver, model, directory)

    buttons = [e for e in elements if is_plain_button(e)]
    for e in buttons[:2]:
        check_button(driver, serve, instance, model, e)
    for e in [e for e in elements if e.get("id", "").startswith("ind-")][:1]:
        check_indexed(driver, serve, instance, model, e)
    if doc["ptz"]:
        check_joystick(driver, serve, instance, model)
        if traits["zoom"] != "none":
            check_zoom(driver, model, traits["zoom"])
    groups = radio_groups(serve, instance, elements)
    grouped = [e for g in groups for e in g]
    told = {str(n) for n in traits["radioGroups"]}
    check({e["id"].split(":")[0] for e in grouped} == told,
          f"{model}: the server tells radio buttons {sorted(told)}, the driver resets "
          f"{sorted(e['id'] for e in grouped)}")
    if model == FIXTURE_MODEL:
        check(groups, f"{model}: the fixture's radio group was not found")
    # The page learns state from its own presses and the stream; start over.
    instance = open_model_again(driver, model)
    for group in groups:
        check_radio_group(driver, model, group)
    singles = [e for e in elements if is_toggle(e) and e not in grouped]
    if model == FIXTURE_MODEL:
        check({e["id"] for e in singles} == {"6:1", "8:2"},
              f"{model}: check buttons {[e['id'] for e in singles]}")
    for e in singles:
        check_check_button(driver, serve, instance, model, e)
    driver.save_screenshot(os.path.join(directory, f"{slug(model)}-used.png"))
    return (f"{len(elements)} elements, {len(buttons)} buttons, {len(groups)} radio groups, "
            f"{len(singles)} check buttons, ptz {'yes' if doc['ptz'] else 'no'}, zoom {traits['zoom']}")


def address_note(driver):
    return driver.find_element(By.ID, "address-note").text


def check_address_field(driver, serve, directory):
    """An address the model cannot carry is refused with the model's range and
    the instance keeps sending to the address it had; a model opened at such
    an address sends nothing, and the page says so where the user looks."""
    model = FIXTURE_MODEL
    instance = open_model(driver, model)
    field = driver.find_element(By.ID, "address")
    submit = driver.find_element(By.CSS_SELECTOR, "#address-form button[type=submit]")
    for address in ("3", "999"):
        field.clear()
        field.send_keys(address)
        submit.click()
        if address == "3":
            wait_for(driver, lambda d: any("address 3 set" in li.text for li in
                                           d.find_elements(By.CSS_SELECTOR, "#log li.info")),
                     f"{model}: address 3 was not set")
    message = f"address 999 is outside {model}'s range 0-255"
    wait_for(driver, lambda d: message in address_note(d),
             f"{model}: the address field says {address_note(driver)!r}, not {message!r}")
    check("invalid" in field.get_attribute("class").split() and field.get_attribute("value") == "3",
          f"{model}: after the refusal the field reads {field.get_attribute('value')!r}, "
          f"class {field.get_attribute('class')!r}")
    driver.save_screenshot(os.path.join(directory, "address-refused.png"))
    up = next(e for e in parse_document(serve.api("GET", f"/api/instances/{instance}/document")
                                        ["document"])["elements"] if e.get("id") == "0:2")
    clear_log(driver)
    node_of(driver, up).click()
    frames = wait_for(driver, lambda d: [f for f in log_entries(d, "frame") if f["cause"] == "event 0:2 1"],
                      f"{model}: no frame after the refused address")
    check(frames[0]["hex"].startswith("FF 03 "), f"{model}: after refusing 999 the frame is {frames[0]['hex']}")

    # A model opened at an address it cannot carry: VISCA at 9.
    field.clear()
    field.send_keys("9")
    open_model(driver, "VISCA")
    refused = "address 9 is outside VISCA's range 0-7"
    wait_for(driver, lambda d: refused in d.find_element(By.ID, "notice").text and refused in address_note(d),
             f"VISCA at 9: notice {driver.find_element(By.ID, 'notice').text!r}, note {address_note(driver)!r}")
    driver.save_screenshot(os.path.join(directory, "address-refusing-instance.png"))
    field.clear()
    field.send_keys("1")
    submit.click()
    wait_for(driver, lambda d: "range 0-7" in address_note(d) and d.find_element(By.ID, "notice").text == "",
             f"VISCA at 1: the warning stays: {address_note(driver)!r}")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def line_state(driver):
    s = driver.find_element(By.ID, "line-state")
    return s.get_attribute("data-state"), s.text


def check_line_state(driver, kxd, descriptors, directory):
    """The header shows the device line's own state beside the server's:
    down with its reason, then up when the device comes, without a frame."""
    check(line_state(driver)[0] == "none", f"a line of none shows {line_state(driver)}")
    port = free_port()
    serve = Serve(kxd, descriptors, f"tcp:127.0.0.1:{port}")
    listener = None
    try:
        driver.get(serve.url)
        wait_for(driver, connected, "the page did not connect to the server with a TCP line")
        wait_for(driver, lambda d: line_state(d)[0] in ("down", "reconnecting") and "127.0.0.1" in line_state(d)[1],
                 f"a line that nothing listens on shows {line_state(driver)}")
        check(connected(driver), "the server's connection went with the line")
        driver.save_screenshot(os.path.join(directory, "line-down.png"))
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", port))
        listener.listen(4)
        wait_for(driver, lambda d: line_state(d)[0] == "up", f"the device came, the header shows {line_state(driver)}")
        check(not log_entries(driver, "frame"), "the line came up by a frame, not by itself")
        driver.save_screenshot(os.path.join(directory, "line-up.png"))
        peer, _ = listener.accept()
        listener.close()
        listener = None
        peer.close()
        wait_for(driver, lambda d: line_state(d)[0] in ("down", "reconnecting"),
                 f"the device went, the header shows {line_state(driver)}")
    finally:
        if listener is not None:
            listener.close()
        serve.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kxd", required=True)
    parser.add_argument("--samples", required=True, help="directory of compiled samples")
    parser.add_argument("--fixture", required=True, help="the serve test descriptor")
    parser.add_argument("--screenshots", required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="kxd-serve-browser-")
    os.makedirs(args.screenshots, exist_ok=True)
    for old in glob.glob(os.path.join(args.screenshots, "*.png")):
        os.remove(old)  # no screenshot left from an older run passes for this one's
    descriptors = os.path.join(work, "descriptors")
    os.makedirs(descriptors)
    samples = sorted(glob.glob(os.path.join(args.samples, "*.kxd")))
    for path in samples + [args.fixture]:
        shutil.copy(path, descriptors)
    print(f"descriptors: {len(samples)} samples from {args.samples} and {args.fixture}")

    passed, failed = 0, 0

    def run(name, work_of):
        nonlocal passed, failed
        try:
            summary = work_of()
            print(f"PASS {name}" + (f": {summary}" if summary else ""))
            passed += 1
        except (Failure, WebDriverException) as e:
            # A missing element fails its item; the others still run.
            print(f"FAIL {name}: {e}" if isinstance(e, WebDriverException) else f"FAIL {e}")
            if driver is not None:
                driver.save_screenshot(os.path.join(args.screenshots, f"{slug(name)}-failed.png"))
            failed += 1

    serve = Serve(args.kxd, descriptors)
    driver = None
    try:
        driver = start_browser(os.path.join(work, "profile"))
        driver.get(serve.url)
        wait_for(driver, connected, "the page did not connect its event stream")
        models = serve.api("GET", "/api/models")["models"]
        check(FIXTURE_MODEL in models, f"the fixture is not among {models}")
        check(len(models) >= len(samples) + 1, f"{len(models)} models for {len(samples) + 1} files")
        for model in models:
            run(model, lambda: run_model(driver, serve, model, args.screenshots))
        run("address field", lambda: check_address_field(driver, serve, args.screenshots))
        run("line state", lambda: check_line_state(driver, args.kxd, descriptors, args.screenshots))
    finally:
        if driver is not None:
            driver.quit()
        serve.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"screenshots in {args.screenshots}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print(f"FAIL {e}")
        print("0 passed, 1 failed")
        sys.exit(1)
