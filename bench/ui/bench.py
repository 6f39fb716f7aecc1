#!/usr/bin/env python3
"""The web-view benchmark's driver, run by bench/ui/run inside the stand-in namespace
(where the program's fixed address leads to the loopback stand-in) and a dbus session.

    bench.py --build DIR --state DIR --site DIR [--runs N]

Starts an X server and a private cupsd with its socket printers, then
  1. launches the bare web view and the program alternately (one warm-up each, then N
     each) on the same page: start to page loaded (the page's load event, wall clock,
     against the spawn time), and the resident memory of each process after 5 s idle;
  2. runs the ticket page in the program and in its probe build: channel round trips,
     listPrinters, 2 MiB and 4 KB printRaw calls, the listener's receive time, the UI
     thread's stalls (probe build) and where the time goes;
and prints the figures and whether each goal is met. Stops everything it started.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts", "testenv"))
import cupsenv  # noqa: E402

APP_URL = "https://lumivarden.fr/app/"
PRINTER = cupsenv.DEFAULT_QUEUE
BIG = 2 * 1024 * 1024
SMALL = 4096
SEED = 0x2545F491

GOAL_START_RATIO = 1.10
GOAL_RSS_EXTRA_MB = 10.0
GOAL_BIG_MS = 300.0
GOAL_STALL_MS = 50.0
GOAL_SMALL_MS = 5.0


def log(text):
    sys.stderr.write("[uibench] %s\n" % text)
    sys.stderr.flush()


def ticket_bytes(size, seed):
    """The page's xorshift32 ticket, to check what the printer received."""
    out = bytearray(size)
    x = seed & 0xFFFFFFFF
    for i in range(size):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out[i] = x & 255
    return bytes(out)


# ---------------------------------------------------------------- processes


def give_namespace_an_address():
    """The engine's resolver asks getaddrinfo for addresses only of the families the
    machine has a non-loopback address of (AI_ADDRCONFIG); in the stand-in's fresh network
    namespace there is none, and the hosted address fails to resolve even though
    /etc/hosts maps it. A veth pair with a documentation-range address, inside the private
    namespace, vanishes with it."""
    if os.environ.get("KORVALIS_IN_STANDIN_NAMESPACE") != "1":
        raise SystemExit("bench.py runs inside scripts/standin/enter (use bench/ui/run)")
    shown = subprocess.run(["ip", "-4", "-o", "addr", "show"], capture_output=True, text=True,
                           check=True).stdout
    if any(line.split()[1] != "lo" for line in shown.splitlines()):
        return
    for command in (["ip", "link", "add", "uibench0", "type", "veth", "peer", "name", "uibench1"],
                    ["ip", "addr", "add", "192.0.2.1/24", "dev", "uibench0"],
                    ["ip", "link", "set", "uibench0", "up"],
                    ["ip", "link", "set", "uibench1", "up"]):
        subprocess.run(command, check=True)


class Xvfb:
    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise SystemExit("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

    def stop(self):
        stop_process(self.proc)


def stop_process(proc, timeout=10.0):
    """SIGTERM, then wait; returns the exit status (None if it had to be killed)."""
    if proc.poll() is not None:
        return proc.returncode
    proc.send_signal(signal.SIGTERM)
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError):
            continue
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def rss_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return None


def engine_rss(pid):
    """Resident memory of the UI process and of the engine's helper processes."""
    out = {"ui": rss_mb(pid), "web": 0.0, "network": 0.0}
    for child in descendants(pid):
        name = process_name(child)
        value = rss_mb(child) or 0.0
        if name.startswith("WebKitWebProces"):
            out["web"] += value
        elif name.startswith("WebKitNetworkPr"):
            out["network"] += value
    return out


# ---------------------------------------------------------------- the stand-in's reports


class Reports:
    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.pending = []

    def _read(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, encoding="utf-8") as f:
            f.seek(self.offset)
            while True:
                line = f.readline()
                if not line.endswith("\n"):
                    break
                self.offset = f.tell()
                self.pending.append(json.loads(line))

    def wait(self, run, kinds, timeout, proc=None):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self._read()
            for report in self.pending:
                if report.get("run") == run and report.get("kind") in kinds:
                    self.pending.remove(report)
                    return report
            if proc is not None and proc.poll() is not None:
                raise SystemExit("%s ended early with status %s" % (run, proc.returncode))
            time.sleep(0.01)
        raise SystemExit("no %s report from %s within %.0f s" % ("/".join(kinds), run, timeout))


# ---------------------------------------------------------------- launches


class Bench:
    def __init__(self, args, display, cups_root, scratch):
        self.args = args
        self.display = display
        self.cups_root = cups_root
        self.scratch = scratch
        self.reports = Reports(os.path.join(args.state, "reports.jsonl"))
        self.count = 0

    def env_for(self, program):
        home = os.path.join(self.scratch, "home-" + program)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "CUPS_SERVER": os.path.join(self.cups_root, "cups.sock"),
            "LANG": "C.UTF-8",
        }
        for key in ("DBUS_SESSION_BUS_ADDRESS", "GSK_RENDERER"):
            if key in os.environ:
                env[key] = os.environ[key]
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            os.makedirs(env[key], exist_ok=True)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        return env

    def write_mode(self, mode):
        path = os.path.join(self.args.site, "bench", "mode.json")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path + ".tmp", "w") as f:
            json.dump(mode, f)
        os.replace(path + ".tmp", path)

    def command(self, program):
        build = self.args.build
        if program == "bare":
            return [os.path.join(build, "bench/ui/bare_webview"), APP_URL]
        if program == "korvalis":
            return [os.path.join(build, "desktop/korvalis")]
        return [os.path.join(build, "bench/ui/korvalis_uiprobe")]

    def launch(self, program, mode):
        self.count += 1
        run = "%s-%d" % (program, self.count)
        mode = dict(mode, run=run)
        self.write_mode(mode)
        out = open(os.path.join(self.scratch, run + ".out"), "w+")
        err = open(os.path.join(self.scratch, run + ".err"), "w")
        spawn_wall = time.time()
        spawn_mono = time.monotonic()
        proc = subprocess.Popen(self.command(program), env=self.env_for(program),
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        return run, proc, out, spawn_wall, spawn_mono

    def finish(self, proc, out):
        status = stop_process(proc)
        out.seek(0)
        return status, out.read()

    def start_run(self, program):
        """One launch: start to page loaded, then resident memory after 5 s idle."""
        run, proc, out, spawn_wall, spawn_mono = self.launch(program, {"kind": "load"})
        try:
            loaded = self.reports.wait(run, ("loaded", "error"), 60, proc)
            if loaded["kind"] == "error":
                raise SystemExit("%s: %s" % (run, loaded["error"]))
            time.sleep(5)
            memory = engine_rss(proc.pid)
        finally:
            status, text = self.finish(proc, out)
        figures = {"start_ms": loaded["load_wall_ms"] - spawn_wall * 1000.0,
                   "status": status, **{"rss_" + k: v for k, v in memory.items()}}
        for line in text.splitlines():
            if line.startswith("load-finished"):
                fields = dict(item.split("=") for item in line.split()[1:])
                figures["native_load_ms"] = float(fields["monotonic_ms"]) - spawn_mono * 1000.0
        log("%s: page loaded after %.0f ms, UI process %.1f MB, exit status %s" %
            (run, figures["start_ms"], figures["rss_ui"] or -1, status))
        return figures

    def ticket_run(self, program):
        received = os.path.join(self.cups_root, "received", PRINTER)
        before = set(os.listdir(received))
        mode = {"kind": "tickets", "printer": PRINTER, "seed": SEED, "big_size": BIG,
                "small_size": SMALL, "channel_calls": 200, "list_calls": 20,
                "big_calls": self.args.big_calls, "small_calls": 100, "pause_ms": 700}
        run, proc, out, _, _ = self.launch(program, mode)
        try:
            result = self.reports.wait(run, ("tickets", "error"), 300, proc)
            if result["kind"] == "error":
                raise SystemExit("%s: %s" % (run, result["error"]))
            expected = mode["big_calls"] + mode["small_calls"]
            deadline = time.monotonic() + 60
            while True:
                new = sorted(n for n in os.listdir(received)
                             if n.endswith(".bin") and n not in before)
                if len(new) >= expected or time.monotonic() > deadline:
                    break
                time.sleep(0.05)
        finally:
            status, text = self.finish(proc, out)
        result["status"] = status
        result["probe"] = parse_probe(text) if program == "probe" else None
        result["received"] = []
        big_bytes = ticket_bytes(BIG, SEED)
        small_bytes = ticket_bytes(SMALL, SEED + 1)
        for name in new:
            path = os.path.join(received, name)
            with open(path, "rb") as f:
                data = f.read()
            result["received"].append({"name": name, "size": len(data),
                                        "mtime_ms": os.stat(path).st_mtime_ns / 1e6,
                                        "intact": data in (big_bytes, small_bytes)})
        log("%s: %d tickets received, exit status %s" % (run, len(new), status))
        return result


def parse_probe(text):
    probe = {"commands": [], "gaps": [], "messages": [], "max_gap_ms": None, "first_load_us": None}
    for line in text.splitlines():
        kind, _, rest = line.partition(" ")
        if kind == "command":
            fields = {"spooler": []}
            for item in rest.split():
                key, _, value = item.partition("=")
                if "+" in value:
                    fields["spooler"].append((key, value))
                else:
                    fields[key] = value
            probe["commands"].append(fields)
        elif kind == "gap":
            fields = dict(item.split("=") for item in rest.split())
            probe["gaps"].append((int(fields["at_us"]) / 1000.0, float(fields["ms"])))
        elif kind == "message":
            probe["messages"].append(int(rest.split("=")[1]) / 1000.0)
        elif kind == "max-gap":
            probe["max_gap_ms"] = float(rest.split("=")[1])
        elif kind == "first-load-finished":
            probe["first_load_us"] = int(rest.split("=")[1])
    return probe


# ---------------------------------------------------------------- the table


def spread(values, unit="ms", digits=1):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    fmt = "%%.%df" % digits
    return ("%s %s (%s – %s, n=%d)" % (fmt % statistics.median(values), unit, fmt % min(values),
                                      fmt % max(values), len(values)))


def verdict(ok):
    return "MET" if ok else "MISSED"


def spooler_calls(native):
    """name -> (first start after handler entry, total duration), in ms."""
    out = {}
    for key, value in native["spooler"]:
        start, _, duration = value.partition("+")
        first, total = out.get(key, (int(start) / 1000.0, 0.0))
        out[key] = (first, total + int(duration) / 1000.0)
    return out


def span(call, probe_commands, mtimes):
    """Lines one 2 MiB call up with its native command and its arrival at the printer."""
    start, end = call["call_wall_ms"], call["resolved_wall_ms"]
    native = None
    for c in probe_commands or []:
        if c["name"] == "print_raw" and start <= int(c["begin_us"]) / 1000.0 <= end:
            native = c
    arrived = next((m for m in mtimes if m >= start), None)
    return native, arrived


def report_tickets(label, result):
    print()
    print("Ticket runs in %s (exit status %s, page clock resolution %s ms)" %
          (label, result["status"], result.get("clock_resolution_ms")))
    received = result["received"]
    bigs = [r for r in received if r["size"] == BIG]
    smalls = [r for r in received if r["size"] == SMALL]
    print("  received: %d of %d 2 MiB tickets, %d of %d 4 KB tickets, all intact: %s" %
          (len(bigs), len(result["big"]), len(smalls), len(result["small"]["times"]),
           all(r["intact"] for r in received)))
    print("  channel round trip (refused command)   %s" % spread(result["channel"]["times"], digits=2))
    print("  listPrinters round trip                %s" % spread(result["list_printers"]["times"],
                                                               digits=2))
    print("  4 KB printRaw call -> resolved         %s   failures %d" %
          (spread(result["small"]["times"], digits=2), result["small"]["failed"]))
    print("  page main thread, worst gap over the 4 KB calls  %.0f ms" %
          result["small"]["page_stall_ms"])
    probe = result["probe"]
    mtimes = sorted(r["mtime_ms"] for r in bigs)
    to_printer, rtts, page_stalls, ui_stalls = [], [], [], []
    rows = []
    for call in result["big"]:
        native, arrived = span(call, probe and probe["commands"], mtimes)
        rtts.append(call["rtt_ms"])
        page_stalls.append(call["page_stall_ms"])
        to_printer.append(arrived - call["call_wall_ms"] if arrived else None)
        ui_stall = None
        if probe:
            window = [g for at, g in probe["gaps"]
                      if call["call_wall_ms"] <= at <= call["resolved_wall_ms"] + 100]
            ui_stall = max(window, default=0.0)
            ui_stalls.append(ui_stall)
        rows.append((call, native, arrived, ui_stall))
    print("  2 MiB printRaw call -> bytes stored    %s" % spread(to_printer))
    print("  2 MiB printRaw call -> resolved        %s   outcomes %s" %
          (spread(rtts), sorted(set(c["outcome"] for c in result["big"]))))
    print("  2 MiB page main thread worst gap       %s" % spread(page_stalls))
    print("  2 MiB synchronous part of the call     %s" % spread([c["sync_ms"] for c in
                                                                  result["big"]]))
    if probe:
        print("  2 MiB UI thread worst gap              %s" % spread(ui_stalls))
        print("  UI thread worst gap over the whole run %.0f ms (start-up included)" %
              probe["max_gap_ms"])
        print("  where a 2 MiB call's time goes (ms after the page's call; UI gap = the UI"
              " thread's longest stall, from-to):")
        for call, native, arrived, ui_stall in rows:
            if native is None:
                print("    (no native record)")
                continue
            t0 = call["call_wall_ms"]

            def at(us):
                return int(us) / 1000.0 - t0

            spooled = spooler_calls(native)
            first = min((start for start, _ in spooled.values()), default=0.0)
            gap = max(((a, g) for a, g in probe["gaps"]
                       if t0 <= a <= call["resolved_wall_ms"] + 100), key=lambda x: x[1],
                      default=None)
            print("    page: synchronous part of the call %.0f (promise returned) |"
                  " page main thread worst gap %.0f" % (call["sync_ms"], call["page_stall_ms"]))
            print("    message in UI process %6.1f | handler entered %6.1f | decode+guard %5.1f |"
                  " spooler %5.1f | handler left %6.1f | resolved %6.1f | at printer %s" %
                  (at(native["arrived_us"]), at(native["begin_us"]), first,
                   (int(native["end_us"]) - int(native["begin_us"])) / 1000.0 - first,
                   at(native["end_us"]), call["rtt_ms"],
                   "%.1f" % (arrived - t0) if arrived else "n/a"))
            if gap:
                print("      UI gap %.0f ms, from %.1f to %.1f" % (gap[1], gap[0] - gap[1] - t0,
                                                                 gap[0] - t0))
            print("      spooler calls (start after handler entry / duration): " +
                  ", ".join("%s %+.1f/%.1f" % (k, v[0], v[1]) for k, v in spooled.items()))
        small_natives = [c for c in probe["commands"] if c["name"] == "print_raw"][-len(
            result["small"]["times"]):]
        print("  4 KB print_raw in the UI process (medians of %d):" % len(small_natives))
        print("    message in UI process -> handler entered  %.2f ms" % statistics.median(
            (int(c["begin_us"]) - int(c["arrived_us"])) / 1000.0 for c in small_natives))
        print("    handler entered -> left                   %.2f ms" % statistics.median(
            (int(c["end_us"]) - int(c["begin_us"])) / 1000.0 for c in small_natives))
        names = list(spooler_calls(small_natives[0]).keys()) if small_natives else []
        print("    spooler calls: " + ", ".join(
            "%s %.2f" % (n, statistics.median(spooler_calls(c)[n][1] for c in small_natives
                                             if n in spooler_calls(c))) for n in names))
    print("  transport alone, 2 MiB ticket, command refused in the UI process (medians of 3):")
    for form in ("array", "base64"):
        calls = result["transport"][form]
        line = ("    %-7s sync part %6.1f ms | round trip %6.1f ms | page gap %6.1f ms" %
                (form, statistics.median(c["sync_ms"] for c in calls),
                 statistics.median(c["rtt_ms"] for c in calls),
                 statistics.median(c["page_stall_ms"] for c in calls)))
        if form == "base64":
            line += " | encoding %.1f ms, %d chars" % (
                statistics.median(c["encode_ms"] for c in calls), calls[0]["chars"])
        if probe:
            arrivals, gaps = [], []
            for c in calls:
                t0 = c["call_wall_ms"]
                hit = [m - t0 for m in probe["messages"] if t0 <= m <= c["resolved_wall_ms"]]
                arrivals.append(hit[0] if hit else None)
                gaps.append(max((g for a, g in probe["gaps"]
                                 if t0 <= a <= c["resolved_wall_ms"] + 100), default=0.0))
            line += " | message in UI process %s | UI gap %.0f ms" % (
                "%.1f ms" % statistics.median(a for a in arrivals if a is not None)
                if any(a is not None for a in arrivals) else "n/a", max(gaps))
        print(line)
    steps = result["steps_big"]
    print("  page-side serialisation of a 2 MiB ticket (same engine, medians of %d):" % len(steps))
    for key in ("array_from_ms", "stringify_args_ms", "stringify_request_ms", "relay_parse_ms"):
        print("    %-22s %7.1f ms" % (key, statistics.median(s[key] for s in steps)))
    print("    argument text %d characters" % steps[0]["args_chars"])
    small_steps = result["steps_small"]
    print("  page-side serialisation of a 4 KB ticket: %s ms in all" %
          ("%.2f" % statistics.median(sum(s[k] for k in s if k.endswith("_ms"))
                                      for s in small_steps)))
    return {"to_printer": to_printer, "ui_stalls": ui_stalls, "small": result["small"]["times"],
            "page_stalls": page_stalls}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--state", required=True, help="the stand-in's state folder")
    parser.add_argument("--site", required=True, help="the stand-in's site folder")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--big-calls", type=int, default=5)
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()

    give_namespace_an_address()
    scratch = tempfile.mkdtemp(prefix="uibench-")
    # cupsd's backends run as lp and read the spool below this folder.
    os.chmod(scratch, 0o755)
    cups_root = os.path.join(scratch, "cups")
    xvfb = None
    try:
        xvfb = Xvfb()
        cupsenv.start(cups_root)
        bench = Bench(args, xvfb.display, cups_root, scratch)

        log("warm-up launches (not counted)")
        bench.start_run("bare")
        bench.start_run("korvalis")
        starts = {"bare": [], "korvalis": []}
        for i in range(args.runs):
            for program in ("bare", "korvalis") if i % 2 == 0 else ("korvalis", "bare"):
                starts[program].append(bench.start_run(program))

        tickets_shipped = bench.ticket_run("korvalis")
        tickets_probe = bench.ticket_run("probe")
    finally:
        cupsenv.stop(cups_root)
        if xvfb:
            xvfb.stop()
        if args.keep:
            log("scratch folder kept: " + scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)

    print()
    print("Web-view benchmark: %d alternating launches each (after one warm-up each), same "
          "page %s from the loopback stand-in" % (args.runs, APP_URL))
    print("%-44s %-34s %-34s" % ("", "bare WebKitGTK window", "korvalis"))

    def row(name, key, unit="ms", digits=0):
        print("%-44s %-34s %-34s" % (name, spread([f[key] for f in starts["bare"]], unit, digits),
                                     spread([f[key] for f in starts["korvalis"]], unit, digits)))

    row("start -> page load event (page clock)", "start_ms")
    print("%-44s %-34s" % ("start -> load-finished (native clock)",
                           spread([f.get("native_load_ms") for f in starts["bare"]], digits=0)))
    row("UI process resident memory, 5 s idle", "rss_ui", "MB", 1)
    row("web process resident memory", "rss_web", "MB", 1)
    row("network process resident memory", "rss_network", "MB", 1)
    print("exit statuses: bare %s, korvalis %s" % (
        sorted(set(f["status"] for f in starts["bare"])),
        sorted(set(f["status"] for f in starts["korvalis"]))))

    shipped = report_tickets("korvalis (as shipped)", tickets_shipped)
    probed = report_tickets("korvalis_uiprobe (same program, probes on the UI thread)",
                            tickets_probe)

    bare_start = statistics.median(f["start_ms"] for f in starts["bare"])
    kor_start = statistics.median(f["start_ms"] for f in starts["korvalis"])
    bare_rss = statistics.median(f["rss_ui"] for f in starts["bare"])
    kor_rss = statistics.median(f["rss_ui"] for f in starts["korvalis"])
    big_all = [v for v in shipped["to_printer"] + probed["to_printer"] if v is not None]
    big_median = statistics.median(big_all) if big_all else float("inf")
    stall = max(probed["ui_stalls"], default=float("inf"))
    small_median = statistics.median(shipped["small"] + probed["small"])
    print()
    print("Goals")
    print("  start to page loaded: %.0f ms vs bare %.0f ms (%+.1f %%), goal <= +10 %%: %s" %
          (kor_start, bare_start, (kor_start / bare_start - 1) * 100,
           verdict(kor_start <= bare_start * GOAL_START_RATIO)))
    print("  UI process memory idle: %.1f MB vs bare %.1f MB (%+.1f MB), goal <= +10 MB: %s" %
          (kor_rss, bare_rss, kor_rss - bare_rss, verdict(kor_rss <= bare_rss + GOAL_RSS_EXTRA_MB)))
    print("  2 MiB ticket call -> bytes at the listener: median %.0f ms, worst %.0f ms, "
          "goal <= 300 ms: %s" % (big_median, max(big_all, default=float("inf")),
                                  verdict(max(big_all, default=float("inf")) <= GOAL_BIG_MS)))
    print("  UI thread stall during a 2 MiB call: worst %.0f ms, goal <= 50 ms: %s" %
          (stall, verdict(stall <= GOAL_STALL_MS)))
    print("  page main thread stall during a 2 MiB call: worst %.0f ms (same 50 ms bar: %s)" %
          (max(shipped["page_stalls"] + probed["page_stalls"]),
           verdict(max(shipped["page_stalls"] + probed["page_stalls"]) <= GOAL_STALL_MS)))
    print("  4 KB ticket round trip: median %.2f ms, goal <= 5 ms: %s" %
          (small_median, verdict(small_median <= GOAL_SMALL_MS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
