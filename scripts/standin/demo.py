#!/usr/bin/env python3
"""The demonstration scripts/run starts when the hosted application cannot be reached.

Runs inside scripts/standin/enter (scripts/run puts it there, serving scripts/standin/site
and showing the virtual printer's output at /received). Starts the private cupsd of
scripts/testenv, whose default queue Ticket_Caisse is a virtual receipt printer (a raw queue
to a listener that stores the bytes), then the program.

  --headless  no display: a virtual one, the page clicks through list, diagnose and print
              by itself (its ?auto=1 mode), the window is saved as a PNG and closed, and
              the picture of the ticket as the printer prints it is saved (--ticket-picture).

With --support (korvalis-support), the virtual printer draws each ticket it receives
(cupsenv.py --pictures-with); the page's pane shows that picture.
  otherwise   the window opens on $DISPLAY and the demo lasts until the person closes it.
"""

import argparse
import json
import os
import shutil
import signal
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import desktop_session as session  # noqa: E402


def wait_for_demo_report(reports: Path, program, timeout=90.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and program.process.poll() is None:
        if reports.exists():
            for line in reports.read_text(encoding="utf-8").splitlines():
                report = json.loads(line)
                if report.get("demo") == "done":
                    return report
        time.sleep(0.2)
    return None


def wait_for_ticket_picture(cups, timeout=15.0):
    """The picture of the newest ticket the virtual receipt printer received, once drawn."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        jobs = cups.received("Ticket_Caisse")
        if jobs and jobs[-1].with_suffix(".png").exists():
            return jobs[-1].with_suffix(".png")
        time.sleep(0.1)
    return None


def headless(args, env, program, cups):
    report = wait_for_demo_report(args.state / "reports.jsonl", program)
    if report is None:
        print("The demo page did not finish; the program's log:")
        print(program.log.read_text(errors="replace")[-2000:])
        program.terminate()
        return 1
    time.sleep(0.5)  # let the engine paint the last answer before the capture
    window = program.window(timeout=5)
    if session.screenshot(env["DISPLAY"], args.screenshot, window):
        print("Screenshot of the window: %s" % args.screenshot)
    print("Printers listed: %s, diagnostic: %s." % (
        "yes" if report.get("listed") else "no", "yes" if report.get("diagnosed") else "no"))
    print("The virtual receipt printer received this ticket:\n")
    print(report.get("ticket") or "(nothing)")
    picture = wait_for_ticket_picture(cups) if args.support else None
    if picture is not None:
        shutil.copyfile(picture, args.ticket_picture)
        print("The ticket as the printer prints it: %s" % args.ticket_picture)
    elif args.support:
        print("The virtual printer drew no picture of the ticket.")
    status = program.close_window(timeout=20)
    print("Window closed; the program ended with status %s." % status)
    drawn = picture is not None or not args.support
    return 0 if status == 0 and report.get("ticket") and drawn else 1


def interactive(program):
    print("The window is open on %s. Click « Lister les imprimantes », « Diagnostiquer » and "
          "« Imprimer un ticket d'exemple »; close the window to end the demo." %
          program.display)
    try:
        status = program.wait(None)
    except KeyboardInterrupt:
        status = program.terminate(timeout=20)
    print("The program ended with status %s." % status)
    return 0 if status == 0 else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    parser.add_argument("--state", type=Path, required=True)
    parser.add_argument("--start-file", type=Path, required=True)
    parser.add_argument("--screenshot", type=Path, required=True)
    parser.add_argument("--headless", action="store_true")
    parser.add_argument("--support", type=Path,
                        help="korvalis-support, with which the virtual printer draws each ticket")
    parser.add_argument("--ticket-picture", type=Path,
                        help="where the headless demo saves the picture of the ticket")
    args = parser.parse_args()
    if os.environ.get("KORVALIS_IN_STANDIN_NAMESPACE") != "1":
        raise SystemExit("demo.py runs inside scripts/standin/enter (use scripts/run)")
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))

    stack = []
    program = None
    try:
        if args.headless:
            xvfb = session.Xvfb()
            stack.append(xvfb)
            display = xvfb.display
            args.start_file.write_text("/app/?auto=1")
        else:
            display = os.environ["DISPLAY"]
            args.start_file.write_text("")
        bus = session.SessionBus(args.work / "bus")
        stack.append(bus)
        # The page's sample ticket is laid out in 32 columns: a 58 mm till printer's.
        cups = session.PrintServer(args.work / "cups", pictures_with=args.support, paper="58")
        stack.append(cups)
        env = session.program_environment(args.work / "user", display, bus.address, cups.socket)
        if not args.headless:
            # The person's display may need their X authority; the rest stays private.
            authority = os.environ.get("XAUTHORITY") or os.path.expanduser("~/.Xauthority")
            if os.path.exists(authority):
                env["XAUTHORITY"] = authority
        program = session.Program(args.binary, env, args.work / "korvalis.log")
        return headless(args, env, program, cups) if args.headless else interactive(program)
    except KeyboardInterrupt:
        return 130
    finally:
        if program is not None:
            if program.process.poll() is None:
                program.terminate(timeout=10)
            program.kill()
        for thing in reversed(stack):
            thing.close()


if __name__ == "__main__":
    sys.exit(main())
