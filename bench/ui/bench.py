#!/usr/bin/env python3
"""The web-view benchmark's driver, run by bench/ui/run inside the stand-in namespace
(where the program's fixed address leads to the loopback stand-in) and a dbus session.

    bench.py --build DIR --state DIR --site DIR [--runs N]

Starts an X server and a private cupsd with its socket printers, then
  1. launches the bare web view and the program alternately (one warm-up each, then N
     each) on the same page: start to page loaded (the page's load event, wall clock,
     against the spawn time), and the resident memory of each process after 5 s idle;
  2. measures the engine's floor in the bare window: its own message handler answering at
     once, for messages of an empty, a 4 KB ticket's, a piece's and a 2 MiB ticket's size;
  3. runs the ticket page in the program and in its probe build: channel round trips,
     listPrinters, 2 MiB and 4 KB printRaw calls, the listener's receive time, the UI
     thread's stalls (probe build) and where the time goes (page, hops, handler, spooler);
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
GOAL_BIG_MEDIAN_MS = 250.0
GOAL_BIG_WORST_MS = 300.0
GOAL_BIG_PAGE_MS = 30.0     # the page's part of a 2 MiB call, after the bridge's Array.from
GOAL_STALL_MS = 50.0
GOAL_SMALL_OURS_MS = 1.0    # a 4 KB call's round trip less the spooler's own calls

# The engine's floor: strings of these sizes (characters, calls, microseconds the answer
# holds the UI thread), one after the other, to the bare window's handler: an empty
# message, a 4 KB ticket's message, the same answered after about as long as a 4 KB
# ticket's spooler calls take, one 256 KiB piece of a large ticket, and a 2 MiB ticket's
# base64 as one message.
FLOOR_WAIT_US = 5000
FLOOR_SIZES = [[0, 500, 0], [5600, 500, 0], [5600, 200, FLOOR_WAIT_US], [262300, 40, 0],
               [2796300, 10, 0]]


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

    def floor_run(self):
        """The engine's channel at its plainest, in the bare window."""
        run, proc, out, _, _ = self.launch("bare", {"kind": "floor", "floor_sizes": FLOOR_SIZES})
        try:
            result = self.reports.wait(run, ("floor", "error"), 120, proc)
            if result["kind"] == "error":
                raise SystemExit("%s: %s" % (run, result["error"]))
        finally:
            self.finish(proc, out)
        log("%s: floor measured" % run)
        return {(size["chars"], size["wait_us"]): size for size in result["sizes"]}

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


def mean(values):
    values = [v for v in values if v is not None]
    return statistics.fmean(values) if values else float("nan")


def report_tickets(label, result, floor):
    print()
    print("Ticket runs in %s (exit status %s, page clock resolution %s ms)" %
          (label, result["status"], result.get("clock_resolution_ms")))
    received = result["received"]
    bigs = [r for r in received if r["size"] == BIG]
    smalls = [r for r in received if r["size"] == SMALL]
    print("  received: %d of %d 2 MiB tickets, %d of %d 4 KB tickets, all intact: %s" %
          (len(bigs), len(result["big"]), len(smalls), len(result["small"]["times"]),
           all(r["intact"] for r in received)))
    empty_floor = floor[(0, 0)]["mean_ms"]
    small_floor = floor[(5600, 0)]["mean_ms"]
    # The same message answered after the UI thread was held, less the time it was held.
    waited_floor = floor[(5600, FLOOR_WAIT_US)]["mean_ms"] - FLOOR_WAIT_US / 1000.0
    print("  (means of calls one after the other; the page clock ticks in whole milliseconds)")
    print("  an empty command, refused in the UI process  %.3f ms   (engine floor, empty "
          "message: %.3f ms)" % (result["channel"]["mean_ms"], empty_floor))
    print("  listPrinters round trip                      %.3f ms" %
          result["list_printers"]["mean_ms"])
    print("  4 KB printRaw round trip                     %.3f ms   failures %d   (engine floor,"
          " a message of its size: %.3f ms)" % (result["small"]["mean_ms"],
                                                result["small"]["failed"], small_floor))
    print("  4 KB printRaw synchronous part on the page   %.3f ms, of which the bridge's "
          "Array.from %.3f ms" % (mean(result["small"]["syncs"]), result["small_from"]["mean_ms"]))
    print("  4 KB channel alone (array built beforehand, refused in the UI process): round trip "
          "%.3f ms, synchronous part %.3f ms" % (result["small_transport"]["mean_ms"],
                                                 mean(result["small_transport"]["syncs"])))
    probe = result["probe"]
    mtimes = sorted(r["mtime_ms"] for r in bigs)
    to_printer, page_parts, ui_stalls = [], [], []
    rows = []
    for call in result["big"]:
        native, arrived = span(call, probe and probe["commands"], mtimes)
        to_printer.append(arrived - call["call_wall_ms"] if arrived else None)
        page_parts.append(call["sync_ms"] - call["from_ms"])
        ui_stall = None
        if probe:
            window = [g for at, g in probe["gaps"]
                      if call["call_wall_ms"] <= at <= call["resolved_wall_ms"] + 100]
            ui_stall = max(window, default=0.0)
            ui_stalls.append(ui_stall)
        rows.append((call, native, arrived, ui_stall))
    print("  2 MiB printRaw call -> bytes stored          %s" % spread(to_printer))
    print("  2 MiB printRaw call -> resolved              %s   outcomes %s" %
          (spread([c["rtt_ms"] for c in result["big"]]),
           sorted(set(c["outcome"] for c in result["big"]))))
    print("  2 MiB page: bridge's Array.from alone        %s" %
          spread([c["from_ms"] for c in result["big"]]))
    print("  2 MiB page: synchronous part of the call     %s" %
          spread([c["sync_ms"] for c in result["big"]]))
    print("  2 MiB page: the call less its Array.from     %s" % spread(page_parts))
    transport = [c["sync_ms"] for c in result["transport"]]
    print("  2 MiB page: the channel alone (array built beforehand, refused at the first piece)"
          "  %s" % spread(transport))
    print("  2 MiB page main thread worst gap             %s" %
          spread([c["page_stall_ms"] for c in result["big"]]))
    if probe:
        print("  2 MiB UI thread worst gap                    %s" % spread(ui_stalls))
        print("  UI thread worst gap over the whole run %.0f ms (start-up included)" %
              probe["max_gap_ms"])
        print("  where a 2 MiB call's time goes (ms after the page's call):")
        for call, native, arrived, ui_stall in rows:
            if native is None:
                print("    (no native record)")
                continue
            t0 = call["call_wall_ms"]

            def at(us):
                return int(us) / 1000.0 - t0

            spooled = spooler_calls(native)
            first = min((start for start, _ in spooled.values()), default=0.0)
            spooler_ms = sum(total for _, total in spooled.values())
            handler_ms = (int(native["end_us"]) - int(native["begin_us"])) / 1000.0
            print("    page %5.1f (Array.from %5.1f, channel %4.1f) | pieces to the UI process"
                  " %5.1f | handler %5.1f (decode+guard %4.1f, spooler %5.1f, rest %4.1f) |"
                  " reply %4.1f | at printer %s" %
                  (call["sync_ms"], call["from_ms"], call["sync_ms"] - call["from_ms"],
                   at(native["arrived_us"]) - call["sync_ms"], handler_ms, first, spooler_ms,
                   handler_ms - first - spooler_ms, call["rtt_ms"] - at(native["end_us"]),
                   "%.1f" % (arrived - t0) if arrived else "n/a"))
            print("      spooler calls (start after handler entry / duration): " +
                  ", ".join("%s %+.1f/%.1f" % (k, v[0], v[1]) for k, v in spooled.items()))
        small_natives = [c for c in probe["commands"] if c["name"] == "print_raw"][-len(
            result["small"]["times"]):]
        arrival_ms = mean((int(c["begin_us"]) - int(c["arrived_us"])) / 1000.0
                          for c in small_natives)
        handler_ms = mean((int(c["end_us"]) - int(c["begin_us"])) / 1000.0 for c in small_natives)
        spooler_ms = mean(sum(t for _, t in spooler_calls(c).values()) for c in small_natives)
        sync_ms = mean(result["small"]["syncs"])
        rtt_ms = result["small"]["mean_ms"]
        print("  where a 4 KB call's time goes (means of %d):" % len(small_natives))
        print("    page, until the promise is handed back     %.3f ms" % sync_ms)
        print("    UI process: message -> handler             %.3f ms" % arrival_ms)
        print("    handler, less the spooler                  %.3f ms" % (handler_ms - spooler_ms))
        print("    spooler's own calls                        %.3f ms   " % spooler_ms + ", ".join(
            "%s %.2f" % (n, mean(spooler_calls(c)[n][1] for c in small_natives
                                if n in spooler_calls(c)))
            for n in (list(spooler_calls(small_natives[0]).keys()) if small_natives else [])))
        print("    hops there and back, reply settled         %.3f ms   (engine floor for a "
              "message of its size: %.3f ms answered at once, %.3f ms answered after %.0f ms,"
              " less those)" % (rtt_ms - sync_ms - arrival_ms - handler_ms, small_floor,
                                waited_floor, FLOOR_WAIT_US / 1000.0))
        print("    round trip less the spooler's calls        %.3f ms   (less the engine's floor"
              " answered after a wait: %.3f ms)" % (rtt_ms - spooler_ms,
                                                     rtt_ms - spooler_ms - waited_floor))
    return {"to_printer": to_printer, "ui_stalls": ui_stalls, "page_parts": page_parts,
            "transport": transport, "page_stalls": [c["page_stall_ms"] for c in result["big"]],
            "small_ours": (result["small"]["mean_ms"] - spooler_ms) if probe else None}


def report_floor(floor):
    print()
    print("Engine floor: the bare window's own message handler, answering at once (means)")
    for chars, _, wait_us in FLOOR_SIZES:
        size = floor[(chars, wait_us)]
        held = " (answered after %.0f ms)" % (wait_us / 1000.0) if wait_us else ""
        print("  %8d characters%s: round trip %.3f ms (%d calls), synchronous part %.3f ms" %
              (chars, held, size["mean_ms"], len(size["times"]), mean(size["syncs"])))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--state", required=True, help="the stand-in's state folder")
    parser.add_argument("--site", required=True, help="the stand-in's site folder")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--big-calls", type=int, default=5)
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--starts-only", action="store_true",
                        help="only the launches: start to page loaded, memory")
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

        if not args.starts_only:
            floor = bench.floor_run()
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

    bare_start = statistics.median(f["start_ms"] for f in starts["bare"])
    kor_start = statistics.median(f["start_ms"] for f in starts["korvalis"])
    bare_rss = statistics.median(f["rss_ui"] for f in starts["bare"])
    kor_rss = statistics.median(f["rss_ui"] for f in starts["korvalis"])
    start_goals = [
        "  start to page loaded: %.0f ms vs bare %.0f ms (%+.1f %%), goal <= +10 %%: %s" %
        (kor_start, bare_start, (kor_start / bare_start - 1) * 100,
         verdict(kor_start <= bare_start * GOAL_START_RATIO)),
        "  UI process memory idle: %.1f MB vs bare %.1f MB (%+.1f MB), goal <= +10 MB: %s" %
        (kor_rss, bare_rss, kor_rss - bare_rss, verdict(kor_rss <= bare_rss + GOAL_RSS_EXTRA_MB)),
    ]
    if args.starts_only:
        print()
        print("Goals")
        print("\n".join(start_goals))
        return 0

    report_floor(floor)
    shipped = report_tickets("korvalis (as shipped)", tickets_shipped, floor)
    probed = report_tickets("korvalis_uiprobe (same program, probes on the UI thread)",
                            tickets_probe, floor)

    big_all = [v for v in shipped["to_printer"] + probed["to_printer"] if v is not None]
    big_median = statistics.median(big_all) if big_all else float("inf")
    big_worst = max(big_all, default=float("inf"))
    page_parts = shipped["page_parts"] + probed["page_parts"]
    page_median = statistics.median(page_parts)
    transport_median = statistics.median(shipped["transport"] + probed["transport"])
    stall = max(probed["ui_stalls"], default=float("inf"))
    small_ours = probed["small_ours"]
    print()
    print("Goals")
    print("\n".join(start_goals))
    print("  4 KB ticket round trip less the spooler's own calls: %.2f ms (engine floor: "
          "%.2f ms for an empty message), goal <= %.0f ms: %s" %
          (small_ours, floor[(0, 0)]["mean_ms"], GOAL_SMALL_OURS_MS,
           verdict(small_ours <= GOAL_SMALL_OURS_MS)))
    print("  2 MiB ticket call -> bytes at the listener: median %.0f ms (goal <= %.0f ms: %s), "
          "worst %.0f ms (goal <= %.0f ms: %s)" %
          (big_median, GOAL_BIG_MEDIAN_MS, verdict(big_median <= GOAL_BIG_MEDIAN_MS),
           big_worst, GOAL_BIG_WORST_MS, verdict(big_worst <= GOAL_BIG_WORST_MS)))
    # The call less a separate Array.from is the difference of two noisy figures (the
    # engine's Array.from of 2 MiB varies by tens of milliseconds from one call to the next):
    # the channel alone, on an array built beforehand, is the figure the goal is read on.
    print("  2 MiB page side after the bridge's Array.from: median %.1f ms for the channel alone"
          " (%.1f ms as a call less a separate Array.from), goal <= %.0f ms: %s" %
          (transport_median, page_median, GOAL_BIG_PAGE_MS,
           verdict(transport_median <= GOAL_BIG_PAGE_MS)))
    print("  UI thread stall during a 2 MiB call: worst %.0f ms, goal <= %.0f ms: %s" %
          (stall, GOAL_STALL_MS, verdict(stall <= GOAL_STALL_MS)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
