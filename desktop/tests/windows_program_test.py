#!/usr/bin/env python3
"""The real korvalis.exe under Wine and Xvfb, against the WebView2 runtime stand-in.

Each case starts the program once with a scenario for the stand-in
(platform/shell/webview2/standin/scenario.h) and checks what the runtime saw (the
stand-in's JSON-lines log), what the program answered the page, what the socket printers
behind Wine's spooler and the private cupsd received, and how the program ended.

The test runs in a Wine prefix of its own with its own Xvfb and wineserver, all started
and stopped here: the prefix of the console tests has a wineserver started without a
display, and a GUI program cannot open a window through it.

Usage (CTest passes these, with CUPS_SERVER and KORVALIS_CUPS_TESTENV of the cupsd fixture):
  windows_program_test.py --exe korvalis.exe --standin FOLDER --notice-reader EXE --work FOLDER
Prints one line per check and "N passed, N failed"; exits non-zero on any failure.
"""

import argparse
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import time

APP = "https://lumivarden.fr/app/"
OTHER = "https://autre-site.test/app/"
CLIENT_STATE = r"HKLM\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
CLIENTS = r"HKLM\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
DEFAULT_QUEUE = "Ticket_Caisse"
BRIDGE_MARK = "window.electron"  # only the program's bridge script names it
RUN_SECONDS = 60


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# ---------------------------------------------------------------- the page object's frames


def frame(document, number, command, args, packed=()):
    """A request as the page object frames it (shell/backend/page_frame.h): header, arguments,
    packed base64 texts. Every text here is ASCII, so lengths are UTF-16 lengths too."""
    text = json.dumps(args, separators=(",", ":"))
    header = {"id": number, "command": command, "document": document, "args": len(text),
              "packed": []}
    body = text
    for name, data in packed:
        encoded = base64.b64encode(bytes(data)).decode("ascii")
        header["packed"] += [name, len(data), len(encoded)]
        body += encoded
    return "#" + json.dumps(header, separators=(",", ":")) + "\n" + body


def message(number, command, args, source=APP, document="@DOCUMENT@", packed=(), frame_=False):
    """A scripted page message: the page object's frame, posted as a string."""
    return {"message": json.dumps(frame(document, number, command, args, packed)),
            "source": source, "frame": frame_}


def print_raw(number, data, printer=DEFAULT_QUEUE, **where):
    data = list(data)
    if len(data) >= 1024:  # the page object packs long byte arrays
        return message(number, "print_raw", {"printerName": printer, "bytes": []},
                       packed=[("bytes", data)], **where)
    return message(number, "print_raw", {"printerName": printer, "bytes": data}, **where)


def page(uri, *outcomes):
    return {"uri": uri, "outcomes": list(outcomes)}


def success(*then, during=()):
    return {"result": "success", "then": list(then), "during": list(during)}


def failure(*then, status=12):
    return {"result": "network_error", "status": status, "then": list(then)}


def certificate_failure(*then, status=5):
    return {"result": "certificate_error", "status": status, "then": list(then)}


def wait(milliseconds):
    return {"wait": milliseconds}


CLOSE = {"close_window": True}
RECOVERY_PAGE = "https://hublot.invalid/.hublot/recovery.html"
APP_QUERY = "adresse=https%3A%2F%2Flumivarden.fr%2Fapp%2F"


# ---------------------------------------------------------------- Wine, Xvfb, the runs


class Environment:
    def __init__(self, work, exe, standin):
        self.work = os.path.abspath(work)
        self.exe = os.path.abspath(exe)
        self.standin = os.path.abspath(standin)
        self.prefix = os.path.join(self.work, "prefix")
        self.xvfb = None
        self.env = None
        self.runs = 0

    def __enter__(self):
        os.makedirs(self.work, exist_ok=True)
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                      "1920x1080x24", "-nolisten", "tcp"], pass_fds=[write],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as display:
            number = display.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        env = {k: v for k, v in os.environ.items() if not k.startswith("WEBVIEW2_")}
        env.update({
            "DISPLAY": ":" + number,
            "WINEPREFIX": self.prefix,
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "winemenubuilder.exe=d",
            "HOME": os.path.join(self.work, "home"),
        })
        os.makedirs(env["HOME"], exist_ok=True)
        self.env = env
        os.makedirs(self.prefix, exist_ok=True)
        # The wineserver of this prefix starts with the display and stays for every run.
        subprocess.run(["wineserver", "-p"], env=env, check=False)
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            print("   creating the test's Wine prefix", flush=True)
        subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        self.registry(None)
        return self

    def __exit__(self, *exc):
        if self.env is not None:
            self.registry(None)
            subprocess.run(["wineserver", "-k"], env=self.env, check=False)
            subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=30)
        if self.xvfb is not None:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)

    def wine(self, *args):
        return subprocess.run(["wine", *args], env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)

    def registry(self, folder):
        """Registers `folder` as the installed runtime's version folder, or none."""
        if folder is None:
            self.wine("reg", "delete", CLIENT_STATE, "/f", "/reg:32")
        else:
            self.wine("reg", "add", CLIENT_STATE, "/v", "EBWebView", "/t", "REG_SZ", "/d",
                      windows_path(folder), "/f", "/reg:32")

    def read_notice(self, reader):
        """Waits for the notice a program shows when it cannot start, reads it and closes it
        with its button; what it said, or {} when none came."""
        done = subprocess.run(["wine", reader, "20"], env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False,
                              timeout=RUN_SECONDS)
        lines = [l for l in done.stdout.decode("utf-8", "replace").splitlines()
                 if l.startswith("{")]
        return json.loads(lines[-1]) if lines else {}

    def run(self, scenario, runtime_variable=True, extra_env=None, alongside=None,
            seconds=RUN_SECONDS):
        """Starts korvalis.exe, waits for its end (`seconds` at most); returns (status,
        stderr, log entries). `alongside`, when given, runs once the program has started,
        and its result is returned fifth."""
        self.runs += 1
        folder = os.path.join(self.work, "run-%d" % self.runs)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        scenario_path = os.path.join(folder, "scenario.json")
        log_path = os.path.join(folder, "runtime.jsonl")
        with open(scenario_path, "w") as f:
            json.dump(scenario, f)
        env = dict(self.env)
        env["HUBLOT_WEBVIEW2_SCENARIO"] = windows_path(scenario_path)
        env["HUBLOT_WEBVIEW2_LOG"] = windows_path(log_path)
        if runtime_variable:
            env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = windows_path(self.standin)
        env.update(extra_env or {})
        started = time.monotonic()
        # Standard error goes to a file, not a pipe: Wine's helper processes that outlive
        # the program would hold a pipe open, and reading it to its end would wait for them.
        stderr_path = os.path.join(folder, "stderr.txt")
        with open(stderr_path, "wb") as stderr_file:
            process = subprocess.Popen(["wine", self.exe], env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=stderr_file)
            beside = alongside() if alongside is not None else None
            try:
                process.wait(timeout=seconds)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        seconds = time.monotonic() - started
        with open(stderr_path, "rb") as f:
            stderr = f.read()
        lines = [line for line in stderr.decode("utf-8", "replace").replace("\r", "").split("\n")
                 if line and "wine32 is missing" not in line and "multiarch" not in line
                 and "dpkg --add-architecture" not in line and "apt-get install wine32" not in line]
        entries = []
        if os.path.exists(log_path):
            with open(log_path, encoding="utf-8") as f:
                entries = [json.loads(line) for line in f if line.strip()]
        if alongside is not None:
            return process.returncode, "\n".join(lines), entries, seconds, beside
        return process.returncode, "\n".join(lines), entries, seconds


# ---------------------------------------------------------------- checks


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, case, what, condition, detail=""):
        if condition:
            self.passed += 1
            print("ok    %s: %s" % (case, what))
        else:
            self.failed += 1
            print("FAIL  %s: %s %s" % (case, what, detail))


def calls(entries, name):
    return [e for e in entries if e.get("call") == name]


def replies(entries):
    """The program's replies to the page, by request number."""
    out = {}
    for entry in calls(entries, "post-message"):
        data = json.loads(entry["json"])
        out[data["hublot"]["id"]] = data
    return out


def balanced(entries):
    return bool(calls(entries, "balanced")) and not calls(entries, "leak") and not calls(
        entries, "over-release") and not calls(entries, "wrong-thread") and not calls(
        entries, "query-interface-refused")


def received_count(testenv, queue):
    folder = os.path.join(testenv, "received", queue)
    return len([n for n in os.listdir(folder) if n.endswith(".bin")]) if os.path.isdir(folder) else 0


def wait_received(testenv, queue, number, timeout=20):
    path = os.path.join(testenv, "received", queue, "%04d.bin" % number)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, "rb") as f:
                return f.read()
        time.sleep(0.05)
    return None


def page_loads(entries):
    """The order of what the page saw: commits, page objects, completions, bridges."""
    order = []
    for entry in entries:
        call = entry.get("call")
        if call == "commit":
            order.append(("commit", entry["uri"], "error" if entry["error_page"] else "page"))
        elif call == "navigation-completed":
            order.append(("completed", entry["uri"], "ok" if entry["success"] else "failed"))
        elif call == "execute-script":
            kind = "page-object" if entry.get("document") else (
                "bridge" if BRIDGE_MARK in entry["script"] else "other")
            order.append(("script", entry["source"], kind))
    return order


# ---------------------------------------------------------------- the cases


def case_start(env, checks, testenv):
    """Start: the address, settings, window geometry, icon, minimum size, balanced exit."""
    name = "start"
    status, stderr, log, _ = env.run({"pages": [page(APP, success(
        {"inspect_window": True}, {"resize": {"width": 800, "height": 600}}, CLOSE))]})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    created = calls(log, "create-environment")
    checks.check(name, "one environment, from the fixed-version folder (kind 1)",
                 len(created) == 1 and created[0]["kind"] == 1, created)
    if created:
        folder = created[0]["user_data_folder"]
        checks.check(name, "data folder %LOCALAPPDATA%\\<identifier>\\EBWebView", folder.endswith(
            "\\AppData\\Local\\fr.lumivarden.korvalis\\EBWebView"), folder)
        checks.check(name, "the minimum runtime version asked is the first with the certificate "
                     "event (102.0.1245.22)",
                     created[0]["target_version"] == "102.0.1245.22", created[0]["target_version"])
        variables = created[0]["variables"]
        checks.check(name, "the runtime's variables left as the program was started with",
                     variables == {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path(env.standin),
                                   "WEBVIEW2_USER_DATA_FOLDER": None,
                                   "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS": None,
                                   "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE": None}, variables)
    navigations = [e["uri"] for e in calls(log, "navigate")]
    checks.check(name, "Navigate to the hosted application, once", navigations == [APP], navigations)
    settings = {e["name"]: e["value"] for e in calls(log, "setting")}
    checks.check(name, "settings: script and the default context menu on; developer tools, zoom "
                 "control, pinch zoom, swipe navigation, host objects, the status bar and the "
                 "browser's keys off",
                 settings == {"IsScriptEnabled": True, "AreDevToolsEnabled": False,
                              "IsZoomControlEnabled": False, "IsPinchZoomEnabled": False,
                              "IsSwipeNavigationEnabled": False, "AreHostObjectsAllowed": False,
                              "IsStatusBarEnabled": False, "AreDefaultContextMenusEnabled": True,
                              "AreBrowserAcceleratorKeysEnabled": False},
                 settings)
    filters = [e["uri"] for e in calls(log, "resource-filter")]
    checks.check(name, "local origin behind the resource filter",
                 filters == ["https://hublot.invalid/*"], filters)
    windows = calls(log, "window")
    window = windows[0] if windows else {}
    checks.check(name, "client area 1280x820", window.get("client") == [1280, 820], window)
    outer, work = window.get("outer", [0] * 4), window.get("work_area", [0] * 4)
    checks.check(name, "centred on the work area",
                 work[2] > work[0] and abs((outer[0] + outer[2]) - (work[0] + work[2])) <= 1 and
                 abs((outer[1] + outer[3]) - (work[1] + work[3])) <= 1, (outer, work))
    checks.check(name, "title, visible, resizable, no menu",
                 window.get("title") == "Korvalis" and window.get("visible") and
                 window.get("resizable") and window.get("menu") is False, window)
    checks.check(name, "the 32x32 window icon, and the executable's own icon",
                 window.get("icon_big") == [32, 32] and window.get("executable_icon") is True,
                 window)
    resized = calls(log, "resized")
    checks.check(name, "a drag to 800x600 stops at the 1024x700 minimum",
                 resized and resized[0]["client"] == [1024, 700], resized)
    bounds = calls(log, "bounds")
    last = bounds[-1] if bounds else {}
    checks.check(name, "the web view follows: bounds 1024x700",
                 [last.get("left"), last.get("top"), last.get("right"), last.get("bottom")] ==
                 [0, 0, 1024, 700], bounds)
    checks.check(name, "the controller closed on WM_CLOSE", bool(calls(log, "close")))
    checks.check(name, "every reference released, every call on the UI thread", balanced(log),
                 [e for e in log if e["call"] in ("leak", "over-release", "wrong-thread")])


def case_page_loads(env, checks, testenv):
    """The bridge runs on finished loads at /app/ and deeper only, in page-load order."""
    name = "page loads"
    deeper = "https://lumivarden.fr/app/caisse/vente?table=4#total"
    login = "https://lumivarden.fr/login"
    apps = "https://lumivarden.fr/apps"
    broken = "https://lumivarden.fr/app/hors-ligne"
    scenario = {"pages": [
        page(APP, success({"navigate": deeper})),
        page(deeper, success({"navigate": login})),
        page(login, success({"navigate": apps})),
        page(apps, success({"navigate": OTHER})),
        page(OTHER, success({"navigate": broken})),
        # Not a network failure (those bring the recovery page, below): the runtime's own
        # error page stays.
        page(broken, failure({"navigate": APP + "fin"}, status=16)),
        page(APP + "fin", success(CLOSE)),
    ]}
    status, stderr, log, _ = env.run(scenario)
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    order = page_loads(log)
    expected = []
    for uri, trusted in [(APP, True), (deeper, True), (login, False), (apps, False),
                         (OTHER, False)]:
        expected += [("commit", uri, "page"), ("script", uri, "page-object"),
                     ("completed", uri, "ok")]
        if trusted:
            expected.append(("script", uri, "bridge"))
    # A failed navigation: the error page gets no page object; finished carries the failing
    # address, where the bridge is asked for and finds no internals object.
    expected += [("commit", broken, "error"), ("completed", broken, "failed"),
                 ("script", broken, "bridge")]
    expected += [("commit", APP + "fin", "page"), ("script", APP + "fin", "page-object"),
                 ("completed", APP + "fin", "ok"), ("script", APP + "fin", "bridge")]
    checks.check(name, "page object at each commit, bridge only after finished loads at /app/",
                 order == expected, "\n  got      %s\n  expected %s" % (order, expected))
    tokens = [e["document"] for e in calls(log, "execute-script") if e.get("document")]
    checks.check(name, "every document got a token of its own",
                 len(tokens) == 6 and len(set(tokens)) == 6 and
                 all(len(t) == 32 for t in tokens), tokens)
    checks.check(name, "nothing added to every document (no script in frames)",
                 not calls(log, "add-script"))
    checks.check(name, "balanced", balanced(log))


def case_printing(env, checks, testenv):
    """print_raw through Wine's spooler to the socket printer; list_printers; French texts."""
    name = "printing"
    every_byte = list(range(256))
    big = [(i * 7 + (i >> 9)) & 0xFF for i in range(2 * 1024 * 1024)]
    before = received_count(testenv, DEFAULT_QUEUE)
    scenario = {"pages": [page(APP, success(
        print_raw(1, every_byte),
        print_raw(2, big),
        message(3, "list_printers", {}),
        print_raw(4, [0x1B, 0x40], printer="Ticket_Inconnu"),
        message(5, "print_raw", {"printerName": DEFAULT_QUEUE, "bytes": [256]}),
        message(6, "print_raw", {"printerName": DEFAULT_QUEUE, "bytes": "AAEC"}),
        CLOSE))]}
    status, stderr, log, _ = env.run(scenario, extra_env={
        "CUPS_SERVER": os.environ.get("CUPS_SERVER", "")})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    answers = replies(log)
    tokens = [e["document"] for e in calls(log, "execute-script") if e.get("document")]
    checks.check(name, "every request answered, addressed to its document",
                 sorted(answers) == [1, 2, 3, 4, 5, 6] and
                 all(a["hublot"]["document"] == tokens[-1] for a in answers.values()),
                 sorted(answers))
    for number, data, what in [(1, every_byte, "all 256 byte values"), (2, big, "2 MiB")]:
        reply = answers.get(number, {}).get("reply")
        checks.check(name, "print_raw of %s resolves" % what,
                     reply == {"ok": True, "value": True} or (reply or {}).get("ok") is True, reply)
        got = wait_received(testenv, DEFAULT_QUEUE, before + number)
        checks.check(name, "the socket printer got %s byte for byte" % what,
                     got == bytes(data), "got %s bytes" % (None if got is None else len(got)))
    listed = answers.get(3, {}).get("reply", {})
    names = [p.get("name") for p in listed.get("value", [])] if listed.get("ok") else []
    checks.check(name, "list_printers answered from Wine's spooler",
                 sorted(names) == ["Ticket_Bar", "Ticket_Caisse", "Ticket_Cuisine",
                                   "Ticket_Ferme"], listed)
    unknown = answers.get(4, {}).get("reply", {})
    checks.check(name, "unknown printer: the French message",
                 unknown == {"ok": False, "error":
                             "L'imprimante « Ticket_Inconnu » est introuvable. "
                             "Sélectionnez-la à nouveau."}, unknown)
    for number in (5, 6):
        refused = answers.get(number, {}).get("reply", {})
        checks.check(name, "refused arguments (%d): the shell's message" % number,
                     refused.get("ok") is False and
                     str(refused.get("error", "")).startswith('invalid argument "bytes"'),
                     refused)
    checks.check(name, "nothing else printed",
                 received_count(testenv, DEFAULT_QUEUE) == before + 2)
    checks.check(name, "balanced", balanced(log))


def case_refused(env, checks, testenv):
    """The sender check: another host, a frame, a document that is gone, a navigation."""
    name = "refused"
    before = received_count(testenv, DEFAULT_QUEUE)
    ticket = [0x1B, 0x40, 0x0A]
    scenario = {"pages": [
        page(APP, success(
            print_raw(1, ticket, source=OTHER),                # the sender is another host
            print_raw(2, ticket, frame_=True),                 # a frame's message
            print_raw(3, ticket, document="0" * 32),           # a forged token
            {"navigate": APP + "suite"})),
        page(APP + "suite", success(
            print_raw(4, ticket, document="@PREVIOUS_DOCUMENT@"),  # the document that is gone
            {"navigate": OTHER})),
        page(OTHER, success({"navigate": APP + "retour"})),
        # While /app/ commits after the other host: the other host's late message, with its
        # own token or with the new one, is refused although the view now shows /app/.
        page(APP + "retour", success(
            print_raw(7, ticket), CLOSE,
            during=[print_raw(5, ticket, source=OTHER, document="@PREVIOUS_DOCUMENT@"),
                    print_raw(6, ticket, source=OTHER)])),
    ]}
    status, stderr, log, _ = env.run(scenario, extra_env={
        "CUPS_SERVER": os.environ.get("CUPS_SERVER", "")})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    answers = replies(log)
    for number, what in [(1, "a sender at another host"), (3, "a forged token"),
                         (4, "a document that is gone"),
                         (5, "the other host's message while /app/ commits"),
                         (6, "the other host's address with the new token")]:
        reply = answers.get(number, {}).get("reply", {})
        checks.check(name, "refused: %s" % what,
                     reply.get("ok") is False and "print_raw" in str(reply.get("error")), reply)
    checks.check(name, "a frame's message is not handled", 2 not in answers and any(
        e.get("frame") for e in calls(log, "message-unheard")))
    checks.check(name, "the committed document at /app/ is still heard",
                 answers.get(7, {}).get("reply", {}).get("ok") is True, answers.get(7))
    got = wait_received(testenv, DEFAULT_QUEUE, before + 1)
    time.sleep(0.5)
    checks.check(name, "only the admitted ticket printed",
                 got == bytes(ticket) and received_count(testenv, DEFAULT_QUEUE) == before + 1)
    checks.check(name, "balanced", balanced(log))


def case_restored(env, checks, testenv):
    """A page back from the back-forward cache commits no document: it keeps the token its
    page object got at its first commit, so it is heard again, and the bridge follows."""
    name = "restored page"
    ticket = [0x1B, 0x40, 0x0A, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    restored = {"result": "success", "restored": True, "then": [print_raw(1, ticket), CLOSE]}
    status, stderr, log, _ = env.run({"pages": [
        page(APP, success({"navigate": OTHER}), restored),
        page(OTHER, success({"navigate": APP}))]},
        extra_env={"CUPS_SERVER": os.environ.get("CUPS_SERVER", "")})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    order = page_loads(log)
    checks.check(name, "no new page object at its completion, the bridge again",
                 order[-2:] == [("completed", APP, "ok"), ("script", APP, "bridge")], order)
    tokens = [e["document"] for e in calls(log, "execute-script") if e.get("document")]
    checks.check(name, "one token per document committed, none for the return",
                 len(tokens) == 2 and len(set(tokens)) == 2, tokens)
    answers = replies(log)
    reply = answers.get(1, {}).get("reply", {})
    checks.check(name, "its print_raw, signed with the token it first got, is heard",
                 reply.get("ok") is True and tokens and
                 answers.get(1, {}).get("hublot", {}).get("document") == tokens[0], answers)
    checks.check(name, "and printed", wait_received(testenv, DEFAULT_QUEUE, before + 1) ==
                 bytes(ticket))


def case_local_pages(env, checks, testenv):
    """The local origin serves the built-in pages and nothing else."""
    name = "local pages"
    status, stderr, log, _ = env.run({"pages": [page(APP, success(
        {"request": "https://hublot.invalid/index.html"},
        {"request": "https://hublot.invalid/absente.html"},
        {"request": "https://lumivarden.fr/app/script.js"}, CLOSE))]})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    served = {e["uri"]: (e["status"], e["bytes"]) for e in calls(log, "resource-response")}
    index = served.get("https://hublot.invalid/index.html", (0, 0))
    checks.check(name, "a built-in page is served with 200", index[0] == 200 and index[1] > 0,
                 served)
    checks.check(name, "an unknown local path is 404",
                 served.get("https://hublot.invalid/absente.html", (0, 0))[0] == 404, served)
    checks.check(name, "a network address is left to the network",
                 served.get("https://lumivarden.fr/app/script.js") == (0, 0), served)

    # A built-in page shown in the window is granted nothing and gets no page object.
    local = "https://hublot.invalid/index.html"
    status, stderr, log, _ = env.run({"pages": [page(APP, success({"navigate": local})),
                                                page(local, success(CLOSE))]})
    checks.check(name, "a built-in page shown: exit status 0", status == 0,
                 "(%s) %s" % (status, stderr))
    order = page_loads(log)
    checks.check(name, "the built-in page is shown and gets no page object",
                 ("completed", local, "ok") in order and
                 ("script", local, "page-object") not in order and
                 ("script", APP, "page-object") in order, order)


def case_closing(env, checks, testenv):
    """Closing the window or ending the session ends the program with status 0, cleanly."""
    name = "closing"
    for what, step in [("WM_CLOSE", CLOSE), ("WM_ENDSESSION", {"end_session": True})]:
        status, stderr, log, _ = env.run({"pages": [page(APP, success(step))]})
        checks.check(name, "%s: exit status 0" % what, status == 0, "(%s) %s" % (status, stderr))
        checks.check(name, "%s: the controller closed, every reference released" % what,
                     bool(calls(log, "close")) and balanced(log), log[-3:])
    checks.check(name, "the session may end", all(e["may_end"] for e in calls(log, "end-session")))


def case_registry(env, checks, testenv):
    """The installed runtime found through the registry (32-bit view of HKLM)."""
    name = "registry"
    env.registry(env.standin)
    try:
        status, stderr, log, _ = env.run({"pages": [page(APP, success(CLOSE))]},
                                         runtime_variable=False)
    finally:
        env.registry(None)
    created = calls(log, "create-environment")
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    checks.check(name, "the installed runtime (kind 0)", created and created[0]["kind"] == 0,
                 created)
    checks.check(name, "Navigate to the hosted application",
                 [e["uri"] for e in calls(log, "navigate")] == [APP])


RUNTIME_MISSING = ("Le composant Microsoft Edge WebView2 n'est pas installé sur ce poste. "
                   "Réinstallez Korvalis ou contactez le support.")
RUNTIME_UNUSABLE = ("Le composant Microsoft Edge WebView2 est installé sur ce poste mais "
                    "inutilisable. Réparez-le (Paramètres > Applications > Microsoft Edge WebView2 "
                    "Runtime > Modifier > Réparer) ou réinstallez-le avec son programme "
                    "d'installation autonome, puis relancez Korvalis ; réinstaller Korvalis ne "
                    "suffit pas.")
UNKNOWN_CAUSE = "Korvalis n'a pas pu démarrer. Contactez le support en lui indiquant ce message : "
DATA_FOLDER_IN_USE = ("Les données de Korvalis sont déjà utilisées par un autre programme (une "
                      "autre version de Korvalis est peut-être ouverte). Fermez-le ou redémarrez "
                      "le poste, puis relancez Korvalis.")


def case_start_failures(env, checks, testenv):
    """Start-up failures end with status 101 and one sentence on standard error, once the
    person has closed the French notice that says what happened."""
    name = "start-up failures"
    missing = os.path.join(env.work, "no-runtime-here")
    os.makedirs(missing, exist_ok=True)
    table = [
        ("no runtime", {"pages": []}, False, {},
         "Failed to setup app: no WebView2 runtime is installed", RUNTIME_MISSING),
        ("a folder without a runtime", {"pages": []}, False,
         {"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER": windows_path(missing)},
         "Failed to setup app: WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names " + windows_path(missing),
         UNKNOWN_CAUSE + "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names " + windows_path(missing)),
        ("a runtime older than needed", {"version": "85.0.564.0", "pages": []}, True, {},
         "Failed to setup app: the WebView2 runtime refused to create its environment",
         UNKNOWN_CAUSE + "the WebView2 runtime refused to create its environment"),
        # Has neither the certificate event nor the context menu's: no till without them.
        ("a runtime older than the kiosk needs (101)", {"version": "101.0.1210.53", "pages": []},
         True, {}, "Failed to setup app: the WebView2 runtime refused to create its environment",
         UNKNOWN_CAUSE + "the WebView2 runtime refused to create its environment"),
        ("a runtime that cannot make the web view", {"controller": "fail", "pages": []}, True,
         {}, "Failed to setup app: the WebView2 runtime could not create the web view of "
             "window main: 0x80004005",
         UNKNOWN_CAUSE + "the WebView2 runtime could not create the web view of window main"),
        ("the data folder held by another program's web view",
         {"controller_failures": ["0x8007139F"], "pages": []}, True, {},
         "Failed to setup app: the WebView2 runtime could not create the web view of "
         "window main: 0x8007139F", DATA_FOLDER_IN_USE),
    ]
    for what, scenario, variable, extra, sentence, notice in table:
        status, stderr, log, _, box = env.run(scenario, runtime_variable=variable,
                                              extra_env=extra,
                                              alongside=lambda: env.read_notice(env.notice_reader))
        checks.check(name, "%s: exit status 101" % what, status == 101, "(%s) %s" % (status, stderr))
        lines = stderr.strip().splitlines()
        checks.check(name, "%s: the sentence on standard error, last" % what,
                     bool(lines) and lines[-1].startswith(sentence), repr(stderr))
        checks.check(name, "%s: a notice titled Korvalis says what happened" % what,
                     box.get("title") == "Korvalis" and box.get("text", "").startswith(notice),
                     box)
        if log:
            checks.check(name, "%s: every reference released" % what, balanced(log),
                         log[-3:])
        if scenario.get("controller") == "fail":
            checks.check(name, "%s: three attempts before giving up" % what,
                         len(calls(log, "create-controller")) == 3, calls(log, "create-controller"))
        if scenario.get("controller_failures"):
            checks.check(name, "%s: not tried again, it would not mend" % what,
                         len(calls(log, "create-controller")) == 1, calls(log, "create-controller"))

    # A runtime whose version is registered where installers look, without its folder: the
    # installer skips it, so the notice must not send the technician to reinstall Korvalis.
    what = "a registered runtime without its folder"
    env.wine("reg", "add", CLIENTS, "/v", "pv", "/t", "REG_SZ", "/d", "130.0.2849.80", "/f",
             "/reg:32")
    try:
        status, stderr, _, _, box = env.run({"pages": []}, runtime_variable=False,
                                            alongside=lambda: env.read_notice(env.notice_reader))
    finally:
        env.wine("reg", "delete", CLIENTS, "/f", "/reg:32")
    checks.check(name, "%s: exit status 101" % what, status == 101, "(%s) %s" % (status, stderr))
    lines = stderr.strip().splitlines()
    checks.check(name, "%s: the sentence on standard error, last" % what,
                 bool(lines) and lines[-1].startswith(
                     "Failed to setup app: the WebView2 runtime 130.0.2849.80 is registered, "
                     "but not its folder"), repr(stderr))
    checks.check(name, "%s: the notice says to repair the runtime, not to reinstall" % what,
                 box.get("title") == "Korvalis" and box.get("text", "").startswith(RUNTIME_UNUSABLE),
                 box)


def navigations(entries):
    """Every navigation the program asked for (Navigate and Reload), with its time."""
    out = []
    for entry in entries:
        if entry.get("call") == "navigate":
            out.append((entry["uri"], entry["milliseconds_since_process_start"]))
        elif entry.get("call") == "reload":
            out.append(("reload " + entry["uri"], None))
    return out


def recovery_page(reason, seconds):
    return "%s?raison=%s&dans=%d&%s" % (RECOVERY_PAGE, reason, seconds, APP_QUERY)


def case_recovery(env, checks, testenv):
    """Failed navigations, crashes and the reload keys bring the application back."""
    name = "recovery"
    listed = message(1, "list_printers", {})

    # Unreachable at start, twice: the recovery page (served by the program at its local
    # origin, no page object), the address again after 2 s, then after 4 s; then it loads
    # and its bridge works.
    status, stderr, log, _ = env.run({"pages": [page(
        APP, failure(), failure(status=13), success(listed, CLOSE))]})
    checks.check(name, "unreachable: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    asked = navigations(log)
    uris = [uri for uri, _ in asked]
    expected = [APP, recovery_page("reseau", 2), APP, recovery_page("reseau", 4), APP]
    checks.check(name, "unreachable: the recovery page, then the address, with growing waits",
                 uris == expected, "\n  got      %s\n  expected %s" % (uris, expected))
    if uris == expected:
        waits = [asked[2][1] - asked[1][1], asked[4][1] - asked[3][1]]
        checks.check(name, "unreachable: tried again 2 s, then 4 s after the page",
                     1800 <= waits[0] < 3500 and 3800 <= waits[1] < 5500, waits)
    served = [e for e in calls(log, "resource-response") if e["uri"].startswith(RECOVERY_PAGE)]
    checks.check(name, "unreachable: the recovery page served from the program",
                 len(served) == 2 and all(e["status"] == 200 and e["bytes"] > 1000
                                          for e in served), served)
    order = page_loads(log)
    checks.check(name, "unreachable: the recovery page gets no page object",
                 not [o for o in order if o[1].startswith(RECOVERY_PAGE) and o[0] == "script"
                      and o[2] == "page-object"] and
                 ("completed", recovery_page("reseau", 2), "ok") in order, order)
    answer = replies(log).get(1, {}).get("reply", {})
    checks.check(name, "unreachable: once loaded, the bridge answers",
                 answer.get("ok") is True, answer)
    for line in ["Korvalis: https://lumivarden.fr/app/ cannot be reached (cannot connect "
                 "(status 12))",
                 "Korvalis: next attempt at https://lumivarden.fr/app/ in 2 s",
                 "Korvalis: the wait is over; trying https://lumivarden.fr/app/ again",
                 "Korvalis: next attempt at https://lumivarden.fr/app/ in 4 s"]:
        checks.check(name, "unreachable: standard error says %r" % line[9:40], line in stderr,
                     stderr)
    checks.check(name, "unreachable: balanced", balanced(log))

    # A refused certificate stands: one line, no recovery page, never tried again.
    status, stderr, log, _ = env.run({"pages": [page(
        APP, certificate_failure(wait(3000), CLOSE))]})
    checks.check(name, "certificate: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    checks.check(name, "certificate: not tried again, no recovery page",
                 [uri for uri, _ in navigations(log)] == [APP], navigations(log))
    checks.check(name, "certificate: one line on standard error",
                 stderr.count("certificate refused") == 1 and "not tried again" in stderr, stderr)

    # The renderer ends: the page is loaded again, three times a minute; the fourth time the
    # recovery page says so and the address is tried after its wait. (A renderer that only
    # stops answering for a while is not reloaded: see the unresponsive case.)
    crash = {"process_failed": "render_exited"}
    status, stderr, log, _ = env.run({"pages": [page(
        APP, success(crash), success(crash), success(crash), success(crash),
        success(listed, CLOSE))]})
    checks.check(name, "renderer: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    uris = [uri for uri, _ in navigations(log)]
    expected = [APP, APP, APP, APP, recovery_page("arret", 2), APP]
    checks.check(name, "renderer: reloaded three times, then the recovery page",
                 uris == expected, "\n  got      %s\n  expected %s" % (uris, expected))
    checks.check(name, "renderer: standard error says so",
                 stderr.count("web content ended abnormally; reloading "
                              "https://lumivarden.fr/app/") == 3 and
                 "ended abnormally 4 times within a minute" in stderr, stderr)
    answer = replies(log).get(1, {}).get("reply", {})
    checks.check(name, "renderer: the page back, its bridge answers", answer.get("ok") is True,
                 answer)
    checks.check(name, "renderer: balanced", balanced(log))

    # The browser process gone: a new controller, the page opened in it, every object of
    # the lost one released.
    status, stderr, log, _ = env.run({"pages": [page(
        APP, success({"process_failed": "browser_exited"}), success(listed, CLOSE))]})
    checks.check(name, "browser process: exit status 0", status == 0,
                 "(%s) %s" % (status, stderr))
    checks.check(name, "browser process: a second controller, the page opened in it",
                 len(calls(log, "create-controller")) == 2 and
                 [uri for uri, _ in navigations(log)] == [APP, APP], navigations(log))
    answer = replies(log).get(1, {}).get("reply", {})
    checks.check(name, "browser process: the bridge answers in the new one",
                 answer.get("ok") is True, answer)
    checks.check(name, "browser process: balanced", balanced(log))

    # F5 and Ctrl+R reload through the program (the runtime's own reload never runs); R
    # alone is the page's. On the recovery page, F5 tries the address at once.
    status, stderr, log, _ = env.run({"pages": [page(
        APP, success({"key": "F5"}), success({"key": "R", "ctrl": True}),
        success({"key": "R"}, wait(500), CLOSE))]})
    checks.check(name, "keys: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    keys = [(e["key"], e["ctrl"], e["handled"]) for e in calls(log, "key")]
    checks.check(name, "keys: F5 and Ctrl+R taken, R left to the page",
                 keys == [("F5", False, True), ("R", True, True), ("R", False, False)], keys)
    checks.check(name, "keys: two reloads by the program, none by the runtime",
                 [uri for uri, _ in navigations(log)] == [APP, "reload " + APP, "reload " + APP]
                 and not calls(log, "runtime-reload"), navigations(log))
    status, stderr, log, _ = env.run({"pages": [page(
        APP, failure(wait(700), {"key": "F5"}), success(CLOSE))]})
    checks.check(name, "keys on the recovery page: exit status 0", status == 0,
                 "(%s) %s" % (status, stderr))
    checks.check(name, "keys on the recovery page: the address tried at once",
                 [uri for uri, _ in navigations(log)] == [APP, recovery_page("reseau", 2), APP]
                 and "reload asked for; trying https://lumivarden.fr/app/ again" in stderr
                 and "the wait is over" not in stderr, (navigations(log), stderr))

# ---------------------------------------------------------------- what a real runtime does to a till

RECOVERY_PATH = "/.hublot/recovery.html"  # at whatever local host the program serves it


def cups():
    return {"CUPS_SERVER": os.environ.get("CUPS_SERVER", "")}


def recovery_pages(entries):
    """Every address of the program's recovery page the program navigated to."""
    return [uri for uri, _ in navigations(entries) if RECOVERY_PATH in uri]


def tokens_of(entries):
    return [e["document"] for e in calls(entries, "execute-script") if e.get("document")]


def check_still_heard(checks, name, testenv, log, number, ticket, before, what="after it",
                      only_start=True):
    """The page on screen was not replaced by the recovery page (nor by anything else the
    program loaded, when `only_start`) and its print_raw went through."""
    checks.check(name, "%s: no recovery page" % what, not recovery_pages(log), navigations(log))
    if only_start:
        checks.check(name, "%s: no navigation by the program besides the start" % what,
                     [uri for uri, _ in navigations(log)] == [APP], navigations(log))
    reply = replies(log).get(number, {}).get("reply", {})
    checks.check(name, "%s: the page's print_raw is answered ok" % what, reply.get("ok") is True,
                 reply)
    # A refused print_raw prints nothing: no use waiting for the printer then.
    got = wait_received(testenv, DEFAULT_QUEUE, before + 1) if reply.get("ok") else None
    checks.check(name, "%s: and printed" % what, got == bytes(ticket),
                 "nothing, or other bytes, at the socket printer")


def case_download(env, checks, testenv):
    """A link that downloads a file ends its navigation with ConnectionAborted and no commit;
    the page on screen stays, and is heard."""
    name = "download"
    facture = "https://lumivarden.fr/app/factures/2024-118.pdf"
    ticket = [0x1B, 0x40, 0x44, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    status, stderr, log, _ = env.run({"give_up_after": 25000, "pages": [
        page(APP, success({"navigate": facture}, wait(3000), print_raw(1, ticket), CLOSE)),
        page(facture, {"result": "download"})]}, extra_env=cups())
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    done = [e for e in calls(log, "navigation-completed") if e["id"] == 2]
    checks.check(name, "the runtime played it: DownloadStarting, then a failed completion "
                 "(ConnectionAborted, HTTP 0), no commit",
                 any(e["call"].startswith("download-") for e in log) and done and
                 done[0]["success"] is False and done[0]["status"] == 9 and
                 done[0]["http_status"] == 0 and
                 facture not in [e["uri"] for e in calls(log, "commit")], done)
    print("      (the runtime's download: %s)" %
          [e["call"] for e in log if e["call"].startswith("download-")])
    check_still_heard(checks, name, testenv, log, 1, ticket, before)
    checks.check(name, "balanced", balanced(log))


def case_external_scheme(env, checks, testenv):
    """mailto:, tel: and a payment terminal's own scheme launch another application; the
    navigation fails with ConnectionAborted and commits nothing; the page stays, heard."""
    name = "external scheme"
    schemes = ["mailto:compta@lumivarden.fr", "tel:+33102030405",
               "lumivarden-tpe://paiement?montant=12.50"]
    ticket = [0x1B, 0x40, 0x45, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    steps = []
    for uri in schemes:
        steps += [{"navigate": uri}, wait(1500)]
    status, stderr, log, _ = env.run({"give_up_after": 25000, "pages": [
        page(APP, success(*steps, print_raw(1, ticket), CLOSE))]}, extra_env=cups())
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    launched = [e["uri"] for e in log if e["call"].startswith("external-launch-")]
    checks.check(name, "the runtime asked to launch each (NavigationStarting first)",
                 launched == schemes, launched)
    print("      (the runtime's launches: %s)" %
          [e["call"] for e in log if e["call"].startswith("external-launch-")])
    check_still_heard(checks, name, testenv, log, 1, ticket, before)
    checks.check(name, "balanced", balanced(log))


def case_stop(env, checks, testenv):
    """The page stops its own load (window.stop()): the completion fails, the page stays. The
    status is not documented: OperationCanceled as reported (WebView2Feedback #892), and
    ConnectionAborted, which the runtime reports for the other aborted navigations."""
    name = "stop"
    caisse = APP + "caisse"
    for number, (what, status_code) in enumerate(
            [("OperationCanceled", 14), ("ConnectionAborted", 9)], start=1):
        ticket = [0x1B, 0x40, 0x53, 0x30 + number]
        before = received_count(testenv, DEFAULT_QUEUE)
        stopped = {"events": [
            {"event": "starting"}, {"event": "fetch"}, {"event": "commit"},
            {"event": "content_loading"},
            {"event": "completed", "result": "stopped", "status": status_code},
            {"event": "steps", "steps": [wait(2500), print_raw(number, ticket), CLOSE]}]}
        status, stderr, log, _ = env.run({"give_up_after": 25000, "pages": [
            page(APP, success({"navigate": caisse})), page(caisse, stopped)]},
            extra_env=cups())
        checks.check(name, "%s: exit status 0" % what, status == 0, "(%s) %s" % (status, stderr))
        check_still_heard(checks, name, testenv, log, number, ticket, before, what)


def case_replaced_navigation(env, checks, testenv):
    """A navigation replaced by a newer one: the newer one's NavigationStarting, then the older
    one fails (OperationCanceled), then the newer one commits and completes."""
    name = "replaced navigation"
    first, second = APP + "ventes", APP + "tables"
    ticket = [0x1B, 0x40, 0x52, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    status, stderr, log, _ = env.run({"give_up_after": 25000, "pages": [
        page(APP, success({"navigate": first})),
        page(first, {"events": [{"event": "starting"}, {"event": "fetch"},
                                {"event": "navigate", "uri": second}]}),
        page(second, success(wait(2500), print_raw(1, ticket), CLOSE))]}, extra_env=cups())
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    order = [(e["call"], e.get("id")) for e in log
             if e["call"] in ("navigation-completed", "commit", "navigation-replaced")]
    checks.check(name, "the runtime played it: the first fails after the second started, "
                 "then the second commits",
                 ("navigation-replaced", 2) in order and
                 order.index(("navigation-replaced", 2)) < order.index(("commit", 3)), order)
    check_still_heard(checks, name, testenv, log, 1, ticket, before)


def case_http_error(env, checks, testenv):
    """The server answers with its own error page (404, 500): it commits (not an error page of
    the runtime's) and the completion fails with the HTTP status. No recovery page; the page
    is heard; once the server is back, a reload (F5) brings a page that is heard too."""
    name = "http error"
    for http_status in (404, 500):
        first = [0x1B, 0x40, 0x48, 0x31]
        second = [0x1B, 0x40, 0x48, 0x32]
        before = received_count(testenv, DEFAULT_QUEUE)
        status, stderr, log, _ = env.run({"give_up_after": 25000, "pages": [page(
            APP,
            {"result": "http_error", "http_status": http_status,
             "then": [wait(2500), print_raw(1, first), {"key": "F5"}]},
            success(wait(1500), print_raw(2, second), CLOSE))]}, extra_env=cups())
        what = "HTTP %d" % http_status
        checks.check(name, "%s: exit status 0" % what, status == 0, "(%s) %s" % (status, stderr))
        done = calls(log, "navigation-completed")
        checks.check(name, "%s: the runtime played it: committed as a page, failed with the "
                     "status" % what,
                     calls(log, "commit") and calls(log, "commit")[0]["error_page"] is False and
                     done and done[0]["success"] is False and
                     done[0]["http_status"] == http_status, done)
        check_still_heard(checks, name, testenv, log, 1, first, before, what, only_start=False)
        answer = replies(log).get(2, {}).get("reply", {})
        checks.check(name, "%s: reloaded with F5, the page is heard again" % what,
                     answer.get("ok") is True and
                     wait_received(testenv, DEFAULT_QUEUE, before + 2) == bytes(second), answer)
        if answer.get("ok") is not True:
            break  # the same fault for the other status: no need to show it twice


def case_failure_then_success(env, checks, testenv):
    """One navigation reports a failure (ConnectionAborted, nothing committed), then about a
    second later the runtime's own retry commits and succeeds, with the same id
    (WebView2Feedback #3292)."""
    name = "failure then success"
    ticket = [0x1B, 0x40, 0x46, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    retried = {"events": [
        {"event": "starting"}, {"event": "fetch"},
        {"event": "completed", "result": "aborted"},
        {"event": "pause", "milliseconds": 1000},
        {"event": "commit"}, {"event": "content_loading"}, {"event": "completed"},
        {"event": "steps", "steps": [wait(1500), print_raw(1, ticket), CLOSE]}]}
    status, stderr, log, _ = env.run({"give_up_after": 25000, "pages": [page(APP, retried)]},
                                     extra_env=cups())
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    check_still_heard(checks, name, testenv, log, 1, ticket, before)


def case_back(env, checks, testenv):
    """A real history back: the page goes to another address, then back; the runtime brings
    the first document back from its cache (NavigationStarting, no ContentLoading, success).
    Its bridge was built on its first page object, which prints with the token it holds."""
    name = "back"
    first, again = [0x1B, 0x40, 0x42, 0x31], [0x1B, 0x40, 0x42, 0x32]
    before = received_count(testenv, DEFAULT_QUEUE)
    status, stderr, log, _ = env.run({"give_up_after": 25000, "pages": [
        page(APP, success(print_raw(1, first), wait(1000), {"navigate": OTHER})),
        page(OTHER, success(wait(500), {"back": True}, wait(1500),
                            print_raw(2, again), CLOSE))]}, extra_env=cups())
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    restored = [e for e in log if e["call"] in ("restore", "commit")]
    checks.check(name, "the runtime brought the first document back, without a commit",
                 [e["call"] for e in restored] == ["commit", "commit", "restore"] and
                 restored[-1]["uri"] == APP, restored)
    tokens = tokens_of(log)
    answers = replies(log)
    checks.check(name, "the first page printed", answers.get(1, {}).get("reply", {}).get("ok")
                 is True and wait_received(testenv, DEFAULT_QUEUE, before + 1) == bytes(first),
                 answers.get(1))
    # The page object of the first document holds its first token, unless the program handed
    # that same object a new one after the return.
    back_at = max(i for i, e in enumerate(log) if e["call"] == "restore") if restored else 0
    handed = [e["document"] for e in log[back_at:] if e["call"] == "execute-script" and
              e.get("page_object") == "handed-over"]
    held = handed[-1] if handed else (tokens[0] if tokens else None)
    reply = answers.get(2, {})
    checks.check(name, "back: its print_raw, with the token its page object holds, is heard",
                 reply.get("reply", {}).get("ok") is True and
                 reply.get("hublot", {}).get("document") == held, (reply, tokens, handed))
    checks.check(name, "back: and printed",
                 wait_received(testenv, DEFAULT_QUEUE, before + 2) == bytes(again))
    checks.check(name, "no recovery page", not recovery_pages(log), navigations(log))


def typed(entries):
    return [(e["text"], e["page"] == e["text"]) for e in calls(entries, "typed")]


def case_focus(env, checks, testenv):
    """A barcode scanner types as a keyboard into whatever has the focus: the page only while
    the web view has it, which the program gives it with MoveFocus."""
    name = "focus"
    codes = ["3760123456789\n", "3760000000017\n", "4006381333931\n"]
    status, stderr, log, _ = env.run({"give_up_after": 25000, "pages": [page(APP, success(
        wait(500), {"type": codes[0]},
        {"deactivate": True}, wait(300), {"type": codes[1]}, {"activate": True}, wait(300),
        {"type": codes[2]}, {"key": "F5", "click_first": False}, wait(1500), CLOSE),
        success())]})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    got = typed(log)
    print("      (MoveFocus calls: %s; keys: %s)" % (
        [e["reason"] for e in calls(log, "move-focus")],
        [(e["text"].strip(), e["reached"]) for e in calls(log, "typed")]))
    checks.check(name, "a scan at start reaches the page", got[:1] == [(codes[0], True)], got)
    checks.check(name, "while another application has the focus, the page gets nothing",
                 got[1:2] == [(codes[1], False)], got)
    checks.check(name, "after the window is active again, a scan reaches the page",
                 got[2:3] == [(codes[2], True)], got)
    keys = [(e["key"], e["handled"], e["reached"]) for e in calls(log, "key")]
    checks.check(name, "F5 then goes to the web view, and reloads through the program",
                 keys == [("F5", True, "web-view")] and
                 "reload " + APP in [uri for uri, _ in navigations(log)], (keys, navigations(log)))

    # In the web view of a new controller, after the browser process went.
    status, stderr, log, _ = env.run({"give_up_after": 25000, "pages": [page(
        APP, success(wait(300), {"process_failed": "browser_exited"}),
        success(wait(500), {"type": codes[0]}, CLOSE))]})
    checks.check(name, "new controller: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    got = typed(log)
    checks.check(name, "new controller: a scan reaches the page", got == [(codes[0], True)], got)


def unresponsive_reports(entries, until=None):
    out = 0
    for entry in entries[:until]:
        if entry.get("call") == "process-failed" and entry.get("kind") == 2:
            out += 1
    return out


def case_unresponsive(env, checks, testenv):
    """RenderProcessUnresponsive comes again every few seconds while a page stays hung. A page
    busy for 12 s is left alone; one hung for more than 30 s in a row is loaded again."""
    name = "unresponsive"
    ticket = [0x1B, 0x40, 0x55, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    status, stderr, log, _ = env.run({"pages": [page(APP, success(
        wait(300), {"hang": {"for": 12000, "every": 5000}}, print_raw(1, ticket), CLOSE))]},
        extra_env=cups())
    checks.check(name, "12 s: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    checks.check(name, "12 s: the runtime reported it every 5 s while the page stayed hung",
                 unresponsive_reports(log) == 2, unresponsive_reports(log))
    check_still_heard(checks, name, testenv, log, 1, ticket, before, "12 s")

    status, stderr, log, _ = env.run({"pages": [page(
        APP, success(wait(300), {"hang": {"for": 45000, "every": 5000}}, CLOSE), success())]})
    checks.check(name, "45 s: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    again = [i for i, e in enumerate(log) if (e["call"] == "navigate" and i > 0 and
                                              calls(log[:i], "navigate")) or e["call"] == "reload"]
    checks.check(name, "45 s: loaded again", bool(again), navigations(log))
    if again:
        reports = unresponsive_reports(log, again[0])
        checks.check(name, "45 s: only once hung for 30 s or more (6 reports or more before)",
                     reports >= 6, reports)

    # At the runtime's own cadence ("raised repeatedly (for example, every 15 seconds)": the
    # ProcessFailed event args reference) the reports are 15 s apart, and 30 s of them in a
    # row still give the page up: at the third report.
    status, stderr, log, _ = env.run({"pages": [page(
        APP, success(wait(300), {"hang": {"for": 50000, "every": 15000}}, CLOSE), success())]},
        seconds=90)
    checks.check(name, "every 15 s: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    again = [i for i, e in enumerate(log) if (e["call"] == "navigate" and i > 0 and
                                              calls(log[:i], "navigate")) or e["call"] == "reload"]
    checks.check(name, "every 15 s: loaded again once hung for 30 s (at the third report)",
                 bool(again) and unresponsive_reports(log, again[0]) == 3,
                 (navigations(log), unresponsive_reports(log)))
    waiting = [line for line in stderr.splitlines() if "is not answering" in line]
    checks.check(name, "every 15 s: one line for the whole stretch, not one per report",
                 len(waiting) == 1, waiting)


def case_new_environment(env, checks, testenv):
    """NewBrowserVersionAvailable alone changes nothing on screen: the next web view to be
    made comes from a new environment."""
    name = "new environment"
    ticket = [0x1B, 0x40, 0x56, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    status, stderr, log, _ = env.run({"pages": [page(APP, success(
        wait(300), {"new_browser_version": True}, wait(3000), print_raw(2, ticket), CLOSE))]},
        extra_env=cups())
    checks.check(name, "new version: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    checks.check(name, "new version: nothing loaded again by itself, no new web view",
                 [uri for uri, _ in navigations(log)] == [APP] and
                 len(calls(log, "create-controller")) == 1, navigations(log))
    reply = replies(log).get(2, {}).get("reply", {})
    checks.check(name, "new version: the page still heard", reply.get("ok") is True and
                 wait_received(testenv, DEFAULT_QUEUE, before + 1) == bytes(ticket), reply)


def controller_environments(entries):
    """The environment of each attempt at a web view, in order."""
    return [e["environment"] for e in calls(entries, "create-controller")]


def after_browser_exit(number, ticket, **settings):
    """A scenario whose page loses the browser process, then, back in a new web view, prints
    `ticket` as request `number` and closes the window."""
    return dict(settings, pages=[page(
        APP, success(wait(300), {"process_failed": "browser_exited"}),
        success(wait(1000), print_raw(number, ticket), CLOSE))])


def case_environment_keeps_failing(env, checks, testenv):
    """An environment whose every attempt at a web view fails (E_FAIL) while a new one works:
    "When the app retries CreateCoreWebView2Controller upon failure, it is recommended that
    the app restarts from creating a new WebView2 Environment" (its reference page). At start,
    and after the browser process went with the version an update removed."""
    name = "environment keeps failing"
    listed = message(1, "list_printers", {})
    status, stderr, log, _ = env.run({"failing_environments": {"0": "0x80004005"},
                                      "give_up_after": 25000,
                                      "pages": [page(APP, success(listed, CLOSE))]})
    checks.check(name, "at start: exit status 0, no start-up failure",
                 status == 0 and "Failed to setup app" not in stderr, "(%s) %s" % (status, stderr))
    checks.check(name, "at start: the second attempt from a new environment",
                 controller_environments(log) == [0, 1], controller_environments(log))
    checks.check(name, "at start: the application came up and its bridge answers",
                 replies(log).get(1, {}).get("reply", {}).get("ok") is True, replies(log))
    checks.check(name, "at start: balanced", balanced(log))

    ticket = [0x1B, 0x40, 0x4E, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    status, stderr, log, _ = env.run(after_browser_exit(
        1, ticket, browser_exit="runtime_updated", give_up_after=25000), extra_env=cups())
    checks.check(name, "runtime updated: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    checks.check(name, "runtime updated: the old environment is not asked again, a new one is",
                 controller_environments(log) == [0, 1] and
                 len(calls(log, "create-environment")) == 2 and
                 not calls(log, "create-controller-failed"),
                 (controller_environments(log), calls(log, "create-controller-failed")))
    checks.check(name, "runtime updated: the page back in the new web view",
                 [uri for uri, _ in navigations(log)] == [APP, APP], navigations(log))
    check_still_heard(checks, name, testenv, log, 1, ticket, before, "runtime updated",
                      only_start=False)
    checks.check(name, "runtime updated: balanced", balanced(log))


def case_browser_process_lingers(env, checks, testenv):
    """The old browser process lingers after ProcessFailed; an environment made before its
    BrowserProcessExited joins it and its removed version ("your application must wait for
    the BrowserProcessExited event": ICoreWebView2Environment5). The program waits for the
    event, 10 s at most."""
    name = "browser process lingers"
    ticket = [0x1B, 0x40, 0x4C, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    status, stderr, log, _ = env.run(after_browser_exit(
        1, ticket, browser_exit="runtime_updated", browser_exit_lingers=3000,
        give_up_after=30000), extra_env=cups())
    checks.check(name, "3 s: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    order = [e["call"] for e in log if e["call"] in (
        "browser-process-exited", "browser-process-exited-raised", "create-environment")]
    checks.check(name, "3 s: the new environment made only once BrowserProcessExited came",
                 order[:1] == ["create-environment"] and "create-environment" in order[1:] and
                 order.index("create-environment", 1) > order.index("browser-process-exited-raised")
                 if "browser-process-exited-raised" in order else False, order)
    checks.check(name, "3 s: no attempt at a web view failed",
                 not calls(log, "create-controller-failed"), calls(log, "create-controller-failed"))
    checks.check(name, "3 s: the wait is written down",
                 "waiting up to 10 s for the WebView2 browser process to end" in stderr, stderr)
    check_still_heard(checks, name, testenv, log, 1, ticket, before, "3 s", only_start=False)

    # A process that lingers longer is waited for 10 s; an environment made then still joins
    # it and fails, and the recovery's waits bring a working one once it has ended.
    ticket = [0x1B, 0x40, 0x4D, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    status, stderr, log, _ = env.run(after_browser_exit(
        2, ticket, browser_exit="runtime_updated", browser_exit_lingers=14000,
        give_up_after=45000), extra_env=cups(), seconds=75)
    checks.check(name, "14 s: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    checks.check(name, "14 s: waited for 10 s, then made a new environment all the same",
                 "has not ended after 10 s; making a new environment" in stderr, stderr)
    reply = replies(log).get(2, {}).get("reply", {})
    checks.check(name, "14 s: the page came back and printed", reply.get("ok") is True and
                 wait_received(testenv, DEFAULT_QUEUE, before + 1) == bytes(ticket),
                 (reply, controller_environments(log)))
    checks.check(name, "14 s: balanced", balanced(log))


def case_data_folder_in_use(env, checks, testenv):
    """ERROR_INVALID_STATE after the start: another program's web view holds the data folder
    with other options. The window says so in French while it has no web view, and the
    attempts wait longer each time, each from a new environment."""
    name = "data folder in use"
    ticket = [0x1B, 0x40, 0x49, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    status, stderr, log, _ = env.run(after_browser_exit(
        1, ticket, failing_environments={"1": "0x8007139F", "2": "0x8007139F"},
        look_after=5000, give_up_after=40000), extra_env=cups())
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    looks = [e for e in calls(log, "window") if e.get("texts")]
    said = " ".join(looks[0]["texts"]) if looks else ""
    checks.check(name, "the window says why it shows nothing, naming the program",
                 "Korvalis ne peut pas s’afficher : ses données sont utilisées par un autre "
                 "programme (une autre version de Korvalis est peut-être ouverte). Nouvel essai "
                 "dans quelques instants." in said, [e.get("texts") for e in
                                                      calls(log, "window")])
    checks.check(name, "each attempt from a new environment, after growing waits",
                 controller_environments(log) == [0, 1, 2, 3] and
                 "next attempt in 2 s" in stderr and "next attempt in 4 s" in stderr,
                 (controller_environments(log), stderr))
    check_still_heard(checks, name, testenv, log, 1, ticket, before, "once it is free",
                      only_start=False)
    checks.check(name, "balanced", balanced(log))


def case_renderer_error_page(env, checks, testenv):
    """After a renderer ends, the runtime itself makes a new one "navigated to an error page"
    (the ProcessFailed event args reference). Shown at once, the program's reload replaces it;
    shown while that reload is under way, it replaces the reload, and the program must load
    the page again."""
    name = "renderer error page"
    ticket = [0x1B, 0x40, 0x52, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    status, stderr, log, _ = env.run({"pages": [page(
        APP, success(wait(300), {"process_failed": "render_exited"}),
        success(wait(500), print_raw(1, ticket), CLOSE))]}, extra_env=cups())
    checks.check(name, "at once: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    checks.check(name, "at once: the runtime played its error page",
                 bool(calls(log, "crash-error-page")), log[-5:])
    commits = [(e["uri"], e["error_page"]) for e in calls(log, "commit")]
    checks.check(name, "at once: the page on screen at the end, not the error page",
                 commits[-1:] == [(APP, False)], commits)
    check_still_heard(checks, name, testenv, log, 1, ticket, before, "at once",
                      only_start=False)

    slow_reload = {"result": "success", "events": [
        {"event": "starting"}, {"event": "pause", "milliseconds": 800}, {"event": "fetch"},
        {"event": "commit"}, {"event": "content_loading"}, {"event": "completed"}]}
    ticket = [0x1B, 0x40, 0x53, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    status, stderr, log, _ = env.run({"crash_error_page_after": 200, "give_up_after": 25000,
                                      "pages": [page(
        APP, success(wait(300), {"process_failed": "render_exited"}), slow_reload,
        success(wait(500), print_raw(2, ticket), CLOSE))]}, extra_env=cups())
    checks.check(name, "during the reload: exit status 0", status == 0,
                 "(%s) %s" % (status, stderr))
    checks.check(name, "during the reload: the runtime's error page replaced the reload",
                 bool(calls(log, "crash-error-page")) and bool(calls(log, "navigation-replaced")),
                 [e for e in log if e["call"] in ("crash-error-page", "navigation-replaced")])
    commits = [(e["uri"], e["error_page"]) for e in calls(log, "commit")]
    checks.check(name, "during the reload: the program loaded the page again over it",
                 commits[-2:] == [(APP, True), (APP, False)], commits)
    reply = replies(log).get(2, {}).get("reply", {})
    checks.check(name, "during the reload: and the page prints", reply.get("ok") is True and
                 wait_received(testenv, DEFAULT_QUEUE, before + 1) == bytes(ticket), reply)
    checks.check(name, "balanced", balanced(log))


def case_download_order(env, checks, testenv):
    """Users report a download's failed NavigationCompleted first, DownloadStarting after it
    (WebView2Feedback #4417). A page that goes on to another address meanwhile must not have
    that navigation taken for the download: its network failure still brings the recovery
    page."""
    name = "download order"
    facture = "https://lumivarden.fr/app/factures/2024-119.pdf"
    suivant = APP + "suivant"
    status, stderr, log, _ = env.run({"give_up_after": 25000, "pages": [
        page(APP, success({"navigate": facture})),
        page(facture, {"result": "download", "events": [
            {"event": "starting"}, {"event": "fetch"}, {"event": "completed"},
            {"event": "navigate", "uri": suivant}, {"event": "download"}]}),
        page(suivant, failure(), success(CLOSE))]})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    order = [e["call"] for e in log if e["call"] in ("navigation-completed", "download-starting",
                                                     "navigation-starting")]
    print("      (events: %s)" % order)
    checks.check(name, "the next address's failure still brings the recovery page, then it",
                 len(recovery_pages(log)) == 1 and
                 [uri for uri, _ in navigations(log)][-1:] == [suivant],
                 navigations(log))
    checks.check(name, "nothing written for the download", facture not in stderr, stderr)
    checks.check(name, "balanced", balanced(log))


def case_restart(env, checks, testenv):
    """Windows starts the till's program again after an update restarted the machine or the
    Restart Manager closed it: the program registers itself (read back from Wine's own trace
    of the call), and the Restart Manager's close (ENDSESSION_CLOSEAPP) ends it with 0."""
    name = "restart"
    status, stderr, log, _ = env.run({"pages": [page(APP, success(
        wait(300), {"end_session": "restart_manager"}))]},
        extra_env={"WINEDEBUG": "-all,fixme+process"})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    registered = [line for line in stderr.splitlines() if "RegisterApplicationRestart" in line]
    checks.check(name, "registered for a restart, with no arguments and no exception",
                 len(registered) == 1 and registered[0].endswith('(L"",0)'), registered)
    ended = calls(log, "end-session")
    checks.check(name, "the Restart Manager's question answered yes",
                 bool(ended) and ended[0]["restart_manager"] and ended[0]["may_end"], ended)
    checks.check(name, "the controller closed, every reference released",
                 bool(calls(log, "close")) and balanced(log))


def case_transient_creation_failure(env, checks, testenv):
    """The first attempt at the web view fails (E_FAIL): the program tries again and comes up."""
    name = "transient creation failure"
    listed = message(1, "list_printers", {})
    status, stderr, log, _ = env.run({"controller_failures": ["0x80004005"],
                                      "give_up_after": 25000,
                                      "pages": [page(APP, success(listed, CLOSE))]})
    checks.check(name, "exit status 0, no start-up failure", status == 0 and
                 "Failed to setup app" not in stderr, "(%s) %s" % (status, stderr))
    checks.check(name, "a second attempt", len(calls(log, "create-controller")) == 2,
                 calls(log, "create-controller"))
    checks.check(name, "the application came up and its bridge answers",
                 replies(log).get(1, {}).get("reply", {}).get("ok") is True, replies(log))
    checks.check(name, "balanced", balanced(log))


def case_close_while_creating(env, checks, testenv):
    """The user closes the window while its web view is being made: the runtime completes the
    attempt with E_ABORT before DestroyWindow returns. That is the user's close, not a failure."""
    name = "close while creating"
    status, stderr, log, _ = env.run({"controller": "close_window", "pages": []})
    checks.check(name, "the runtime aborted the attempt", bool(calls(log, "create-controller-aborted")),
                 log[-5:])
    checks.check(name, "exit status 0, no start-up failure", status == 0 and
                 "Failed to setup app" not in stderr, "(%s) %s" % (status, stderr))
    checks.check(name, "balanced", balanced(log))


def case_touch(env, checks, testenv):
    """A till's touch screen: pinch zoom and swipe navigation (both on by default, and not
    covered by the zoom control setting) off, and host objects off."""
    name = "touch"
    status, stderr, log, _ = env.run({"pages": [page(APP, success(CLOSE))]})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    settings = {e["name"]: e["value"] for e in calls(log, "setting")}
    print("      (settings: %s)" % settings)
    for setting in ("IsPinchZoomEnabled", "IsSwipeNavigationEnabled", "AreHostObjectsAllowed"):
        checks.check(name, "%s set off" % setting, settings.get(setting) is False, settings)
    checks.check(name, "balanced", balanced(log))


def case_local_origin(env, checks, testenv):
    """The program's local pages live at a host under .invalid, matched exactly: a name under
    .localhost is loopback to the engine, and another port or a longer name is not the
    program's."""
    name = "local origin"
    local = "https://hublot.invalid"
    others = ["https://hublot.localhost/index.html", "https://hublot.invalid:8443/index.html",
              "https://hublot.invalid.lumivarden.fr/index.html"]
    status, stderr, log, _ = env.run({"pages": [page(APP, success(
        {"request": local + "/index.html"}, *[{"request": uri} for uri in others], CLOSE))]})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    filters = [e["uri"] for e in calls(log, "resource-filter")]
    checks.check(name, "the resource filter names the .invalid host", filters == [local + "/*"],
                 filters)
    served = {e["uri"]: e["status"] for e in calls(log, "resource-response")}
    checks.check(name, "a built-in page is served there", served.get(local + "/index.html") == 200,
                 served)
    for uri in others:
        checks.check(name, "not the program's: %s" % uri, served.get(uri) == 0, served)


# ---------------------------------------------------------------- the runtime's own browser


def case_new_window(env, checks, testenv):
    """window.open and a link with target=_blank: no window of the runtime's own opens, the
    page stays where it is and keeps the keyboard and the printer."""
    name = "new window"
    ticket = [0x1B, 0x40, 0x57, 0x0A]
    code = "3760123456789\n"
    before = received_count(testenv, DEFAULT_QUEUE)
    status, stderr, log, _ = env.run({"give_up_after": 25000, "pages": [page(APP, success(
        wait(300), {"new_window": OTHER}, {"new_window": OTHER + "aide", "from": "link"},
        wait(500), {"type": code}, print_raw(1, ticket), CLOSE))]}, extra_env=cups())
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    asked = calls(log, "new-window-asked")
    popups = calls(log, "popup-window-opened")
    handled = calls(log, "new-window-handled")
    checks.check(name, "no popup window of the runtime's own, for window.open nor for a link",
                 len(asked) == 2 and not popups and len(handled) == 2, (asked, popups, handled))
    commits = [e["uri"] for e in calls(log, "commit")]
    checks.check(name, "window.open got a window that loads nothing, and the page stayed",
                 handled[:1] and handled[0]["window_open_gets"] == "a window that loads nothing"
                 and commits == [APP] and [uri for uri, _ in navigations(log)] == [APP],
                 (handled, popups, commits))
    got = typed(log)
    reply = replies(log).get(1, {}).get("reply", {})
    printed = wait_received(testenv, DEFAULT_QUEUE, before + 1) if reply.get("ok") else None
    checks.check(name, "afterwards a scan reaches the page, and its ticket the printer",
                 got == [(code, True)] and printed == bytes(ticket), (got, reply))
    checks.check(name, "balanced", balanced(log))


def case_browser_keys(env, checks, testenv):
    """The browser's keys do nothing of the browser's: no print preview, find bar, save dialog,
    caret browsing prompt, nor a way back in history; F5 and Ctrl+R still reload, through the
    program."""
    name = "browser keys"
    caisse = APP + "caisse"
    browser_keys = [{"key": "P", "ctrl": True}, {"key": "F", "ctrl": True}, {"key": "F3"},
                    {"key": "S", "ctrl": True}, {"key": "F7"}, {"key": "Left", "alt": True}]
    status, stderr, log, _ = env.run({"give_up_after": 25000, "pages": [
        page(APP, success({"navigate": caisse})),
        page(caisse, success(wait(300), *browser_keys, wait(1000), {"key": "F5"}),
             success(wait(300), {"key": "R", "ctrl": True}), success(wait(500), CLOSE))]})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    keys = [(e["key"], e["reached"]) for e in calls(log, "key")]
    defaults = [(e["key"], e["action"]) for e in calls(log, "browser-key-default")]
    checks.check(name, "every key reached the web view, and none did the browser's own action "
                 "(print preview, find bar, save dialog, caret browsing prompt)",
                 len(keys) == 8 and all(reached == "web-view" for _, reached in keys) and
                 not defaults, (keys, defaults))
    checks.check(name, "Alt+Left did not go back: no navigation in history, the page stays",
                 not calls(log, "history-back") and not calls(log, "restore") and
                 [e["uri"] for e in calls(log, "commit")] == [APP, caisse, caisse, caisse],
                 ([e["uri"] for e in calls(log, "commit")], calls(log, "history-back")))
    reloads = [(e["key"], e["ctrl"], e["handled"]) for e in calls(log, "key")
               if e["key"] in ("F5", "R")]
    checks.check(name, "F5 and Ctrl+R still reload, through the program, none by the runtime",
                 reloads == [("F5", False, True), ("R", True, True)] and
                 [uri for uri, _ in navigations(log)] == [APP, "reload " + caisse,
                                                          "reload " + caisse] and
                 not calls(log, "runtime-reload"), (reloads, navigations(log)))
    checks.check(name, "balanced", balanced(log))


def case_context_menu(env, checks, testenv):
    """The runtime's context menu keeps only the edit entries, and only where there is text to
    edit: nothing on the page or a link, cut/copy/paste/select all in a text field."""
    name = "context menu"
    status, stderr, log, _ = env.run({"pages": [page(APP, success(
        wait(300), {"context_menu": "page"}, {"context_menu": "link"},
        {"context_menu": "editable"}, {"context_menu": "selection"}, wait(300), CLOSE))]})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    menus = {e["target"]: (e["call"][len("context-menu-"):], e.get("items")) for e in log
             if e["call"].startswith("context-menu-")}
    print("      (menus: %s)" % menus)
    checks.check(name, "on the page and on a link no menu shows",
                 menus.get("page", ("", None))[0] == "handled" and
                 menus.get("link", ("", None))[0] == "handled", menus)
    checks.check(name, "in a text field exactly cut, copy, paste and select all",
                 menus.get("editable") == ("shown", ["cut", "copy", "paste", "selectAll"]), menus)
    checks.check(name, "on selected text only copy",
                 menus.get("selection") == ("shown", ["copy"]), menus)
    checks.check(name, "balanced", balanced(log))


def case_status_bar(env, checks, testenv):
    """A hovered link's address shows nowhere: the status bar is off."""
    name = "status bar"
    status, stderr, log, _ = env.run({"pages": [page(APP, success(
        wait(300), {"hover_link": APP + "aide"}, {"hover_link": OTHER}, CLOSE))]})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    checks.check(name, "no link's address in a status bar",
                 len(calls(log, "status-bar-off")) == 2 and not calls(log, "status-bar-shown"),
                 [e for e in log if e["call"].startswith("status-bar")])


def case_permission(env, checks, testenv):
    """Every permission a page asks for is denied by the program at once: no prompt for the
    cashier (who would allow it), nothing kept in the profile."""
    name = "permission"
    kinds = ["camera", "microphone", "geolocation", "notifications", "clipboard_read",
             "midi_system_exclusive_messages", "window_management"]
    asked = [{"permission": kind, "answer": "allow"} for kind in kinds]
    status, stderr, log, _ = env.run({"pages": [page(APP, success(
        wait(300), *asked, {"permission": "camera", "answer": "allow"}, wait(300), CLOSE))]})
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    decided = calls(log, "permission-decided")
    print("      (decisions: %s)" % [(e["kind"], e["by"], e["granted"], e["saved"]) for e in decided])
    checks.check(name, "every request denied and handled by the program, no prompt",
                 len(decided) == len(kinds) + 1 and not calls(log, "permission-prompt") and
                 all(e["by"] == "handler" and not e["granted"] and e["handled"]
                     for e in decided), decided)
    checks.check(name, "nothing kept in the profile: the same request again is the program's "
                 "to deny again",
                 all(not e["saved"] for e in decided) and decided[-1:] and
                 decided[-1]["by"] == "handler" and decided[-1]["kept_in_profile"] == 0, decided)


def case_certificate(env, checks, testenv):
    """A certificate the runtime cannot verify stands: no interstitial, nothing to go past,
    decisions to go past that the browser process held are cleared at start, and a document
    reached past the refusal anyway may invoke nothing."""
    name = "certificate"
    ticket = [0x1B, 0x40, 0x43, 0x0A]
    before = received_count(testenv, DEFAULT_QUEUE)
    status, stderr, log, _ = env.run({"give_up_after": 20000, "pages": [page(
        APP, certificate_failure(wait(500), {"proceed": True}, wait(2500), CLOSE),
        {"result": "certificate_error", "then": [print_raw(1, ticket), wait(1000), CLOSE]})]},
        extra_env=cups())
    checks.check(name, "exit status 0", status == 0, "(%s) %s" % (status, stderr))
    asked = calls(log, "server-certificate-error")
    checks.check(name, "no TLS interstitial: the program cancels the request",
                 asked and all(e["action"] == 1 for e in asked) and
                 not calls(log, "tls-interstitial"), (asked, calls(log, "tls-interstitial")))
    reached = [e["uri"] for e in calls(log, "commit") if e["uri"] == APP and not e["error_page"]]
    checks.check(name, "nothing to go past: no proceed, no document of the address, no ticket",
                 calls(log, "proceed-refused") and not calls(log, "certificate-proceed") and
                 not reached and 1 not in replies(log) and
                 received_count(testenv, DEFAULT_QUEUE) == before,
                 (calls(log, "proceed-refused"), reached, replies(log)))
    order = [e["call"] for e in log if e["call"] in ("clear-certificate-decisions", "navigate")]
    checks.check(name, "the browser process's decisions cleared before the page is opened",
                 order[:2] == ["clear-certificate-decisions", "navigate"], order)

    # Another program on the same data folder went past this host's certificate: the browser
    # process holds the decision, which the start clears.
    status, stderr, log, _ = env.run({"give_up_after": 20000, "proceed_decisions": ["lumivarden.fr"],
                                      "pages": [page(APP, {"result": "certificate_error", "then": [
                                          wait(300), print_raw(2, ticket), wait(1000), CLOSE]})]},
                                     extra_env=cups())
    checks.check(name, "held decision: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    reply = replies(log).get(2, {}).get("reply", {})
    checks.check(name, "held decision: cleared at start, the certificate is refused again and "
                 "nothing prints",
                 calls(log, "server-certificate-error") and
                 not calls(log, "certificate-error-passed") and reply.get("ok") is not True and
                 received_count(testenv, DEFAULT_QUEUE) == before,
                 (calls(log, "certificate-error-passed"), reply))

    # Whatever the program chose, the runtime reaches the document past the refusal.
    past = {"events": [
        {"event": "starting"}, {"event": "fetch"}, {"event": "certificate_error"},
        {"event": "commit", "result": "success"}, {"event": "content_loading", "result": "success"},
        {"event": "completed", "result": "success"},
        {"event": "steps", "steps": [wait(300), print_raw(3, ticket), wait(1000), CLOSE]}]}
    status, stderr, log, _ = env.run({"give_up_after": 20000, "pages": [page(APP, past)]},
                                     extra_env=cups())
    checks.check(name, "past the refusal: exit status 0", status == 0,
                 "(%s) %s" % (status, stderr))
    reply = replies(log).get(3, {}).get("reply", {})
    checks.check(name, "a document reached past the refusal gets no page object, and its "
                 "ticket is refused",
                 not tokens_of(log) and reply.get("ok") is False and
                 received_count(testenv, DEFAULT_QUEUE) == before, (tokens_of(log), reply))
    checks.check(name, "past the refusal: balanced", balanced(log))

    # The certificate is put right: the page at the address it was refused for loads and
    # prints again, with nothing of the runtime's own shown in between.
    caisse = APP + "caisse"
    status, stderr, log, _ = env.run({"give_up_after": 20000, "pages": [
        page(APP, success(wait(300), {"navigate": caisse})),
        page(caisse, {"result": "certificate_error", "then": [wait(500), {"navigate": caisse}]},
             success(wait(500), print_raw(4, ticket), wait(1000), CLOSE))]}, extra_env=cups())
    checks.check(name, "put right: exit status 0", status == 0, "(%s) %s" % (status, stderr))
    reply = replies(log).get(4, {}).get("reply", {})
    checks.check(name, "put right: the page at the refused address loads again and prints",
                 reply.get("ok") is True and
                 wait_received(testenv, DEFAULT_QUEUE, before + 1) == bytes(ticket), reply)


CASES = [case_start_failures, case_start, case_closing, case_page_loads, case_printing,
         case_refused, case_restored, case_local_pages, case_recovery, case_registry,
         case_download, case_external_scheme, case_stop, case_replaced_navigation,
         case_http_error, case_failure_then_success, case_back, case_focus, case_unresponsive,
         case_new_environment, case_environment_keeps_failing, case_browser_process_lingers,
         case_data_folder_in_use, case_renderer_error_page, case_download_order, case_restart,
         case_transient_creation_failure, case_close_while_creating, case_touch,
         case_local_origin, case_new_window, case_browser_keys, case_context_menu,
         case_status_bar, case_permission, case_certificate]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--notice-reader", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--case", action="append", help="run only these cases")
    args = parser.parse_args()
    testenv = os.environ.get("KORVALIS_CUPS_TESTENV", "")
    checks = Checks()
    begun = time.monotonic()
    with Environment(args.work, args.exe, args.standin) as env:
        env.notice_reader = os.path.abspath(args.notice_reader)
        print("   Wine and Xvfb ready in %.1f s" % (time.monotonic() - begun), flush=True)
        for case in CASES:
            if args.case and case.__name__[5:].replace("_", " ") not in [
                    c.replace("_", " ") for c in args.case]:
                continue
            begun = time.monotonic()
            try:
                case(env, checks, testenv)
            except Exception as error:  # a case that breaks is a failure, not the end
                checks.check(case.__name__[5:], "ran to its end", False, repr(error))
            print("   %s: %.1f s" % (case.__name__[5:], time.monotonic() - begun), flush=True)
    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
