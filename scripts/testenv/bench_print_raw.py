#!/usr/bin/env python3
"""How long a ticket takes from `korvalis-support print` to the socket printer.

    bench_print_raw.py TOOL [SIZE_BYTES] [RUNS]

Starts a private cupsd (cupsenv.py) in a scratch folder, writes a ticket of SIZE_BYTES
(default 2 MiB) of random bytes, and runs `TOOL print Ticket_Caisse FILE` RUNS times
(default 10), one after the other. For each run it measures from the start of the tool
to the moment the listener has stored the complete ticket, and checks the bytes. The
tool's process start (a few ms) is included: the figure is an upper bound of the time
from the print_raw call to the bytes at the printer.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import cupsenv  # noqa: E402


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    tool = os.path.abspath(argv[1])
    size = int(argv[2]) if len(argv) > 2 else 2 * 1024 * 1024
    runs = int(argv[3]) if len(argv) > 3 else 10
    with tempfile.TemporaryDirectory(prefix="korvalis-bench-") as scratch:
        os.chmod(scratch, 0o755)  # cupsd runs the backends as lp: they must reach the spool
        root = os.path.join(scratch, "cups")
        cupsenv.start(root)
        try:
            ticket = os.urandom(size)
            ticket_path = os.path.join(scratch, "ticket.bin")
            with open(ticket_path, "wb") as f:
                f.write(ticket)
            env = cupsenv.client_env(root)
            received = os.path.join(root, "received", cupsenv.DEFAULT_QUEUE)
            to_exit, to_printer = [], []
            for run in range(1, runs + 1):
                target = os.path.join(received, "%04d.bin" % run)
                start = time.perf_counter()
                done = subprocess.run([tool, "print", cupsenv.DEFAULT_QUEUE, ticket_path], env=env,
                                      capture_output=True)
                exited = time.perf_counter()
                if done.returncode != 0:
                    raise SystemExit("print failed: " + done.stderr.decode())
                while not os.path.exists(target):
                    if time.perf_counter() - start > 30:
                        raise SystemExit("the ticket never reached the printer")
                    time.sleep(0.0005)
                arrived = time.perf_counter()
                with open(target, "rb") as f:
                    if f.read() != ticket:
                        raise SystemExit("the printer received different bytes")
                to_exit.append((exited - start) * 1000)
                to_printer.append((arrived - start) * 1000)
        finally:
            cupsenv.stop(root)

    def line(name, values):
        return "%-28s median %7.1f ms   min %7.1f ms   max %7.1f ms" % (
            name, statistics.median(values), min(values), max(values))

    print("ticket of %d bytes, %d runs through cupsd on a unix socket, raw queue to "
          "socket://127.0.0.1" % (size, runs))
    print(line("tool start -> tool exit", to_exit))
    print(line("tool start -> bytes stored", to_printer))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
