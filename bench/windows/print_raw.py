#!/usr/bin/env python3
"""The Windows program's figures under Wine, next to the Linux build's, in one run.

  - the native cost of one 2 MiB print_raw message, from its arrival in the backend to the
    spooler's write and the reply: korvalis.exe under Wine with the WebView2 runtime
    stand-in (which times the program's handling of each message), and the Linux build's
    native path for the same message (desktop/bench/print_raw_channel_bench.cpp), both
    printing to the same private cupsd; their ratio;
  - start to the first Navigate call of korvalis.exe under Wine (as the stand-in sees it:
    since the Windows process was created; and since `wine` was started).

Build first:  cmake --preset windows && cmake --build --preset windows
              cmake --preset bench && cmake --build --preset bench
Run:          bench/windows/print_raw.py   (prints a table; nothing is asserted)
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(root, "desktop", "tests"))
import windows_program_test as program  # noqa: E402  (the test's Wine environment)

CUPSENV = os.path.join(root, "scripts", "testenv", "cupsenv.py")
TICKET = [(i * 7) & 0xFF for i in range(2 * 1024 * 1024)]


def linux_figures(binary, env):
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_min_time=2"], env=env,
                         check=True, stdout=subprocess.PIPE).stdout
    results = {}
    for entry in json.loads(out)["benchmarks"]:
        if "error_message" in entry:
            raise RuntimeError(entry["error_message"])
        results[entry["name"].split("/")[0]] = entry["real_time"]  # milliseconds
    return results


def main():
    parser = argparse.ArgumentParser()
    build = os.path.join(root, "build")
    parser.add_argument("--exe", default=os.path.join(build, "windows", "desktop", "korvalis.exe"))
    parser.add_argument("--standin", default=os.path.join(
        build, "windows", "platform", "shell", "webview2", "standin-runtime"))
    parser.add_argument("--linux-bench", default=os.path.join(
        build, "bench", "desktop", "korvalis_print_raw_channel_bench"))
    parser.add_argument("--messages", type=int, default=8)
    parser.add_argument("--launches", type=int, default=3)
    args = parser.parse_args()

    work = os.path.join(build, "bench-windows")
    cups = os.path.join(work, "cups")
    subprocess.run([sys.executable, CUPSENV, "start", cups], check=True)
    env = dict(os.environ, CUPS_SERVER=os.path.join(cups, "cups.sock"), KORVALIS_CUPS_TESTENV=cups)
    os.environ.update(CUPS_SERVER=env["CUPS_SERVER"], KORVALIS_CUPS_TESTENV=cups)
    try:
        linux = linux_figures(args.linux_bench, env)
        with program.Environment(os.path.join(work, "wine"), args.exe, args.standin) as wine:
            # Each 2 MiB ticket goes with the same message to an unknown printer (decoded and
            # checked against the list, never written) and a listing, to split the figure
            # into the program's own share and the spooler's.
            steps = []
            for n in range(args.messages):
                steps += [program.print_raw(3 * n + 1, TICKET),
                          program.print_raw(3 * n + 2, TICKET, printer="Inconnue"),
                          program.message(3 * n + 3, "list_printers", {})]
            status, stderr, log, _ = wine.run(
                {"pages": [program.page(program.APP, program.success(*steps, program.CLOSE))]},
                extra_env={"CUPS_SERVER": env["CUPS_SERVER"]})
            if status != 0:
                raise RuntimeError("korvalis.exe ended with %s: %s" % (status, stderr))
            answers = program.replies(log)
            if not all(answers.get(3 * n + 1, {}).get("reply", {}).get("ok") for n in
                       range(args.messages)):
                raise RuntimeError("a print_raw was not resolved: %s" % answers)
            timed = [e["microseconds"] / 1000 for e in program.calls(log, "message-handled")]
            # The first message also pays for the spooler's first enumeration of the printers.
            handled, unknown, listing = timed[3::3], timed[4::3], timed[5::3]
            starts, walls = [], []
            for _ in range(args.launches):
                status, _, log, seconds = wine.run(
                    {"pages": [program.page(program.APP, program.success(program.CLOSE))]})
                navigate = program.calls(log, "navigate")
                if status == 0 and navigate:
                    starts.append(navigate[0]["milliseconds_since_process_start"])
                    walls.append(seconds * 1000)
    finally:
        subprocess.run([sys.executable, CUPSENV, "stop", cups], check=False)

    wine_ms = statistics.median(handled)
    linux_ms = linux["BM_PageFrameUtf8"]
    print()
    print("| What | Figure |")
    print("|---|---|")
    print("| 2 MiB print_raw, native, Windows build under Wine (stand-in) | median %.1f ms "
          "(%s) |" % (wine_ms, ", ".join("%.0f" % h for h in handled)))
    print("| of which: the same message to an unknown printer (decoded, printers listed, "
          "nothing written) | median %.1f ms |" % statistics.median(unknown))
    print("| of which: listing the printers | median %.1f ms |" % statistics.median(listing))
    print("| the same, Linux build, the frame as WebKitGTK hands it over (UTF-8) | %.1f ms |"
          % linux_ms)
    print("| the same, Linux build, the frame as WebView2 hands it over (UTF-16) | %.1f ms |"
          % linux["BM_PageFrameUtf16"])
    print("| ratio Windows/Linux (goal <= 1.5x) | %.2fx |" % (wine_ms / linux_ms))
    if starts:
        print("| start to first Navigate, korvalis.exe under Wine | %s ms since the process "
              "was created (a whole launch to exit, Wine included: %s ms) |"
              % (", ".join("%.0f" % s for s in starts), ", ".join("%.0f" % w for w in walls)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
