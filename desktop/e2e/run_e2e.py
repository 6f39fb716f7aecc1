#!/usr/bin/env python3
"""End-to-end tests of the built program in its real web view.

    desktop/e2e/run_e2e.py [--binary build/release/desktop/korvalis] [--work build/e2e-run]

Runs inside scripts/standin/enter (it re-enters itself there), where the program's fixed
address https://lumivarden.fr/app/ reaches the loopback stand-in serving desktop/e2e/site.
Starts a virtual display, a session bus and the private cupsd of scripts/testenv, then the
program. The site's pages (e2e/suite.js) run one step per page load, post their checks to
/report and move the window on; this driver collects the reports, checks what the virtual
printer received, closes the window as a user would and checks the exit status.

Prints one line per check and ends with "N passed, N failed"; exits 1 on any failure. Every
wait has a deadline: a step that never reports fails, it does not hang the run. Artefacts
(logs, reports, build/e2e-screenshot.png) stay in the work folder and build/.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "scripts" / "standin"))
sys.path.insert(0, str(ROOT / "scripts" / "testenv"))

import desktop_session as session  # noqa: E402
from checks import Results  # noqa: E402

# The page steps in the order the pages chain them (e2e/suite.js).
STEPS = ["bridge", "listing", "printing", "arguments", "frames", "own-value", "null-value",
         "exact", "login", "apps", "other-host", "race-other-host", "early",
         "race-other-host-large", "race-http", "reload", "back", "mailto", "download",
         "http-404", "http-500", "stop", "history"]
STEP_TIMEOUT = 90.0  # from one report to the next; the 2 MiB tickets take a few seconds
RUN_TIMEOUT = 300.0
WATCHDOG = 600.0

# What the printing step sends to Ticket_Caisse, in order (mirrors e2e/suite.js).
SMALL_TICKET = bytes([0x1B, 0x40, 0x00, 0x01, 0x1B, 0x21, 0x30, 0x4B, 0x7F, 0x80, 0xC3, 0xA9,
                      0xFE, 0xFF, 0x0A, 0x1D, 0x56, 0x41, 0x03])


def big_ticket(size):
    return bytes(((i * 131 + (i >> 11)) & 0xFF) for i in range(size))


def text_ticket(text):
    return b"\x1b@" + text.encode("ascii") + b"\n"


def reload_ticket(size=2097152):
    return bytes(((i * 7 + (i >> 9)) & 0xFF) for i in range(size))


# None marks where the ticket sent just before a reload may stand, whole, or not at all.
EXPECTED_CAISSE = [("small ticket", SMALL_TICKET), ("2 MiB ticket", big_ticket(2097152)),
                   ("first of two sent together", text_ticket("premier")),
                   ("second of two sent together", text_ticket("second")),
                   ("ticket printed right after a load", text_ticket("aussitot")),
                   ("ticket sent during pushState", text_ticket("pushState")),
                   None,
                   ("ticket printed by the reloaded page", text_ticket("recharge")),
                   ("ticket printed after mail and phone links", text_ticket("apres liens")),
                   ("ticket printed after a download", text_ticket("apres telechargement")),
                   ("ticket printed by a page answered with 404", text_ticket("erreur 404")),
                   ("ticket printed by a page answered with 500", text_ticket("erreur 500")),
                   ("ticket printed after window.stop()", text_ticket("apres stop")),
                   ("ticket printed after going back", text_ticket("apres retour"))]

# What a mail or phone link hands to the desktop (the mailto step).
HANDED_TO_SYSTEM = ["mailto:caisse@lumivarden.fr?subject=Ticket%2042", "tel:+33100000042"]


class Reports:
    """Follows the stand-in's reports.jsonl."""

    def __init__(self, path: Path):
        self.path = path
        self.offset = 0

    def new(self):
        if not self.path.exists():
            return []
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        end = data.rfind(b"\n") + 1
        self.offset += end
        return [json.loads(line) for line in data[:end].splitlines() if line.strip()]

    def wait(self, want, timeout, alive):
        """Reports until `want(report)` says stop, `timeout` passes without a report, or the
        program ends."""
        got, last = [], time.monotonic()
        while True:
            batch = self.new()
            got += batch
            if batch:
                last = time.monotonic()
                if any(want(r) for r in batch):
                    return got, "done"
            if time.monotonic() - last > timeout:
                return got, "timed out"
            if not alive():
                got += self.new()
                return got, "program ended"
            time.sleep(0.1)


def describe_mismatch(got: bytes, expected: bytes):
    if len(got) != len(expected):
        return "%d bytes received, %d sent" % (len(got), len(expected))
    first = next(i for i in range(len(got)) if got[i] != expected[i])
    return "first difference at byte %d: 0x%02x instead of 0x%02x" % (first, got[first],
                                                                      expected[first])


def check_printer_output(results, cups):
    expected = [e for e in EXPECTED_CAISSE if e is not None]
    deadline = time.monotonic() + 20
    while len(cups.received("Ticket_Caisse")) < len(expected) and time.monotonic() < deadline:
        time.sleep(0.1)
    time.sleep(1)  # a late job would land now
    got = [f.read_bytes() for f in cups.received("Ticket_Caisse")]
    reload = reload_ticket()
    before_reload = EXPECTED_CAISSE.index(None)
    # The ticket sent as its page reloaded: printed whole, in its place, or not at all.
    reload_printed = len(got) > before_reload and got[before_reload] == reload
    if reload_printed:
        got.pop(before_reload)
    results.check("the ticket sent just before a reload was printed whole or not at all (%s)" %
                  ("printed whole" if reload_printed else "not printed"),
                  reload not in got and all(len(g) != 0 for g in got))
    results.check("the receipt printer received %d jobs" % len(expected), len(got) == len(expected),
                  "%d received" % len(got))
    for (what, want), data in zip(expected, got):
        results.check("printer received the %s byte for byte" % what, data == want,
                      describe_mismatch(data, want) if data != want else "")
    for queue in ("Ticket_Bar", "Ticket_Cuisine", "Ticket_Ferme"):
        received = cups.received(queue)
        results.check("nothing reached %s" % queue, not received,
                      "%d jobs, e.g. %r" % (len(received), received[0].read_bytes()[:40])
                      if received else "")


def record_reports(results, reports, timings):
    # A page that cannot report at its end sends its tally as it goes: the last one counts.
    last_partial = {}
    for report in reports:
        if report.get("partial"):
            last_partial[report.get("step", "?")] = report
    reports = [r for r in reports if not r.get("partial")] + list(last_partial.values())
    for report in reports:
        step = report.get("step", "?")
        timings.append((step, report.get("ms")))
        checks = report.get("checks", [])
        if not checks:
            results.check("%s: the step made checks" % step, False, "empty report")
        for c in checks:
            results.check("%s: %s" % (step, c.get("name")), c.get("ok") is True, c.get("detail", ""))


def main_run(args, results, env, cups, state, start_file, timings, live):
    """The program's first run: every page step, the printer's output, a user's close."""
    start_file.write_text("")
    links = register_link_handler(env, args.work)
    reports = Reports(state / "reports.jsonl")
    started = time.monotonic()
    program = session.Program(args.binary, env, args.work / "korvalis-main.log")
    live.append(program)
    try:
        window = program.window(timeout=30)
        results.check("the program opens its window", window is not None,
                      "no window; log: " + tail(program.log))
        got, why = reports.wait(lambda r: r.get("last") is True, STEP_TIMEOUT,
                                lambda: program.process.poll() is None and
                                time.monotonic() - started < RUN_TIMEOUT)
        timings.append(("all page steps (wall)", round((time.monotonic() - started) * 1000)))
        record_reports(results, got, timings)
        seen = [r.get("step") for r in got]
        for step in STEPS:
            results.check("step %s reported" % step, step in seen,
                          "%s after %s" % (why, seen[-1] if seen else "no report"))
        if window is not None and program.process.poll() is None:
            shot = args.screenshot
            results.check("screenshot of the window saved to %s" % shot,
                          session.screenshot(env["DISPLAY"], shot, window))
        check_printer_output(results, cups)
        handed = handled_uris(links)
        results.check("mail and phone links reached the desktop's handler, once each",
                      handed == HANDED_TO_SYSTEM, str(handed))
        results.check("no link, download, stop or error page brought the recovery page",
                      not log_lines(program, "cannot be reached") and
                      not log_lines(program, "next attempt"), tail(program.log))
        results.check("nothing written for what went to the system (no address, no line)",
                      not log_lines(program, "handed to the system") and
                      not log_lines(program, "mailto:") and not log_lines(program, "tel:"),
                      tail(program.log))
        status = program.close_window(timeout=20)
        results.check("closing the window ends the program with status 0", status == 0,
                      "status %s; log: %s" % (status, tail(program.log)))
    finally:
        program.kill()


def relaunch_run(args, results, env, state, start_file, live):
    """Two more starts at once, with arguments: independent windows; a close request ends
    one, SIGTERM the other, each with status 0."""
    start_file.write_text("/app/?step=again")
    reports = Reports(state / "reports.jsonl")
    reports.new()  # skip what the first run wrote
    programs = [session.Program(args.binary, env, args.work / ("korvalis-again-%d.log" % n),
                                args=["--ignored", "argument %d" % n]) for n in (1, 2)]
    live.extend(programs)
    try:
        windows = [p.window(timeout=30) for p in programs]
        results.check("two programs started together each open their own window",
                      all(w is not None for w in windows) and windows[0] != windows[1],
                      str(windows))
        count = {"again": 0}

        def both_reported(report):
            count["again"] += report.get("step") == "again"
            return count["again"] >= 2

        got, why = reports.wait(both_reported, STEP_TIMEOUT,
                                lambda: all(p.process.poll() is None for p in programs))
        results.check("both pages got a working bridge (arguments on the command line ignored)",
                      len([r for r in got if r.get("step") == "again" and
                           all(c.get("ok") for c in r.get("checks", [])) and r.get("checks")]) == 2,
                      "%s: %s" % (why, json.dumps(got, ensure_ascii=False)[:400]))
        status = programs[0].close_window(timeout=20)
        results.check("the first closes with status 0 on a close request", status == 0,
                      "status %s; log: %s" % (status, tail(programs[0].log)))
        results.check("the second keeps running meanwhile", programs[1].process.poll() is None)
        status = programs[1].terminate(timeout=20)
        results.check("the second ends with status 0 on SIGTERM", status == 0,
                      "status %s; log: %s" % (status, tail(programs[1].log)))
    finally:
        for p in programs:
            p.kill()
        start_file.write_text("")


LINK_HANDLER = "korvalis-e2e-links.desktop"


def register_link_handler(env, work: Path) -> Path:
    """The desktop's handler for mail and phone links, for the test's user only: a script
    that writes down each address it is given, in the returned file."""
    record = work / "handed-to-system.txt"
    script = work / "record-link"
    script.write_text("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % record)
    script.chmod(0o755)
    applications = Path(env["XDG_DATA_HOME"]) / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    (applications / LINK_HANDLER).write_text(
        "[Desktop Entry]\nType=Application\nName=Liens\nNoDisplay=true\nExec=%s %%u\n"
        "MimeType=x-scheme-handler/mailto;x-scheme-handler/tel;\n" % script)
    (Path(env["XDG_CONFIG_HOME"]) / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/mailto=%s\nx-scheme-handler/tel=%s\n"
        % (LINK_HANDLER, LINK_HANDLER))
    return record


def handled_uris(record: Path, count=2, timeout=10):
    """The addresses the link handler was given, once `count` came or `timeout` passed."""
    read = lambda: record.read_text().split() if record.exists() else []  # noqa: E731
    wait_for(lambda: len(read()) >= count, timeout)
    return read()


def log_lines(program, needle):
    try:
        return [l for l in program.log.read_text(errors="replace").splitlines() if needle in l]
    except OSError:
        return []


def wait_for(predicate, timeout, alive=lambda: True):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and alive():
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return predicate()


def step_reports(reports, step, count, timeout, program):
    """Waits until `count` reports of `step` have come in (from now on); returns them."""
    got = []

    def enough():
        got.extend(r for r in reports.new() if r.get("step") == step)
        return len(got) >= count

    wait_for(enough, timeout, lambda: program.process.poll() is None)
    return got


def all_ok(report):
    return bool(report.get("checks")) and all(c.get("ok") for c in report["checks"])


def recovery_run(args, results, env, cups, state, start_file, live):
    """The program finds its way back by itself: the application unreachable at start, then
    back; a refused certificate left refused; the web content process killed; the reload
    keys. The stand-in is stopped and started here, inside its namespace."""
    site = HERE / "site"
    tls = state / "tls"
    reports = Reports(state / "reports.jsonl")
    reports.new()
    session.Standin.stop_entered(state)
    standin = None
    try:
        # 1. Nothing answers at start: the recovery page, retries, then the network comes
        # back with the application and the page loads at once.
        start_file.write_text("/app/?step=recovered")
        program = session.Program(args.binary, env, args.work / "korvalis-unreachable.log")
        live.append(program)
        alive = lambda: program.process.poll() is None  # noqa: E731
        window = program.window(timeout=30)
        waits = wait_for(lambda: len(log_lines(program, "next attempt at")) >= 2, 30, alive)
        results.check("unreachable at start: the program waits and tries again (2 s, then 4 s)",
                      [l.split(" in ")[-1] for l in log_lines(program, "next attempt at")][:2] ==
                      ["2 s", "4 s"], tail(program.log))
        results.check("unreachable at start: the recovery page is shown (%s)" %
                      args.recovery_screenshot,
                      window is not None and
                      session.screenshot(env["DISPLAY"], args.recovery_screenshot, window))
        wait_for(lambda: len(log_lines(program, "next attempt at")) >= 3, 30, alive)
        standin = session.Standin(state, site, start_file, tls / "server.crt", tls / "server.key")
        came_back = time.monotonic()
        # A default route is what the system's network monitor calls "network available".
        subprocess.run(["ip", "route", "add", "default", "via", "192.0.2.2", "dev", "standin0"],
                       check=False)
        got = step_reports(reports, "recovered", 1, 30, program)
        elapsed = time.monotonic() - came_back
        results.check("the network coming back makes it try at once (%.1f s, the timer had 8 s)"
                      % elapsed, bool(log_lines(program, "the network is back")) and elapsed < 7,
                      tail(program.log))
        results.check("the application then loads with a working bridge",
                      len(got) == 1 and all_ok(got[0]), json.dumps(got, ensure_ascii=False)[:400])
        results.check("the program still closes with status 0", program.close_window(20) == 0)
        subprocess.run(["ip", "route", "del", "default"], check=False)

        # 2. The web content process dies: reloaded, printing works; a few times a minute,
        # then the recovery page until the wait is over.
        start_file.write_text("/app/?step=crash")
        printed = len(cups.received("Ticket_Caisse"))
        program = session.Program(args.binary, env, args.work / "korvalis-crash.log")
        live.append(program)
        alive = lambda: program.process.poll() is None  # noqa: E731
        first = step_reports(reports, "crash", 1, 30, program)
        results.check("crash scenario: the page is up", len(first) == 1 and all_ok(first[0]),
                      json.dumps(first, ensure_ascii=False)[:300])
        reloads = 0
        for kill in range(1, 5):
            victims = session.web_processes(program.pid)
            for pid in victims:
                os.kill(pid, signal.SIGKILL)
            if kill <= 3:
                got = step_reports(reports, "crash", 1, 30, program)
                reloads += len(got) == 1 and all_ok(got[0])
        results.check("killed web content: reloaded and printing again, 3 times within a minute",
                      reloads == 3 and len(log_lines(program, "reloading")) == 3,
                      "%d reloads; %s" % (reloads, tail(program.log)))
        shown = wait_for(lambda: log_lines(program, "4 times within a minute"), 10, alive)
        time.sleep(1)
        results.check("killed a fourth time: the recovery page instead of a fifth reload (%s)" %
                      args.crash_screenshot,
                      bool(shown) and len(log_lines(program, "reloading")) == 3 and
                      session.screenshot(env["DISPLAY"], args.crash_screenshot,
                                         program.window(timeout=5)), tail(program.log))
        got = step_reports(reports, "crash", 1, 30, program)
        results.check("after the wait the page comes back by itself",
                      len(got) == 1 and all_ok(got[0]), tail(program.log))
        # The first page's, one for each of the 3 reloads, one after the wait.
        tickets = wait_for(lambda: cups.received("Ticket_Caisse")[printed:]
                           if len(cups.received("Ticket_Caisse")) >= printed + 5 else None, 20)
        time.sleep(0.5)  # a sixth would land now
        tickets = cups.received("Ticket_Caisse")[printed:] if tickets is not None else None
        results.check("each page loaded again printed its ticket",
                      tickets is not None and len(tickets) == 5 and
                      all(f.read_bytes() == text_ticket("reprise") for f in tickets),
                      "%d new jobs" % len(cups.received("Ticket_Caisse")[printed:]))

        # 3. The reload keys.
        start_file.write_text("/app/?step=reload-keys")
        program.close_window(20)
        program = session.Program(args.binary, env, args.work / "korvalis-keys.log")
        live.append(program)
        window = program.window(timeout=30)
        got = step_reports(reports, "reload-keys", 1, 30, program)
        types = [c["name"] for r in got for c in r.get("checks", []) if "navigation type" in c["name"]]
        for keys in (["F5"], ["Control_L", "r"]):
            session.press_keys(env["DISPLAY"], window, keys)
            got = step_reports(reports, "reload-keys", 1, 20, program)
            types += [c["name"] for r in got for c in r.get("checks", [])
                      if "navigation type" in c["name"]]
        results.check("F5 and Ctrl+R reload the page",
                      types == ["navigation type navigate", "navigation type reload",
                                "navigation type reload"], str(types))
        results.check("the program closes with status 0", program.close_window(20) == 0)

        # 4. A certificate for another name: refused, not tried again, no page.
        standin.close()
        standin = session.Standin(state, site, start_file, tls / "wrong-name.crt",
                                  tls / "wrong-name.key")
        start_file.write_text("/app/?step=recovered")
        program = session.Program(args.binary, env, args.work / "korvalis-certificate.log")
        live.append(program)
        alive = lambda: program.process.poll() is None  # noqa: E731
        window = program.window(timeout=30)
        refused = wait_for(lambda: log_lines(program, "certificate refused"), 20, alive)
        time.sleep(6)
        late = reports.new()
        results.check("a refused certificate stays refused: no retry, no page",
                      bool(refused) and not log_lines(program, "next attempt") and
                      not log_lines(program, "trying") and not late,
                      "%s; reports: %s" % (tail(program.log), json.dumps(late)[:300]))
        if window is not None:
            session.screenshot(env["DISPLAY"], args.work / "certificate-refused.png", window)
        results.check("the program closes with status 0", program.close_window(20) == 0)
    finally:
        subprocess.run(["ip", "route", "del", "default"], check=False,
                       stderr=subprocess.DEVNULL)
        start_file.write_text("")
        if standin is not None:
            standin.close()


def scanner_run(args, results, env, state, start_file, live):
    """A barcode scanner types at start, under a window manager, with nobody clicking the
    window first: the keys reach the page."""
    start_file.write_text("/app/?step=scanner")
    reports = Reports(state / "reports.jsonl")
    reports.new()
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    program = None
    try:
        time.sleep(1)
        results.check("a window manager runs", manager.poll() is None)
        program = session.Program(args.binary, env, args.work / "korvalis-scanner.log")
        live.append(program)
        ready = step_reports(reports, "scanner-ready", 1, 30, program)
        results.check("scanner: the page is up, nobody touched the window", len(ready) == 1,
                      tail(program.log))
        results.check("scanner: keys typed",
                      session.type_keys(env["DISPLAY"], list("4006381333931") + ["Return"]))
        got = step_reports(reports, "scanner", 1, 30, program)
        results.check("scanner: the code reached the page, digits then Enter",
                      len(got) == 1 and all_ok(got[0]), json.dumps(got, ensure_ascii=False)[:300])
        results.check("scanner: the program closes with status 0", program.close_window(20) == 0)
    finally:
        if program is not None:
            program.kill()
        session._stop(manager)
        start_file.write_text("")


class PagePhases:
    """The kiosk page's side of the turns: its reports, in the order they come, and where
    its targets are on the screen."""

    def __init__(self, reports, program, window, display):
        self.reports, self.program, self.window, self.display = reports, program, window, display
        self.seen = []

    def wait(self, want, timeout=30):
        def found():
            self.seen.extend(self.reports.new())
            return next((r for r in self.seen if want(r)), None)

        report = wait_for(found, timeout, lambda: self.program.process.poll() is None)
        if report is not None:
            self.seen.remove(report)
        return report

    def ready(self, phase):
        """Where the phase's targets are on the screen, once the page says it is ready."""
        report = self.wait(lambda r: r.get("step") == "kiosk-ready" and r.get("phase") == phase)
        if report is None:
            return None
        x11 = session.X11(self.display)
        try:
            left, top, _, _ = x11.geometry(self.window)
        finally:
            x11.close()
        return {name: (left + point["x"], top + point["y"])
                for name, point in report.get("targets", {}).items()}

    def finished(self, phase):
        """The page's report of the phase, once it has seen the driver's click on "next"."""
        return self.wait(lambda r: r.get("step") == "kiosk-" + phase)


def windows_besides(display, shown, seconds):
    """The windows that appear on screen besides `shown` within `seconds` (a menu, a
    popover, a dialog, a second window), watched for the whole time."""
    extra = set()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        extra |= set(session.shown_windows(display)) - set(shown)
        time.sleep(0.1)
    return sorted(extra)


def kiosk_windows(results, pages, display, window, alive):
    """Requests for another window: none opens, the page stays and prints."""
    targets = pages.ready("windows")
    shown = session.shown_windows(display)
    results.check("kiosk: the till's window is the one window on screen",
                  [int(w, 16) for w in shown] == [window], str(shown))
    for what, target, button, hold in [("window.open from a click", "open", 1, []),
                                       ("a click on a target=_blank link", "blank", 1, []),
                                       ("Shift+click on a link", "plain", 1, ["Shift_L"]),
                                       ("Ctrl+click on a link", "plain", 1, ["Control_L"]),
                                       ("a middle click on a link", "plain", 2, [])]:
        clicked = targets is not None and session.click(display, *targets[target], button, hold)
        extra = windows_besides(display, shown, 1.5)
        results.check("kiosk: %s opens no window" % what, clicked and not extra and alive(),
                      "clicked %s, new windows %s" % (clicked, extra))
    return targets


def kiosk_menu(results, pages, display, window, alive):
    """The context menu, asked for with the mouse and with the keyboard: a right click shows
    the edit menu on selected text and in a field, nothing elsewhere; the keyboard's menu
    keys show none (they go to the page)."""
    targets = pages.ready("menu")
    shown = session.shown_windows(display)
    for where, target, keys, edit_menu in [
            ("a right click on selected text", "chosen", None, True),
            ("a right click on the page", "para", None, False),
            ("a right click on a link", "link", None, False),
            ("the Menu key on the page", None, ["Menu"], False),
            ("a right click in a text field", "field", None, True),
            ("Shift+F10 in the text field", None, ["Shift_L", "F10"], False)]:
        if targets is None:
            acted = False
        elif keys is None:
            acted = session.click(display, *targets[target], 3)
        else:
            acted = session.press_keys(display, window, keys)
        extra = windows_besides(display, shown, 1.5)
        closed = True
        if extra:
            session.press_keys(display, window, ["Escape"])
            closed = bool(wait_for(lambda: not set(session.shown_windows(display)) - set(shown),
                                   3))
        results.check("kiosk: %s shows %s" % (where, "a menu (the edit menu)" if edit_menu
                                              else "no menu"),
                      acted and bool(extra) == edit_menu and closed and alive(),
                      "acted %s, new windows %s, closed by Escape %s" % (acted, extra, closed))
    return targets


def kiosk_permissions(results, pages, display, window, alive):
    """Permissions asked for from a click, as a page would: denied, no dialog."""
    targets = pages.ready("permissions")
    shown = session.shown_windows(display)
    clicked = targets is not None and session.click(display, *targets["ask"])
    extra = windows_besides(display, shown, 3)
    results.check("kiosk: location, notifications, camera, microphone and clipboard asked for: "
                  "no dialog", clicked and not extra and alive(),
                  "clicked %s, new windows %s" % (clicked, extra))
    return targets


def kiosk_keys(results, pages, display, window, alive):
    """Keys: each reaches the page; none ends the program or opens anything."""
    targets = pages.ready("keys")
    shown = session.shown_windows(display)
    for what, strokes in [
            ("F1 to F12 (F5 aside, which reloads)",
             [[k] for k in ("F1", "F2", "F3", "F4", "F6", "F7", "F8", "F9", "F10", "F11", "F12")]),
            ("Alt+Left, Ctrl+P, Ctrl+S, Ctrl+F", [["Alt_L", "Left"], ["Control_L", "p"],
                                                  ["Control_L", "s"], ["Control_L", "f"]]),
            ("Ctrl+. and Ctrl+; (the toolkit's emoji keys)",
             [["Control_L", "period"], ["Control_L", "semicolon"]]),
            ("Shift+F10 and the Menu key", [["Shift_L", "F10"], ["Menu"]])]:
        trouble = []
        for keys in strokes:
            typed = alive() and session.press_keys(display, window, keys)
            extra = windows_besides(display, shown, 0.8)
            if not typed or extra or not alive():
                trouble.append("%s: %s" % ("+".join(keys), "program ended" if not alive()
                                           else "new windows %s" % extra))
        results.check("kiosk: %s: the program lives and nothing opens" % what, not trouble,
                      "; ".join(trouble) + " | " + tail(pages.program.log, 3))
    return targets


# Each phase in a program of its own, so that one broken behaviour cannot hide the others;
# the tickets each page prints once its phase is over.
KIOSK_PHASES = [("windows", kiosk_windows, [text_ticket("apres fenetres")]),
                ("menu", kiosk_menu, []),
                ("permissions", kiosk_permissions, []),
                ("keys", kiosk_keys, [text_ticket("apres touches")])]


def kiosk_run(args, results, env, cups, state, start_file, live):
    """Nothing of the engine's own browser reaches the cashier: no second window, no menu but
    the edit menu where there is text to edit, no permission prompt, and every key reaches
    the page without ending the program or opening anything. The driver acts as a person at
    the till (XTest clicks and keys) and reads the screen with xwininfo; the page reports
    what reached it."""
    reports = Reports(state / "reports.jsonl")
    reports.new()
    display = env["DISPLAY"]
    try:
        for phase, act, tickets in KIOSK_PHASES:
            start_file.write_text("/app/?step=kiosk&phase=" + phase)
            printed = len(cups.received("Ticket_Caisse"))
            log = args.work / ("korvalis-kiosk-%s.log" % phase)
            program = session.Program(args.binary, env, log)
            live.append(program)
            alive = lambda: program.process.poll() is None  # noqa: E731
            try:
                window = program.window(timeout=30)
                results.check("kiosk %s: the program opens its window" % phase, window is not None,
                              tail(program.log))
                if window is None:
                    continue
                pages = PagePhases(reports, program, window, display)
                targets = act(results, pages, display, window, alive)
                if targets is not None and alive():
                    session.click(display, *targets["next"])
                report = pages.finished(phase)
                results.check("kiosk: the %s phase reported" % phase, report is not None,
                              "program %s; log: %s" % ("running" if alive() else "ended",
                                                       tail(program.log)))
                for c in (report or {}).get("checks", []):
                    results.check("kiosk-%s: %s" % (phase, c.get("name")), c.get("ok") is True,
                                  c.get("detail", ""))
                if tickets:
                    wait_for(lambda: len(cups.received("Ticket_Caisse")) >= printed + len(tickets),
                             20)
                    time.sleep(0.5)  # one more would land now
                    got = [f.read_bytes() for f in cups.received("Ticket_Caisse")[printed:]]
                    results.check("kiosk: the printer received what the page printed after its "
                                  "%s phase" % phase, got == tickets,
                                  "%d new jobs: %r" % (len(got), [g[:24] for g in got]))
                status = program.close_window(timeout=20)
                results.check("kiosk %s: the program closes with status 0" % phase, status == 0,
                              "status %s; log: %s" % (status, tail(program.log)))
            finally:
                program.kill()
    finally:
        start_file.write_text("")


def tail(path: Path, lines=8):
    try:
        return " | ".join(path.read_text(errors="replace").splitlines()[-lines:])
    except OSError:
        return "(no log)"


def watchdog(results, began, live, stack):
    """The last resort against a wait without deadline (a blocked X call, a stuck child):
    stop what this run started, report and leave."""
    def fire():
        results.check("the suite finished within %d s" % WATCHDOG, False)
        for program in live:
            program.kill()
        for thing in reversed(stack):
            thing.close()
        print(results.summary(), flush=True)
        os._exit(1)

    timer = threading.Timer(WATCHDOG - (time.monotonic() - began), fire)
    timer.daemon = True
    timer.start()
    return timer


def inside(args):
    results = Results()
    timings = []
    state = args.state
    start_file = args.work / "start"
    stack = []
    began = time.monotonic()
    live = []  # every program started, for the watchdog
    timer = watchdog(results, began, live, stack)
    try:
        xvfb = session.Xvfb()
        stack.append(xvfb)
        bus = session.SessionBus(args.work / "bus")
        stack.append(bus)
        cups = session.PrintServer(args.work / "cups")
        stack.append(cups)
        env = session.program_environment(args.work / "user", xvfb.display, bus.address,
                                          cups.socket)
        main_run(args, results, env, cups, state, start_file, timings, live)
        relaunch_run(args, results, env, state, start_file, live)
        scanner_run(args, results, env, state, start_file, live)
        kiosk_run(args, results, env, cups, state, start_file, live)
        recovery_run(args, results, env, cups, state, start_file, live)
    except session.StartError as e:
        results.check("test environment started", False, str(e))
    except (Exception, KeyboardInterrupt) as e:  # still end with the summary line
        import traceback
        traceback.print_exc()
        results.check("the suite ran to its end", False, repr(e))
    finally:
        for thing in reversed(stack):
            thing.close()
        timer.cancel()
    print()
    print("timings (ms): " + ", ".join("%s %s" % (name, ms) for name, ms in timings))
    print("total %.1f s" % (time.monotonic() - began))
    print(results.summary())
    return 0 if results.failed == 0 else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", type=Path, default=ROOT / "build/release/desktop/korvalis")
    parser.add_argument("--work", type=Path, default=ROOT / "build/e2e-run")
    parser.add_argument("--screenshot", type=Path, default=ROOT / "build/e2e-screenshot.png")
    parser.add_argument("--recovery-screenshot", type=Path,
                        default=ROOT / "build/e2e-recovery-screenshot.png")
    parser.add_argument("--crash-screenshot", type=Path,
                        default=ROOT / "build/e2e-crash-screenshot.png")
    parser.add_argument("--state", type=Path, help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.binary = args.binary.resolve()
    args.work = args.work.resolve()
    args.screenshot = args.screenshot.resolve()
    args.recovery_screenshot = args.recovery_screenshot.resolve()
    args.crash_screenshot = args.crash_screenshot.resolve()

    if os.environ.get("KORVALIS_IN_STANDIN_NAMESPACE") == "1" and args.state:
        # Ends the run's processes (in `finally`) on an interrupt too.
        signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
        return inside(args)

    if not args.binary.is_file():
        print("no program at %s (build it: cmake --preset release && "
              "cmake --build --preset release --target korvalis)" % args.binary)
        print("0 passed, 1 failed")
        return 1
    shutil.rmtree(args.work, ignore_errors=True)
    args.work.mkdir(parents=True)
    state = args.work / "standin"
    command = [str(ROOT / "scripts/standin/enter"), str(state), str(HERE / "site"),
               "--start-file", str(args.work / "start"), "--http-port", "80", "--",
               sys.executable, str(Path(__file__).resolve()), "--binary", str(args.binary),
               "--work", str(args.work), "--screenshot", str(args.screenshot),
               "--recovery-screenshot", str(args.recovery_screenshot),
               "--crash-screenshot", str(args.crash_screenshot),
               "--state", str(state)]
    completed = subprocess.run(command, env={**os.environ, "KORVALIS_STANDIN_PRIVATE_X11": "1"})
    if completed.returncode not in (0, 1):
        print("the stand-in could not run the suite (status %d)" % completed.returncode)
        print("0 passed, 1 failed")
        return 1
    return completed.returncode


if __name__ == "__main__":
    sys.exit(main())
