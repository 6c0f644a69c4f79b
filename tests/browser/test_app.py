"""Browser test of tarnwick_app().

Starts the app in a background Rscript on a free port of 127.0.0.1, opens
it in headless Chromium driven by Selenium and checks the rendered pages
against what the package computes in R. Run by tools/browser-test.sh; needs
R_LIBS pointing at an installed tarnwick and TARNWICK_BUILD for its output
(screenshots, downloads, the app's log under $TARNWICK_BUILD/browser/).
Ends with a line "N passed, N failed" and exits non-zero on a failure.
"""

import csv
import json
import zipfile
import math
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

BUILD = os.environ.get("TARNWICK_BUILD", "build")
OUT = os.path.join(os.path.abspath(BUILD), "browser")
DOWNLOADS = os.path.join(OUT, "downloads")
# Threads of the app's searches (the option tarnwick.threads).
THREADS = int(os.environ.get("TARNWICK_APP_THREADS", "1"))

TEXTBOOK = dict(family="Parashar", alpha=0.1, beta=0.2, p0=0.1, p1=0.3,
                p2=0.3, nmax=50)
BAD_P0 = dict(TEXTBOOK, p0=1.5)
# long_parashar of tests/testthat/helper-search.R: every design of this
# setting needs more than 300 patients, so an exact search up to 1000 cannot
# end within minutes on any machine; the checks that act while a search
# runs (Stop, the queue, closing a busy page) find it still running.
LONG = dict(family="Parashar", alpha=0.05, beta=0.1, p0=0.2, p1=0.3,
            p2=0.3, nmax=1000)
# Searches that run at once, and the minutes a finished page's background
# process stays.
MAX_SEARCHES = 2
IDLE_MINUTES = 0.1
JONES = dict(family="Jones", alpha=0.1, beta=0.2, p0=0.1, p1=0.3, p2=0.3,
             prop2=0.5, nmax=60, r11=2, r21=2, n11=15, n21=15)
# The whole Jones optimum: no stage 1 given, the search searches it.
JONES_SEARCHED = {k: v for k, v in JONES.items()
                  if k not in ("n11", "n21", "r11", "r21")}
# The textbook setting searched under the strong familywise error.
STRONG = dict(TEXTBOOK, error="strong")
# The fields of a fresh page with the Jones family chosen: the page's
# starting values, and no stage 1 (the search searches it).
FRESH_JONES = dict(family="Jones", alpha=0.1, beta=0.2, p0=0.1, p1=0.3,
                   p2=0.3, prop2=0.5, nmax=50)
# The textbook setting up to 1000 patients: its search ends at once (its
# designs are small), but the interim's re-plan of its optimal design with
# a stage 1 of REPLAN_STAGE1 patients in each subgroup searches designs of
# hundreds of patients: more than 280 s on one thread here, so it cannot
# end within minutes on any machine, and the checks that act while it
# runs find it still running.
WIDE = dict(TEXTBOOK, nmax=1000)
REPLAN_STAGE1 = 200
INTEGERS = {
    "Parashar": ["n11", "r11", "n21", "r21", "N1", "r1", "N2", "r2", "N2s",
                 "r2s", "Nmax"],
    "Jones": ["n11", "n21", "r11", "r21", "n2both", "r1", "r2", "n22s",
              "r2s", "n12", "n22", "Nmax"]}


def rscript(code):
    return subprocess.run(["Rscript", "-e", code], check=True,
                          stdout=subprocess.PIPE, text=True).stdout


def search_message(setting):
    """What the frontier search says about a setting it refuses."""
    args = ", ".join(f"{k} = {v!r}" for k, v in setting.items()
                     if k != "family")
    return rscript(f"""
      tryCatch(tarnwick::{setting["family"].lower()}_designs({args}, nthreads = 1),
               tarnwick_bad_argument = function(e) cat(conditionMessage(e)))
    """)


def expected_frontier(setting, path, limits=None):
    """as.data.frame() of the frontier search, computed in R, as a CSV;
    `limits` the R code of its argument limits, if any."""
    args = ", ".join(f"{k} = {v!r}" if isinstance(v, str) else f"{k} = {v}"
                     for k, v in setting.items() if k != "family")
    if limits:
        args += f", limits = {limits}"
    family = setting["family"].lower()
    rscript(f"""
      f <- get("{family}_designs", envir = asNamespace("tarnwick"))
      args <- list({args}, nthreads = {THREADS})
      if ("progress" %in% names(formals(tarnwick::{family}_design)))
        args$progress <- FALSE
      utils::write.csv(as.data.frame(do.call(f, args)), "{path}",
                       row.names = FALSE)
    """)
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def expected_tabs(setting, path):
    """What the analysis and interim tabs show for the optimal design of a
    setting, computed in R: counts for them, and the lines of
    format(*_inference()) and format(*_interim()) for those counts."""
    args = ", ".join(f"{k} = {v}" for k, v in setting.items()
                     if k != "family")
    family = setting["family"].lower()
    rscript(f"""
      ns <- asNamespace("tarnwick")
      d <- get("{family}_designs", envir = ns)({args}, nthreads = 1,
                                               progress = FALSE)$optimal
      inference <- get("{family}_inference", envir = ns)
      interim <- get("{family}_interim", envir = ns)
      # Both go on: stage-2 counts for both.
      counts <- list(x11 = d$r11, x21 = d$r21, x12 = 1L,
                     x22 = if (d$n22 > 0L) 1L)
      counts <- counts[!vapply(counts, is.null, NA)]
      resized <- list(x11 = d$r11, x21 = d$r21, n12 = max(d$n12 - 3L, 0L))
      # The same counts with stage 2 of subgroup 1 run with fewer patients.
      adapted <- c(counts, list(n12 = max(d$n12 - 3L, 1L)))
      # Stage 1 of subgroup 1 ran with one patient more: re-planned; and
      # the prior of the predictive probability.
      replanned <- list(x11 = d$r11, x21 = d$r21, n11 = d$n11 + 1L)
      prior <- list(x11 = d$r11, x21 = d$r21, prior = c(1, 2))
      every <- as.data.frame(inference(d))
      # x12 beside an x11 that stopped subgroup 1.
      wrong <- list(x11 = d$r11 - 1L, x21 = 0L, x12 = 1L)
      out <- list(
        counts = counts, resized = resized, wrong = wrong,
        analysis = paste(format(do.call(inference, c(list(d), counts))),
                         collapse = "\n"),
        outcomes = nrow(every),
        levels = formatC(every$level, digits = 4, format = "f"),
        adapted = adapted,
        adapted_analysis = paste(format(do.call(inference, c(list(d), adapted))),
                                 collapse = "\n"),
        replanned = replanned,
        replanned_interim = paste(format(do.call(interim, c(list(d), replanned))),
                                  collapse = "\n"),
        kept_message = tryCatch(do.call(interim, c(list(d), replanned,
                                                   list(replan = FALSE))),
                                warning = conditionMessage),
        prior_interim = paste(format(do.call(interim, c(list(d), prior))),
                              collapse = "\n"),
        scenarios = paste(format(get("{family}_oc", envir = ns)(
          d, p1 = c(0.1, 0.3, 0.5), p2 = c(0.1, 0.3), grid = TRUE)),
          collapse = "\n"),
        interim = paste(format(do.call(interim, c(list(d), resized))),
                        collapse = "\n"),
        wrong_message = tryCatch(do.call(inference, c(list(d), wrong)),
                                 error = conditionMessage),
        # A stage 1 of subgroup 1 of nmax patients leaves none for the rest:
        # the re-plan finds no design, and the interim says so.
        no_design = list(x11 = d$r11, x21 = d$r21, n11 = {setting['nmax']}),
        no_design_message = tryCatch(do.call(interim, c(list(d), list(
          x11 = d$r11, x21 = d$r21, n11 = {setting['nmax']}))),
          error = conditionMessage))
      writeLines(jsonlite::toJSON(out, auto_unbox = TRUE), "{path}")
    """)
    with open(path) as f:
        return json.load(f)


def address(base, setting):
    """A bookmarked address: Shiny's URL state, each value as JSON."""
    parts = ["_inputs_"]
    for k, v in setting.items():
        value = f'"{v}"' if isinstance(v, str) else repr(v)
        parts.append(f"{k}={urllib.parse.quote(value)}")
    return base + "/?" + "&".join(parts)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_app(port, log_name="app.log"):
    log = open(os.path.join(OUT, log_name), "w")
    proc = subprocess.Popen(
        ["Rscript", "-e",
         f"options(tarnwick.threads = {THREADS}); "
         f"tarnwick::tarnwick_app(port = {port}, launch.browser = FALSE, "
         f"max_searches = {MAX_SEARCHES}, idle_minutes = {IDLE_MINUTES})"],
        stdout=log, stderr=subprocess.STDOUT)
    base = f"http://127.0.0.1:{port}"
    for _ in range(300):
        if proc.poll() is not None:
            raise RuntimeError("the app ended at once; see browser/app.log")
        try:
            urllib.request.urlopen(base, timeout=1).read()
            return proc, base
        except OSError:
            time.sleep(0.1)
    raise RuntimeError("the app did not answer within 30 s")


def start_browser():
    chromium = os.environ.get("TARNWICK_CHROMIUM") or shutil.which("chromium")
    driver_path = (os.environ.get("TARNWICK_CHROMEDRIVER")
                   or shutil.which("chromedriver"))
    if not chromium or not driver_path:
        raise RuntimeError("chromium and chromedriver must be on PATH")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ["--headless", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync",
                 "--window-size=1440,1000",
                 "--user-data-dir=" + tempfile.mkdtemp(prefix="tarnwick-")]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {
        "download.default_directory": DOWNLOADS,
        "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service(driver_path), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": DOWNLOADS})
    return driver


def wait_for(read, ok=bool, timeout=10, what="the page"):
    """Reads content with read() until ok(content) holds, and returns it.

    Every check waits this way for the very content it then reads (a text,
    table rows, a file's contents), never for a panel's visibility alone: a
    panel and the outputs in it reach the page separately, so a panel can
    show before its text has come. ok() may also assert on the content
    (an AssertionError means "not yet"); read() may fail while the content
    is not there (an element being replaced, a file not written yet). On
    the timeout the last assertion is raised, or one naming the last read.
    """
    deadline = time.monotonic() + timeout
    failure = None
    while True:
        try:
            content = read()
            if ok(content):
                return content
            failure = AssertionError(f"{what}: {content!r}"[:2000])
        except AssertionError as e:
            failure = e
        except (WebDriverException, OSError, ValueError, KeyError) as e:
            failure = AssertionError(f"{what}: {e!r}"[:2000])
        if time.monotonic() >= deadline:
            raise failure
        time.sleep(0.05)


def text_of(driver, name):
    return driver.find_element(By.ID, name).text


def wait_text(driver, name, ok, timeout=10):
    """The text of element `name` once ok(text) holds (a string: equals)."""
    test = ok if callable(ok) else (lambda text: text == ok)
    return wait_for(lambda: text_of(driver, name), test, timeout, f"#{name}")


def status(driver):
    return text_of(driver, "status")


def wait_status(driver, word, timeout):
    return wait_text(driver, "status", lambda text: word in text, timeout)


def wait_value(driver, name, want, timeout=10):
    """The value of field `name` once it is `want`."""
    return wait_for(lambda: driver.find_element(By.ID, name).get_attribute("value"),
                    lambda v: v == want, timeout, name)


def read_file(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def downloaded(path, ok, timeout=60):
    """The contents of a download once ok(contents) holds."""
    return wait_for(lambda: read_file(path), ok, timeout, path)


def csv_rows(text):
    return list(csv.DictReader(text.splitlines()))


def table_column(driver, name, column):
    """The cell texts of one column of the table in element `name`."""
    return driver.execute_script(f"""
      const t = document.querySelector('#{name} table');
      if (!t) return [];
      const head = [...t.querySelectorAll('thead th')].map(e => e.textContent.trim());
      const k = head.indexOf('{column}');
      if (k < 0) return [];
      return [...t.querySelectorAll('tbody tr')].map(
        tr => tr.querySelectorAll('td')[k].textContent.trim());""")


def design_table(driver):
    """The rows of the page's design table, as dicts of cell texts."""
    return driver.execute_script("""
      const t = document.querySelector('#designs table');
      if (!t) return [];
      const head = [...t.querySelectorAll('thead th')].map(e => e.textContent.trim());
      return [...t.querySelectorAll('tbody tr')].map(tr => {
        const row = {};
        [...tr.querySelectorAll('td')].forEach((td, i) => row[head[i]] = td.textContent.trim());
        return row;
      });""")


def check_designs_shown(driver, expected, family="Parashar"):
    def shown(rows):
        for kind in ["minimax", "optimal"]:
            want = [r for r in expected if r[kind] == "TRUE"]
            got = [r for r in rows if kind in r["design"]]
            assert len(want) == 1 and len(got) == 1, f"one {kind} row: {got}"
            for name in INTEGERS[family]:
                assert int(got[0][name]) == int(want[0][name]), \
                    f"{kind} {name}: page {got[0][name]}, R {want[0][name]}"
        admissible = sum(r["admissible"] == "TRUE" for r in expected)
        assert len(rows) == admissible, f"{len(rows)} rows, {admissible} admissible"
        return True
    return wait_for(lambda: design_table(driver), shown, 10, "the design table")


def same_rows(got, want):
    assert len(got) == len(want), f"{len(got)} rows, R gives {len(want)}"
    assert list(got[0]) == list(want[0]), f"columns {list(got[0])}"
    for i, (a, b) in enumerate(zip(got, want)):
        for k in b:
            if a[k] == b[k]:
                continue
            x, y = float(a[k]), float(b[k])
            assert math.isclose(x, y, rel_tol=1e-12), f"row {i + 1} {k}: {a[k]} != {b[k]}"


def children(proc):
    """The app's background sessions, zombies too: its child processes but
    processx's supervisor (which ends them should the app be killed)."""
    return {int(p) for p in os.listdir("/proc") if p.isdigit()
            and parent_of(p) == proc.pid and command_of(p) != "supervisor"}


def wait_gone(pids, timeout):
    """Waits until none of pids exists any more, not even as a zombie."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        left = [p for p in pids if state_of(p) is not None]
        if not left:
            return
        time.sleep(0.1)
    raise AssertionError(f"processes left: {[(p, state_of(p)) for p in left]}")


def main():
    os.makedirs(DOWNLOADS, exist_ok=True)
    for f in os.listdir(DOWNLOADS):
        os.remove(os.path.join(DOWNLOADS, f))
    expected = expected_frontier(TEXTBOOK, os.path.join(OUT, "expected.csv"))
    expected_jones = expected_frontier(JONES, os.path.join(OUT, "jones.csv"))
    expected_jones_searched = expected_frontier(
        JONES_SEARCHED, os.path.join(OUT, "jones-searched.csv"))
    expected_strong = expected_frontier(STRONG, os.path.join(OUT, "strong.csv"))
    expected_fresh_jones = expected_frontier(
        FRESH_JONES, os.path.join(OUT, "fresh-jones.csv"))
    expected_wide = expected_frontier(WIDE, os.path.join(OUT, "wide.csv"))
    tabs_expected = expected_tabs(TEXTBOOK, os.path.join(OUT, "tabs.json"))
    expected_limited = expected_frontier(
        TEXTBOOK, os.path.join(OUT, "limited.csv"),
        limits="list(n21 = c(0, 8), N2s = c(0, 40))")
    odd_nmax = dict(TEXTBOOK, nmax=50.00000000000001)
    odd_nmax_message = search_message(odd_nmax)
    proc, base = start_app(free_port())
    try:
        driver = start_browser()
    except Exception:
        stop_app(proc)
        raise
    results = []

    def check(name, fn):
        """Runs one check; the page it ends on is saved as <check>.png."""
        try:
            fn()
            results.append(True)
            print(f"ok: {name}")
        except Exception:
            results.append(False)
            print(f"FAILED: {name}")
            traceback.print_exc(file=sys.stdout)
        driver.save_screenshot(os.path.join(OUT, fn.__name__ + ".png"))

    tabs = {}

    def textbook_address():
        driver.get(address(base, TEXTBOOK))
        wait_status(driver, "Done", 60)
        tabs["textbook_workers"] = children(proc)
        check_designs_shown(driver, expected)
        # Every design of the frontier can be chosen; the optimal one is.
        optimal = [i for i, r in enumerate(expected) if r["optimal"] == "TRUE"]
        wait_for(lambda: driver.execute_script("""
          const s = $('#design')[0].selectize;
          return [Object.keys(s.options).length, s.getValue()];"""),
          lambda got: got == [len(expected), str(optimal[0] + 1)],
          what="the choices of the design shown")
        wait_for(lambda: driver.find_element(By.ID, "guidance").is_displayed(),
                 lambda shown: not shown, what="the guidance")

    def offline_assets():
        sources = driver.execute_script("""
          return [...document.querySelectorAll('script[src], link[href], img[src]')]
            .map(e => e.src || e.href);""")
        outside = [s for s in sources
                   if s and not s.startswith(base) and not s.startswith("data:")]
        assert not outside, f"assets from elsewhere: {outside}"

    def frontier_csv():
        driver.find_element(By.ID, "download_frontier").click()
        path = os.path.join(DOWNLOADS, "tarnwick-frontier.csv")
        downloaded(path, lambda text: same_rows(csv_rows(text), expected)
                   or True, 20)

    def design_and_report():
        # The design shown at first is the optimal one.
        driver.find_element(By.ID, "download_design").click()
        path = os.path.join(DOWNLOADS, "tarnwick-design.csv")
        design = csv_rows(downloaded(
            path, lambda text: len(csv_rows(text)) == 1, 20))
        optimal = [r for r in expected if r["optimal"] == "TRUE"]
        # as.data.frame() of a design: its integers and figures, as in its
        # row of the frontier, and its setting.
        common = [k for k in design[0] if k in optimal[0]]
        missing = set(INTEGERS["Parashar"] + ["EN", "power"]) - set(common) - {"Nmax"}
        assert not missing, f"the design CSV lacks {missing}"
        same_rows([{k: r[k] for k in common} for r in design],
                  [{k: r[k] for k in common} for r in optimal])
        driver.find_element(By.ID, "download_report").click()
        path = os.path.join(DOWNLOADS, "tarnwick-report.html")
        html = downloaded(path, lambda text: "</html>" in text)
        for part in ["Setting", "Chosen design", "Operating characteristics",
                     "Frontier", "n11 = " + optimal[0]["n11"]]:
            assert part in html, f"the report lacks {part!r}"
        assert 'src="http' not in html, "the report loads something from outside"
        # Its frontier table fits a window 1400 pixels wide.
        page = driver.current_window_handle
        driver.switch_to.new_window("tab")
        driver.set_window_size(1400, 1000)
        try:
            driver.get("file://" + path)
            fits_window("#frontier table")
        finally:
            driver.close()
            driver.switch_to.window(page)
            driver.set_window_size(1440, 1000)

    def pre_text(name):
        return driver.execute_script(
            f"return document.getElementById('{name}').textContent")

    def enter(fields):
        for name, value in fields.items():
            field = driver.find_element(By.ID, name)
            field.clear()
            if value is not None:
                field.send_keys(str(value))

    def analysis_tab():
        # The textbook page shows its optimal design.
        driver.find_element(By.LINK_TEXT, "analysis").click()
        WebDriverWait(driver, 20).until(lambda d: len(d.find_elements(
            By.CSS_SELECTOR, "#outcomes tbody tr")) == tabs_expected["outcomes"])
        wrong = tabs_expected["wrong"]
        # In the page's words: a count R would have NULL is left empty.
        r_message = tabs_expected["wrong_message"]
        assert "must be NULL" in r_message, r_message
        page_message = r_message.replace("must be NULL", "must be left empty")
        enter({f"an_{k}": v for k, v in wrong.items()})
        WebDriverWait(driver, 10).until(
            lambda d: d.find_element(By.ID, "analysis_message").text
            == page_message)
        counts = dict.fromkeys(["x11", "x21", "x12", "x22", "x22s"])
        counts.update(tabs_expected["counts"])
        enter({f"an_{k}": v for k, v in counts.items()})
        WebDriverWait(driver, 10).until(
            lambda d: pre_text("analysis_report") == tabs_expected["analysis"])
        wait_text(driver, "analysis_message", "")
        # Each path's level beside its p-value, with the same four places.
        wait_for(lambda: table_column(driver, "outcomes", "level"),
                 lambda got: got == tabs_expected["levels"],
                 what="the outcome table's levels")
        # Stage 2 of subgroup 1 treated fewer patients: the adapted analysis,
        # which says the sizes planned and run.
        n12 = tabs_expected["adapted"]["n12"]
        enter({"an_n12": n12})
        WebDriverWait(driver, 10).until(
            lambda d: pre_text("analysis_report") == tabs_expected["adapted_analysis"])
        assert f"n12 = {n12} (planned" in tabs_expected["adapted_analysis"]
        # The report includes the analysis when asked.
        driver.find_element(By.ID, "report_analysis").click()
        path = os.path.join(DOWNLOADS, "tarnwick-report.html")
        if os.path.exists(path):
            os.remove(path)
        driver.find_element(By.ID, "download_report").click()
        html = downloaded(path, lambda text: "</html>" in text)
        for part in ["Analysis", "Every outcome of the chosen design",
                     "observed counts (x11 = " + str(counts["x11"])]:
            assert part in html, f"the report lacks {part!r}"
        # The table of stage sizes: n12 planned and run, marked changed.
        rows = re.findall(r"<tr[^>]*>(.*?)</tr>", html, re.S)
        cells = [re.findall(r"<td[^>]*>(.*?)</td>", row, re.S) for row in rows]
        assert any(c and c[0].strip() == "n12" and c[3].strip() == str(n12)
                   and c[4].strip() == "yes" for c in cells if len(c) == 5), \
            "the report's table of sizes lacks n12 run with " + str(n12)
        # The confidence level goes to the function, which checks it.
        enter({"an_conf": 1.5})
        WebDriverWait(driver, 10).until(
            lambda d: d.find_element(By.ID, "analysis_message").text
            == "`conf.level` must be a single number in (0, 1); got 1.5.")
        enter({"an_conf": 0.95, "an_n12": None})
        WebDriverWait(driver, 10).until(
            lambda d: pre_text("analysis_report") == tabs_expected["analysis"])

    def interim_tab():
        driver.find_element(By.LINK_TEXT, "interim").click()
        resized = tabs_expected["resized"]
        enter({f"im_{k}": v for k, v in resized.items()})
        WebDriverWait(driver, 10).until(
            lambda d: pre_text("interim_report") == tabs_expected["interim"])
        wait_text(driver, "interim_message", "")
        # The prior of the predictive probability.
        enter({"im_n12": None, "im_prior_b": 2, "im_prior_a": 1})
        WebDriverWait(driver, 10).until(
            lambda d: pre_text("interim_report") == tabs_expected["prior_interim"])
        enter({"im_prior_a": None})
        wait_text(driver, "interim_message", lambda text: text.startswith("`prior`"))
        enter({"im_prior_a": 0.5, "im_prior_b": 0.5})
        wait_text(driver, "interim_message", "")
        # Stage 1 treated another number of patients: re-planned, and the
        # analysis tab then takes the re-planned design.
        n11 = tabs_expected["replanned"]["n11"]
        enter({"im_n11": n11})
        WebDriverWait(driver, 20).until(
            lambda d: pre_text("interim_report") == tabs_expected["replanned_interim"])
        driver.find_element(By.LINK_TEXT, "analysis").click()
        wait_for(lambda: pre_text("analysis_report"), lambda text: text.startswith(
            "Analysed with the design the interim tab re-planned"),
            what="the analysis of the re-planned design")
        # Without the re-plan the planned boundaries stand, and the page
        # says what that costs.
        driver.find_element(By.LINK_TEXT, "interim").click()
        driver.find_element(By.ID, "im_replan").click()
        wait_text(driver, "interim_message", tabs_expected["kept_message"])
        driver.find_element(By.ID, "im_replan").click()
        # The re-plan ran as a search of the page's background session.
        wait_status(driver, "Done", 10)
        assert status(driver).endswith(": stage 1 re-planned."), status(driver)
        # A re-plan that finds no design: the interim's refusal, beside it.
        enter({"im_n11": tabs_expected["no_design"]["n11"]})
        wait_text(driver, "interim_message", tabs_expected["no_design_message"], 20)
        assert tabs_expected["no_design_message"].startswith("No Parashar design")
        wait_status(driver, "the re-plan found no design", 10)
        enter({"im_n11": None})
        WebDriverWait(driver, 10).until(
            lambda d: pre_text("interim_report") != tabs_expected["replanned_interim"]
            and "Interim analysis" in pre_text("interim_report"))

    def scenarios_tab():
        # Other true rates: the scenario grid of *_oc(grid = TRUE) and its
        # heat map.
        driver.find_element(By.LINK_TEXT, "scenarios").click()
        enter({"sc_p1": "0.1, 0.3, 0.5", "sc_p2": "0.1 0.3"})
        WebDriverWait(driver, 20).until(
            lambda d: pre_text("scenarios_print") == tabs_expected["scenarios"])
        wait_for(lambda: driver.find_element(
            By.CSS_SELECTOR, "#scenarios_plot img").get_attribute("src"),
            lambda src: src.startswith("data:image/png"), 20, "the heat map")
        wait_text(driver, "scenarios_message", "")
        enter({"sc_p2": "0.1, x"})
        wait_text(driver, "scenarios_message", lambda text: text.startswith("`p2`"))
        enter({"sc_p2": "0.1 0.3"})
        WebDriverWait(driver, 20).until(
            lambda d: pre_text("scenarios_print") == tabs_expected["scenarios"])
        wait_text(driver, "scenarios_message", "")
        # The screenshot of this check shows the heat map.
        wait_for(lambda: driver.find_element(
            By.CSS_SELECTOR, "#scenarios_plot img").get_attribute("src"),
            lambda src: src.startswith("data:image/png"), 20, "the heat map")
        driver.execute_script(
            "document.getElementById('scenarios_plot').scrollIntoView()")

    def word_report():
        path = os.path.join(DOWNLOADS, "tarnwick-report.docx")
        if os.path.exists(path):
            os.remove(path)
        driver.find_element(By.ID, "download_report_docx").click()

        def document(p):
            with zipfile.ZipFile(p) as z:
                return z.read("word/document.xml").decode("utf-8")
        xml = wait_for(lambda: document(path), lambda text: "Chosen design" in text,
                       60, path)
        assert "Operating characteristics" in xml, "the Word report lacks its OC"

    def strong_address():
        driver.get(address(base, STRONG))
        wait_status(driver, "Done", 60)
        check_designs_shown(driver, expected_strong)
        wait_text(driver, "search_note", lambda text: text.startswith(
            "Searched with type I error and strong familywise error"))
        wait_for(lambda: driver.find_element(By.CSS_SELECTOR,
                                             "input[name=error][value=strong]").is_selected(),
                 what="the error rule")
        # Each shown design's fwer_strong is within alpha, as R has it.
        rows = design_table(driver)
        for r in expected_strong:
            assert float(r["fwer_strong"]) <= 0.1 + 1e-12, r
        shown = {r["Nmax"]: r["fwer_strong"] for r in rows}
        for r in expected_strong:
            if r["Nmax"] in shown and r["admissible"] == "TRUE":
                assert shown[r["Nmax"]] == f"{float(r['fwer_strong']):.4f}", (shown, r)
        assert "error=strong" in driver.current_url, driver.current_url
        # Back to global: the results are marked as of another setting.
        driver.find_element(By.CSS_SELECTOR, "input[name=error][value=global]").click()
        wait_text(driver, "stale", lambda text: text.startswith(
            "These results are of the setting searched before error changed."))
        wait_for(lambda: driver.current_url, lambda url: "error=global" in url,
                 what="the address")

    def jones_stage1_searched():
        # A Jones link without a stage 1: the fields stay empty and the
        # search searches it, as jones_designs() without them does.
        driver.get(address(base, JONES_SEARCHED))
        wait_status(driver, "Done", 60)
        check_designs_shown(driver, expected_jones_searched, "Jones")
        wait_text(driver, "search_note", lambda text: "stage 1 searched" in text
                  and "best of every Jones design" in text)
        wait_for(lambda: {n: driver.find_element(By.ID, n).get_attribute("value")
                          for n in ["n11", "n21", "r11", "r21"]},
                 lambda v: set(v.values()) == {""}, what="the stage-1 fields")
        assert driver.find_element(By.ID, "stage1_hint").is_displayed()
        # One given, the rest searched: the note says which.
        enter({"n21": 10})
        wait_for(lambda: driver.current_url, lambda url: "n21=10" in url
                 and "n11=" not in url, what="the address")
        driver.find_element(By.ID, "search_again").click()
        wait_text(driver, "search_note", lambda text:
                  "stage 1 searched, with n21 = 10 given, so the minimax and "
                  "optimal designs are the best of the Jones designs with "
                  "n21 = 10" in text, 60)

    def jones_address():
        driver.get(address(base, JONES))
        wait_status(driver, "Done", 60)
        check_designs_shown(driver, expected_jones, "Jones")
        wait_for(lambda: all(driver.find_element(By.ID, name).is_displayed()
                             for name in ["prop2", "r11", "r21", "n11", "n21"]),
                 what="the Jones fields")
        # Rows numbered 1 to k; the probabilities with four places.
        rows = design_table(driver)
        assert [r["row"] for r in rows] == [str(i + 1) for i in range(len(rows))], \
            [r["row"] for r in rows]
        optimal = [r for r in expected_jones if r["optimal"] == "TRUE"][0]
        shown = [r for r in rows if "optimal" in r["design"]][0]
        assert shown["typeI_error"] == f"{float(optimal['typeI_error']):.4f}", shown
        # The widest table, in a window 1400 pixels wide, shows every column.
        driver.set_window_size(1400, 1000)
        try:
            fits_window("#designs table")
        finally:
            driver.set_window_size(1440, 1000)

    def fits_window(selector):
        right, width = driver.execute_script(f"""
          const t = document.querySelector('{selector}');
          return [t.getBoundingClientRect().right,
                  document.documentElement.clientWidth];""")
        wide = driver.execute_script(
            "return document.documentElement.scrollWidth")
        assert right <= width and wide <= width, \
            f"{selector} ends at {right}, the page at {wide}, the window {width}"

    def constraints_link():
        # Constraint fields of a link: filled and shown, each checked alone;
        # a bad one holds the search back and stays in the address.
        driver.get(base + "/?family=Parashar&alpha=0.1&beta=0.2&p0=0.1"
                   "&p1=0.3&p2=0.3&nmax=50&limit_N2s=0-40&limit_n21=abc")
        want = ('`limits$n21` must be a whole number or a pair c(lo, hi) of '
                'whole numbers from 0 to 1000 with lo <= hi; got "abc".')
        wait_text(driver, "msg_limit_n21", want, 20)
        wait_for(lambda: driver.find_element(By.ID, "limit_N2s").is_displayed(),
                 what="the opened constraints")
        wait_value(driver, "limit_N2s", "0-40")
        wait_text(driver, "msg_limit_N2s", "")
        wait_text(driver, "status", "Mend the fields marked in red first.")
        field = driver.find_element(By.ID, "limit_n21")
        field.clear()
        field.send_keys("0-15")
        WebDriverWait(driver, 10).until(
            lambda d: "limit_n21=0-15" in d.current_url
            and "limit_N2s=0-40" in d.current_url)
        wait_text(driver, "msg_limit_n21", "")
        # Mended, the search runs within the limits.
        field.clear()
        field.send_keys("0-8")
        WebDriverWait(driver, 10).until(lambda d: "limit_n21=0-8" in d.current_url)
        driver.find_element(By.ID, "run").click()
        wait_status(driver, "Done", 60)
        check_designs_shown(driver, expected_limited)
        # Jones takes a limit on n21 (its stage 1 may be searched) but none
        # on N2s (it has no such total): that one hidden.
        driver.find_element(By.CSS_SELECTOR, "input[name=family][value=Jones]").click()
        WebDriverWait(driver, 10).until(
            lambda d: not d.find_element(By.ID, "limit_N2s").is_displayed()
            and d.find_element(By.ID, "limit_n21").is_displayed())

    def plain_link_finds_nothing():
        # A plain link (no _inputs_) of a setting with no design up to
        # nmax = 10: one message with the advice, nothing else to show.
        driver.get(base + "/?family=Parashar&alpha=0.1&beta=0.2&p0=0.1"
                   "&p1=0.3&p2=0.3&nmax=10")
        wait_status(driver, "Done", 60)
        assert status(driver).endswith("no design found."), status(driver)
        # The panel and its text arrive apart: wait for the text itself.
        wait_text(driver, "not_found", lambda text: text.startswith(
            "No design found: no candidate with at most nmax = 10 patients")
            and "Try a larger nmax" in text)
        for name in ["designs", "design", "download_design",
                     "download_frontier", "download_report", "tab"]:
            shown = [e for e in driver.find_elements(By.ID, name) if e.is_displayed()]
            assert not shown, f"{name} is shown"

    def link_lacks_fields():
        # A Jones link without prop2 and nmax fills in no starting values:
        # it names them and runs nothing.
        driver.get(base + "/?family=Jones&alpha=0.1&beta=0.2&p0=0.1&p1=0.3"
                   "&p2=0.3&n11=15")
        want = "The link lacks nmax and prop2: enter them, then press Search."
        WebDriverWait(driver, 20).until(lambda d: status(d) == want)
        def field_values():
            return {name: driver.find_element(By.ID, name).get_attribute("value")
                    for name in ["r11", "r21", "n11", "n21", "nmax", "prop2"]}
        wait_for(field_values, lambda v: v == dict(
            r11="", r21="", n11="15", n21="", nmax="", prop2=""),
            what="the fields")
        # In the page's words: an empty field, not R's NA; an empty stage-1
        # field is searched, no error.
        wait_text(driver, "msg_nmax", lambda text: text.endswith(
            "; the field is empty.") and text.startswith("`nmax` must be"))
        wait_text(driver, "msg_r11", "")
        time.sleep(1)
        assert "Searching" not in status(driver) and design_table(driver) == []

    def bad_p0():
        driver.get(address(base, BAD_P0))
        want = "`p0` must be a single number in [0, 1]; got 1.5."
        wait_text(driver, "msg_p0", want, 20)
        for name in ["alpha", "beta", "p1", "p2", "nmax"]:
            text = driver.find_element(By.ID, f"msg_{name}").text
            assert text == "", f"message beside {name}: {text}"
        time.sleep(1)
        assert "Searching" not in status(driver) and design_table(driver) == []

    def hand_written_link():
        # Not Shiny's JSON: family=Jones and p0=abc as a person types them.
        driver.get(base + "/?_inputs_&family=Jones&alpha=0.1&beta=0.2&p0=abc"
                   "&p1=0.3&p2=0.3&prop2=0.5&nmax=60&r11=2&r21=2&n11=15&n21=15")
        want = '`p0` must be a single number in [0, 1]; got "abc".'
        wait_text(driver, "msg_p0", want, 20)
        wait_for(lambda: driver.find_element(By.ID, "n11").is_displayed(),
                 what="the Jones fields")
        wait_value(driver, "nmax", "60")
        # Once p0 is mended, the search runs.
        driver.find_element(By.ID, "p0").send_keys("0.1")
        WebDriverWait(driver, 10).until(
            lambda d: d.find_element(By.ID, "msg_p0").text == "")
        driver.find_element(By.ID, "run").click()
        wait_status(driver, "Done", 60)
        check_designs_shown(driver, expected_jones, "Jones")

    def fresh_jones_page():
        # A fresh page's Jones form starts with its stage 1 empty: Search
        # searches the whole stage 1, as jones_designs() without it does.
        driver.get(base)
        wait_text(driver, "guidance", lambda text: text.startswith(
            "Enter the setting on the left"))
        driver.find_element(By.CSS_SELECTOR, "input[name=family][value=Jones]").click()
        want = {k: str(v) for k, v in FRESH_JONES.items() if k != "family"}
        want.update(dict.fromkeys(["n11", "n21", "r11", "r21"], ""))
        wait_for(lambda: {n: driver.find_element(By.ID, n).get_attribute("value")
                          for n in want}, lambda v: v == want,
                 what="the fresh Jones fields")
        wait_text(driver, "stage1_hint", lambda text: text.startswith(
            "Left empty, n11, n21, r11 and r21 are searched too"))
        wait_for(lambda: driver.current_url, lambda url: "family=Jones" in url
                 and "nmax=50" in url and "n11" not in url, what="the address")
        driver.find_element(By.ID, "run").click()
        wait_status(driver, "Done", 60)
        check_designs_shown(driver, expected_fresh_jones, "Jones")
        wait_text(driver, "search_note", lambda text: "stage 1 searched" in text
                  and "best of every Jones design" in text)

    def replan_in_background():
        # The interim's re-plan is a search of the page's background
        # session: the page says so, its status shows the time and share
        # done, a Search meanwhile says why nothing starts, the page goes
        # on answering, and Stop ends it.
        driver.get(address(base, WIDE))
        wait_status(driver, "Done", 60)
        check_designs_shown(driver, expected_wide)
        optimal = [r for r in expected_wide if r["optimal"] == "TRUE"][0]
        driver.find_element(By.LINK_TEXT, "interim").click()
        size = REPLAN_STAGE1
        enter({"im_x11": 0, "im_x21": 0, "im_n11": size, "im_n21": size})
        sizes = (f"n11 = {size} (planned {optimal['n11']}) and "
                 f"n21 = {size} (planned {optimal['n21']})")
        wait_text(driver, "interim_message",
                  f"Re-planning the design for a stage 1 of {sizes}: the search "
                  "runs in the background (see the status; Stop ends it).", 20)
        wait_status(driver, "Re-planning stage 1", 20)
        wait_text(driver, "status", lambda text: text.startswith(
            "Re-planning stage 1") and "% done" in text, 30)
        driver.find_element(By.ID, "run").click()
        wait_text(driver, "notice", "The interim's re-plan is already running: "
                  "press Stop first to search another setting.")
        # The app's own process is free: the scenarios tab answers.
        driver.find_element(By.LINK_TEXT, "scenarios").click()
        enter({"sc_p1": "0.1, 0.3"})
        wait_text(driver, "scenarios_print", lambda text: "0.1" in text
                  and not text.startswith("Enter true rates"), 20)
        assert status(driver).startswith("Re-planning stage 1"), status(driver)
        driver.find_element(By.ID, "stop").click()
        wait_status(driver, "Stopped after", 10)
        wait_text(driver, "notice", "")
        driver.find_element(By.LINK_TEXT, "interim").click()
        wait_text(driver, "interim_message",
                  f"The re-plan for a stage 1 of {sizes} was stopped: enter "
                  "the sizes again to re-plan.")
        # Entered again, the sizes re-plan again; emptied, they stop it and
        # the interim of the planned design returns.
        enter({"im_n21": size})
        wait_status(driver, "Re-planning stage 1", 20)
        wait_text(driver, "interim_message", lambda text: text.startswith(
            f"Re-planning the design for a stage 1 of {sizes}"))
        enter({"im_n11": None, "im_n21": None})
        wait_status(driver, "Stopped after", 10)
        wait_for(lambda: pre_text("interim_report"),
                 lambda text: "Interim analysis" in text, 20, "the interim")
        wait_text(driver, "interim_message", "")

    def stop_long_search():
        driver.get(address(base, LONG))
        wait_status(driver, "Searching", 20)
        first = status(driver)
        wait_text(driver, "status", lambda text: text != first and
                  "Searching" in text, 10)
        # The status shows the search's own share done, and a Search
        # clicked meanwhile says why nothing new starts. (LONG cannot end
        # within minutes, so it still runs.)
        wait_status(driver, "% done", 30)
        driver.find_element(By.ID, "run").click()
        WebDriverWait(driver, 10).until(
            lambda d: d.find_element(By.ID, "notice").text ==
            "A search is already running: press Stop first to search another setting.")
        # Another user of the same app meanwhile gets a search of their own.
        long_tab = driver.current_window_handle
        driver.switch_to.new_window("tab")
        driver.get(address(base, TEXTBOOK))
        wait_status(driver, "Done", 60)
        check_designs_shown(driver, expected)
        driver.close()
        driver.switch_to.window(long_tab)
        assert "Searching" in status(driver), status(driver)
        clicked = time.monotonic()
        driver.find_element(By.ID, "stop").click()
        wait_status(driver, "Stopped", 10)
        took = time.monotonic() - clicked
        print(f"  stopped {took:.2f} s after the click")
        assert took < 1, f"stopping took {took:.2f} s"
        wait_text(driver, "notice", "")
        # The page goes on: a short search from fields typed in.
        for name, value in TEXTBOOK.items():
            if name == "family":
                continue
            field = driver.find_element(By.ID, name)
            field.clear()
            field.send_keys(str(value))
        WebDriverWait(driver, 10).until(
            lambda d: "nmax=50" in d.current_url and "alpha=0.1" in d.current_url)
        driver.find_element(By.ID, "run").click()
        wait_status(driver, "Done", 60)
        check_designs_shown(driver, expected)

    def idle_process_ends():
        # The page's search is done: its background process, the app's only
        # child when the search ended, ends once it has been idle for
        # idle_minutes.
        workers = tabs["textbook_workers"]
        assert len(workers) == 1, f"background processes: {workers}"
        wait_gone(workers, IDLE_MINUTES * 60 + 20)

    def junk_input_stays_out():
        driver.execute_script("Shiny.setInputValue('junk', 'x'.repeat(200000))")
        field = driver.find_element(By.ID, "alpha")
        field.clear()
        field.send_keys("0.15")
        WebDriverWait(driver, 10).until(lambda d: "alpha=0.15" in d.current_url)
        url = driver.current_url
        assert "junk" not in url and len(url) < 1000, f"address {url[:200]}"
        # The family as its plain name; no constraint field but those filled.
        assert "family=Parashar&" in url and "nmax=50" in url, url
        assert "prop2" not in url and "n11" not in url, url
        assert "limit_" not in url, url

    def stale_results():
        # The fields now hold alpha = 0.15 beside the results of alpha = 0.1:
        # marked, naming the field, with a Search of its own.
        wait_text(driver, "stale", lambda text: text.startswith(
            "These results are of the setting searched before alpha changed."))
        assert driver.find_element(By.ID, "search_again").is_displayed()
        enter({"nmax": 49})
        wait_text(driver, "stale", lambda text: text.startswith(
            "These results are of the setting searched before alpha and nmax "
            "changed."))
        driver.find_element(By.ID, "search_again").click()
        # Gone once the search of the fields has ended.
        wait_text(driver, "stale", "", 60)
        wait_status(driver, "Done", 10)
        # A search that finds nothing, after one that found some: its
        # advice, and nothing in the app's log.
        enter({"nmax": 10})
        wait_text(driver, "stale", lambda text: "before nmax changed" in text)
        driver.find_element(By.ID, "search_again").click()
        wait_text(driver, "not_found", lambda text: text.startswith(
            "No design found: no candidate with at most nmax = 10"), 60)
        log = read_file(os.path.join(OUT, "app.log"))
        assert "Error" not in log, log

    def family_array_link():
        driver.get(base + "/?_inputs_&family=" +
                   urllib.parse.quote('["Parashar","Jones"]') + "&alpha=0.1")
        want = ("The address has family = a vector of length 2: "
                "choose Parashar or Jones.")
        WebDriverWait(driver, 20).until(lambda d: status(d) == want)

    def junk_family_input():
        # A family that is none of ours, sent through the websocket as no
        # radio button can: the page says so and stays connected.
        driver.get(base)
        # Before any search the main panel says what to do.
        wait_text(driver, "guidance", lambda text: text.startswith(
            "Enter the setting on the left"))
        wait_for(lambda: driver.execute_script(
            "return window.Shiny && Shiny.shinyapp && Shiny.shinyapp.isConnected()"),
            what="the connection")
        driver.execute_script("Shiny.setInputValue('family', 'junk')")
        driver.find_element(By.ID, "run").click()
        wait_text(driver, "status",
                  'The family is "junk": choose Parashar or Jones.')
        assert driver.execute_script("return Shiny.shinyapp.isConnected()")
        driver.execute_script("Shiny.setInputValue('family', 'Parashar')")
        enter({"nmax": 49})
        wait_for(lambda: driver.current_url, lambda url: "nmax=49" in url,
                 what="the address")
        assert "junk" not in driver.current_url, driver.current_url

    def odd_nmax_link():
        driver.get(address(base, odd_nmax))
        wait_text(driver, "msg_nmax", odd_nmax_message, 20)
        assert odd_nmax_message.startswith("`nmax` must be"), odd_nmax_message
        wait_text(driver, "status", "Mend the fields marked in red first.")
        wait_value(driver, "nmax", "50.00000000000001")
        for name in ["alpha", "beta", "p0", "p1", "p2"]:
            text = driver.find_element(By.ID, f"msg_{name}").text
            assert text == "", f"message beside {name}: {text}"

    def open_tab(setting, word):
        driver.switch_to.new_window("tab")
        driver.get(address(base, setting))
        wait_status(driver, word, 30)
        return driver.current_window_handle

    def queue_in_turn():
        # Two long searches take both slots; two more pages wait in turn,
        # with no background process, until a slot is free.
        tabs["a"] = open_tab(LONG, "Searching")
        before = children(proc)
        tabs["b"] = open_tab(LONG, "Searching")
        tabs["b_workers"] = children(proc) - before
        assert len(tabs["b_workers"]) == 1, tabs["b_workers"]
        busy = children(proc)
        tabs["c"] = open_tab(TEXTBOOK, "Waiting")
        wait_text(driver, "status", "Waiting for a free search slot: next in line.")
        tabs["d"] = open_tab(TEXTBOOK, "Waiting")
        wait_text(driver, "status", "Waiting for a free search slot: 1 search ahead.")
        started = children(proc) - busy
        assert not started, f"waiting pages started {started}"
        driver.switch_to.window(tabs["c"])
        assert status(driver).startswith("Waiting"), status(driver)
        driver.switch_to.window(tabs["a"])
        driver.find_element(By.ID, "stop").click()
        wait_status(driver, "Stopped", 10)
        for tab in ["c", "d"]:
            driver.switch_to.window(tabs[tab])
            wait_status(driver, "Done", 60)
            check_designs_shown(driver, expected)
            driver.close()
        driver.switch_to.window(tabs["b"])
        assert "Searching" in status(driver), status(driver)

    def close_busy_tab():
        driver.switch_to.window(tabs["a"])
        driver.find_element(By.ID, "run").click()
        wait_status(driver, "Searching", 30)
        driver.switch_to.window(tabs["b"])
        driver.close()
        driver.switch_to.window(tabs["a"])
        # The app goes on answering while the closed page's session ends:
        # the timer of page a moves on. (That closing does not wait for the
        # background process is tested in test-app.R without timing.)
        last, changed, gaps = status(driver), time.monotonic(), []
        end = changed + 3
        while time.monotonic() < end:
            now_status = status(driver)
            if now_status != last:
                now = time.monotonic()
                gaps.append(now - changed)
                last, changed = now_status, now
            time.sleep(0.05)
        gaps.append(time.monotonic() - changed)
        print(f"  longest pause of the timer: {max(gaps):.2f} s")
        assert len(gaps) > 1, "the timer stood still while the closed page ended"
        wait_gone(tabs["b_workers"], 10)
        driver.find_element(By.ID, "stop").click()
        wait_status(driver, "Stopped", 10)

    try:
        check("a bookmarked textbook setting shows the minimax and optimal designs",
              textbook_address)
        # The page after a search, in a window of 1400 x 1000.
        driver.set_window_size(1400, 1000)
        driver.execute_script("window.scrollTo(0, 0)")
        driver.save_screenshot(os.path.join(OUT, "app.png"))
        driver.set_window_size(1440, 1000)
        check("every asset of the page comes from the app", offline_assets)
        check("the frontier CSV has the rows of as.data.frame(parashar_designs())",
              frontier_csv)
        check("the design CSV and the HTML report of the chosen design",
              design_and_report)
        check("the analysis tab: every outcome, the report of counts entered, "
              "the message of counts the branch has not, the HTML report",
              analysis_tab)
        check("the interim tab: the report of x11, x21 and a new n12, the "
              "prior, and a stage 1 of other sizes re-planned or kept",
              interim_tab)
        check("the scenarios tab: the grid of other true rates and its heat map",
              scenarios_tab)
        check("the Word report of the chosen design", word_report)
        check("a finished page's background process ends after idle_minutes",
              idle_process_ends)
        check("an input that is no field stays out of the address",
              junk_input_stays_out)
        check("results the fields no longer hold are marked, naming the "
              "changed fields, with a Search; one that finds nothing next "
              "leaves the log clean", stale_results)
        check("a bookmarked Jones setting shows the designs jones_designs() gives",
              jones_address)
        check("an address with p0 = 1.5 shows its message beside p0", bad_p0)
        check("an address with error=strong searches under the strong "
              "familywise error and shows it", strong_address)
        check("a Jones address without a stage 1 searches it and says so",
              jones_stage1_searched)
        check("a plain link whose search finds nothing shows one message "
              "with the advice, and no table, list or buttons",
              plain_link_finds_nothing)
        check("a Jones link without prop2 and nmax names them and runs "
              "nothing", link_lacks_fields)
        check("a link's constraint fields are filled, checked, kept in the "
              "address and passed to the search as limits", constraints_link)
        check("a hand-written link (family=Jones, p0=abc) fills the fields and "
              "shows the message beside p0", hand_written_link)
        check("a fresh page's Jones stage 1 is empty and searched",
              fresh_jones_page)
        check("the interim's re-plan runs in the background like a search: "
              "status, progress, Stop", replan_in_background)
        check("Stop ends a long search within a second; the app goes on",
              stop_long_search)
        check("a link with two families says so", family_array_link)
        check("a junk family sent through the websocket gets a message; the "
              "page stays connected", junk_family_input)
        check("a link with nmax = 50.00000000000001 shows the search's message "
              "beside nmax", odd_nmax_link)
        check("with both search slots busy, pages wait in turn and say so",
              queue_in_turn)
        check("closing a busy page ends its background process; the app goes on",
              close_busy_tab)

        def workers_closed():
            # Chromium may keep a page it navigated away from alive (and its
            # Shiny session with it); a closed tab ends its session.
            pages = driver.window_handles
            driver.switch_to.new_window("tab")
            for page in pages:
                driver.switch_to.window(page)
                driver.close()
            driver.switch_to.window(driver.window_handles[0])
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                children = [p for p in os.listdir("/proc") if p.isdigit()
                            and parent_of(p) == proc.pid
                            and command_of(p) != "supervisor"
                            and state_of(p) not in ("Z", None)]
                if not children:
                    return
                time.sleep(0.2)
            raise AssertionError(f"background sessions left: {children}")
        check("closed pages leave no background session", workers_closed)

        def killed_app_ends_searches():
            # An app killed with no chance to clean up (SIGKILL) while a
            # page searches LONG: its background session ends all the same.
            # Its new parent may reap it late, so a zombie counts as ended.
            doomed, doomed_base = start_app(free_port(), "killed-app.log")
            try:
                driver.get(address(doomed_base, LONG))
                wait_status(driver, "% done", 60)
                workers = wait_for(lambda: children(doomed), what="searches")
            finally:
                doomed.send_signal(signal.SIGKILL)
                doomed.wait()
            wait_for(lambda: [p for p in workers if state_of(p) not in (None, "Z")],
                     lambda left: not left, 30, "background sessions left")
        check("a killed app leaves no search running", killed_app_ends_searches)
    finally:
        driver.quit()
        stop_app(proc)
    passed = sum(results)
    if passed < len(results):
        show_app_log()
    print(f"{passed} passed, {len(results) - passed} failed")
    return 0 if passed == len(results) else 1


def stop_app(proc):
    proc.send_signal(signal.SIGINT)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def show_app_log():
    print("-- the app's log:")
    with open(os.path.join(OUT, "app.log")) as f:
        print("".join(f.readlines()[-30:]))


def stat_fields(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def parent_of(pid):
    fields = stat_fields(pid)
    return int(fields[1]) if fields else None


def command_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


def state_of(pid):
    """A process's state; "Z" for one that has ended and awaits reaping."""
    fields = stat_fields(pid)
    return fields[0] if fields else None


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception:
        # The app or the browser did not start: no check could run.
        traceback.print_exc(file=sys.stdout)
        print("0 passed, 1 failed")
        sys.exit(1)
