#!/usr/bin/env python3
"""kxd serve's page in headless Chromium, for every sample descriptor and the
serve test fixture: every element of the capability document is drawn at its
grid position with its label; a pressed button's frame shows in the frame
log; a dragged joystick sends repeated moves and a stop on release; pressing
a radio button resets the others of its group; a screenshot of each panel
is saved. Exits 77 (skipped) when Chromium, its driver or Selenium is
missing."""

import argparse
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77

try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    print("SKIP: python3-selenium is not installed (apt-get install python3-selenium)")
    sys.exit(SKIP)

WAIT = 30  # seconds for anything the page does


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- the server ------------------------------------------------------------


class Serve:
    def __init__(self, kxd, directory):
        self.process = subprocess.Popen(
            [kxd, "serve", directory, "--port", "0", "--line", "none"],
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
    return elements, aux, "ptz='1'" in text


def span(tiles):
    return {"2": (2, 1), "4": (2, 2), "8": (4, 2)}.get(tiles, (1, 1))


def is_plain_button(e):
    return (e.get("type") in ("button", "softkey") and re.fullmatch(r"\d+:\d+", e.get("id", ""))
            and "checked" not in e)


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
        ".map(li => Object.assign({}, li.dataset));", kind)


def clear_log(driver):
    driver.find_element(By.ID, "clear-log").click()
    WebDriverWait(driver, WAIT).until(lambda d: not log_entries(d, "frame"))


def wait_for(driver, predicate, message):
    try:
        return WebDriverWait(driver, WAIT).until(lambda d: predicate(d))
    except TimeoutException:
        raise Failure(message)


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
        if e.get("type") == "image":
            wait_for(driver, lambda d: d.execute_script(
                "const i = arguments[0].querySelector('img'); return !!i && i.complete && i.naturalWidth > 0"
                " || arguments[0].classList.contains('broken');", node), f"{where}: no image")
    shown = [li.text for li in driver.find_elements(By.CSS_SELECTOR, "#aux li")]
    check(shown == aux, f"{model}: aux texts {shown}, the document has {aux}")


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


def check_joystick(driver, serve, instance, model):
    stop = [f["hex"] for f in serve.api("POST", f"/api/instances/{instance}/move", {})["frames"]]
    clear_log(driver)
    pad = driver.find_element(By.ID, "joystick")
    ActionChains(driver).move_to_element(pad).click_and_hold().move_by_offset(50, -40) \
        .pause(0.8).release().perform()

    def moves_then_stop(d):
        frames = [f for f in log_entries(d, "frame") if f["cause"].startswith("move ")]
        return frames if frames and frames[-1]["cause"] == "move 0 0 0" else None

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


def radio_groups(serve, instance, elements):
    """Groups of checked elements, found by pressing each through the API and
    seeing which others the driver resets."""
    toggles = [e for e in elements if "checked" in e and re.fullmatch(r"\d+:\d+", e.get("id", ""))]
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


def check_radio_group(driver, model, group):
    clear_log(driver)
    order = group + group[:1]
    previous = None
    for e in order:
        node_of(driver, e).click()
        wait_for(driver, lambda d: checked(d, e), f"{model}: {e['id']} is not checked after a press")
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


def check_toggle(driver, model, e):
    was = checked(driver, e)
    node_of(driver, e).click()
    wait_for(driver, lambda d: checked(d, e) != was, f"{model}: {e['id']} did not toggle")
    node_of(driver, e).click()
    wait_for(driver, lambda d: checked(d, e) == was, f"{model}: {e['id']} did not toggle back")


def slug(model):
    return re.sub(r"[^A-Za-z0-9]+", "-", model).strip("-").lower() or "model"


def run_model(driver, serve, model, screenshots, fixture_model):
    instance = open_model(driver, model)
    document = serve.api("GET", f"/api/instances/{instance}/document")["document"]
    elements, aux, ptz = parse_document(document)
    check_layout(driver, model, elements, aux)
    panel_shot = os.path.join(screenshots, f"{slug(model)}.png")
    driver.find_element(By.CSS_SELECTOR, ".panel-section").screenshot(panel_shot)

    buttons = [e for e in elements if is_plain_button(e)]
    for e in buttons[:2]:
        check_button(driver, serve, instance, model, e)
    for e in [e for e in elements if e.get("id", "").startswith("ind-")][:1]:
        check_indexed(driver, serve, instance, model, e)
    if ptz:
        check_joystick(driver, serve, instance, model)
    groups = radio_groups(serve, instance, elements)
    if model == fixture_model:
        check(groups, f"{model}: the fixture's radio group was not found")
    # The page learns state from its own presses and the stream; start over.
    instance = open_model_again(driver, model)
    for group in groups:
        check_radio_group(driver, model, group)
    grouped = [e for g in groups for e in g]
    for e in [e for e in elements if "checked" in e and e not in grouped][:1]:
        check_toggle(driver, model, e)
    driver.save_screenshot(os.path.join(screenshots, f"{slug(model)}-page.png"))
    return (f"{len(elements)} elements, {len(buttons)} buttons, "
            f"{len(groups)} radio groups, ptz {'yes' if ptz else 'no'}")


def open_model_again(driver, model):
    driver.refresh()
    wait_for(driver, lambda d: "connected" in d.find_element(By.ID, "connection").get_attribute("class").split(),
             "the page did not connect its event stream after a reload")
    return open_model(driver, model)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kxd", required=True)
    parser.add_argument("--samples", required=True, help="directory of compiled samples")
    parser.add_argument("--fixture", required=True, help="the serve test descriptor")
    parser.add_argument("--screenshots", required=True)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="kxd-serve-browser-")
    os.makedirs(args.screenshots, exist_ok=True)
    descriptors = os.path.join(work, "descriptors")
    os.makedirs(descriptors)
    samples = sorted(glob.glob(os.path.join(args.samples, "*.kxd")))
    for path in samples + [args.fixture]:
        shutil.copy(path, descriptors)
    print(f"descriptors: {len(samples)} samples from {args.samples} and {args.fixture}")

    passed, failed = 0, 0
    serve = Serve(args.kxd, descriptors)
    driver = None
    try:
        driver = start_browser(os.path.join(work, "profile"))
        driver.get(serve.url)
        wait_for(driver, lambda d: "connected" in d.find_element(By.ID, "connection").get_attribute("class").split(),
                 "the page did not connect its event stream")
        models = serve.api("GET", "/api/models")["models"]
        fixture_model = "Serve Panel Fixture"
        check(fixture_model in models, f"the fixture is not among {models}")
        check(len(models) >= len(samples) + 1, f"{len(models)} models for {len(samples) + 1} files")
        for model in models:
            try:
                summary = run_model(driver, serve, model, args.screenshots, fixture_model)
                print(f"PASS {model}: {summary}")
                passed += 1
            except Failure as e:
                print(f"FAIL {e}")
                driver.save_screenshot(os.path.join(args.screenshots, f"{slug(model)}-failed.png"))
                failed += 1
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
