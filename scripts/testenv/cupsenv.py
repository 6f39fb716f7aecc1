#!/usr/bin/env python3
"""A private print server for the spooler tests.

`cupsenv.py start DIR` starts a cupsd that listens on a unix socket only (DIR/cups.sock)
and keeps every file it writes under DIR, starts one socket-printer listener per test
queue on 127.0.0.1 (ephemeral ports), and creates raw queues pointing at them:

  queue           description           location        state
  Ticket_Caisse   Caisse principale     Comptoir        idle, the default destination
  Ticket_Cuisine  Imprimante cuisine    Arrière-salle   stopped (paused)
  Ticket_Bar      Bar                   (none)          idle, two held jobs
  Ticket_Ferme    Ancienne caisse       Réserve         rejecting jobs

Every connection a listener accepts is stored as DIR/received/<queue>/<n>.bin once the
sender closes it (written to a .part file first, so a .bin file is always complete).
With `start DIR --pictures-with KORVALIS_SUPPORT [--paper 58|80]`, each job is also drawn
as the receipt printer would print it, by `korvalis-support preview` (on 80 mm paper unless
told otherwise), into <n>.png next to its .bin (complete once it has that name); its text
and events go to <n>.txt.

`cupsenv.py stop DIR` stops the processes that `start` recorded in DIR/pids, by id.
`cupsenv.py hold DIR QUEUE N` submits N held jobs to QUEUE.
`cupsenv.py pause DIR` stops cupsd alone (the listeners, queues and jobs stay), as when a
till's print server goes down; `cupsenv.py resume DIR` starts it again on the same state.

The tests read DIR/cups.sock through CUPS_SERVER and DIR/received/ for the bytes.
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

QUEUES = [
    # name, description, location
    ("Ticket_Caisse", "Caisse principale", "Comptoir"),
    ("Ticket_Cuisine", "Imprimante cuisine", "Arrière-salle"),
    ("Ticket_Bar", "Bar", ""),
    ("Ticket_Ferme", "Ancienne caisse", "Réserve"),
]
DEFAULT_QUEUE = "Ticket_Caisse"
STOPPED_QUEUE = "Ticket_Cuisine"
HELD_QUEUE = "Ticket_Bar"
REJECTING_QUEUE = "Ticket_Ferme"

CUPSD_CONF = """\
Listen {root}/cups.sock
LogLevel warn
MaxLogSize 0
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
JobRetryInterval 5
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
"""

CUPS_FILES_CONF = """\
ServerRoot {root}/etc
RequestRoot {root}/spool
CacheDir {root}/cache
StateDir {root}/run
TempDir {root}/tmp
AccessLog {root}/log/access_log
ErrorLog {root}/log/error_log
PageLog {root}/log/page_log
DataDir /usr/share/cups
ServerBin /usr/lib/cups
DocumentRoot /usr/share/cups/doc-root
User lp
Group lp
SystemGroup root
FileDevice No
"""


def client_env(root):
    env = dict(os.environ)
    env["CUPS_SERVER"] = os.path.join(root, "cups.sock")
    # lpoptions of the machine's user must not pick a default for the tests.
    env["HOME"] = os.path.join(root, "home")
    env.pop("LPDEST", None)
    env.pop("PRINTER", None)
    return env


def run(args, root):
    subprocess.run(args, env=client_env(root), check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


# ---------------------------------------------------------------- socket printers


def serve_listener(sock, folder, pictures_with):
    counter = 0
    while True:
        conn, _ = sock.accept()
        counter += 1
        threading.Thread(target=receive, args=(conn, folder, counter, pictures_with),
                         daemon=True).start()


def receive(conn, folder, number, pictures_with):
    """pictures_with: (korvalis-support, paper) to draw the job with, or None."""
    part = os.path.join(folder, "%04d.part" % number)
    with conn, open(part, "wb") as out:
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            out.write(chunk)
    job = os.path.join(folder, "%04d.bin" % number)
    os.rename(part, job)
    if pictures_with:
        draw_job(*pictures_with, job)


def draw_job(support_tool, paper, job):
    """The job's picture (and its text and events), as korvalis-support preview gives them."""
    stem = job[:-len(".bin")]
    with open(stem + ".txt.part", "wb") as text:
        status = subprocess.run([support_tool, "preview", job, "--paper", paper, "--output",
                                 stem + ".png.part"], stdout=text, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL).returncode
    os.rename(stem + ".txt.part", stem + ".txt")
    if status == 0 and os.path.exists(stem + ".png.part"):
        os.rename(stem + ".png.part", stem + ".png")


def listeners_main(root, pictures_with=None):
    """Runs in the background process: one listener per queue, ports written to a file."""
    lines = []
    for name, _, _ in QUEUES:
        folder = os.path.join(root, "received", name)
        os.makedirs(folder, exist_ok=True)
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.bind(("127.0.0.1", 0))
        sock.listen(16)
        lines.append("%s %d\n" % (name, sock.getsockname()[1]))
        threading.Thread(target=serve_listener, args=(sock, folder, pictures_with),
                         daemon=True).start()
    tmp = os.path.join(root, "ports.tmp")
    with open(tmp, "w") as f:
        f.writelines(lines)
    os.rename(tmp, os.path.join(root, "ports"))
    signal.sigwait({signal.SIGTERM, signal.SIGINT})


# ---------------------------------------------------------------- start / stop


def wait_for(predicate, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise SystemExit("cupsenv: timed out waiting for " + what)
        time.sleep(0.02)


def start(root, pictures_with=None, paper="80"):
    root = os.path.abspath(root)
    if os.path.exists(os.path.join(root, "pids")):
        stop(root)
    shutil.rmtree(root, ignore_errors=True)
    for sub in ("etc/ppd", "spool/tmp", "cache", "run/certs", "tmp", "log", "home", "received"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    # cupsd drops to lp for the backends: they read the spool files and write the temp
    # folder. cupsd checks these permissions itself and refuses looser ones.
    os.chmod(root, 0o755)
    for sub in ("spool", "tmp"):
        shutil.chown(os.path.join(root, sub), group="lp")
        os.chmod(os.path.join(root, sub), 0o1770 if sub == "tmp" else 0o710)
    with open(os.path.join(root, "etc", "cupsd.conf"), "w") as f:
        f.write(CUPSD_CONF.format(root=root))
    with open(os.path.join(root, "etc", "cups-files.conf"), "w") as f:
        f.write(CUPS_FILES_CONF.format(root=root))

    # The background processes must not hold the caller's output open: CTest waits for
    # the setup test's output to end.
    listeners = subprocess.Popen([sys.executable, os.path.abspath(__file__), "_listeners", root]
                                 + ([os.path.abspath(pictures_with), paper] if pictures_with else []),
                                 start_new_session=True, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL,
                                 stderr=open(os.path.join(root, "log", "listeners.stderr"), "wb"))
    write_pids(root, [listeners.pid, None])  # recorded first: stop() must find them
    write_pids(root, [listeners.pid, start_cupsd(root)])
    wait_for(lambda: os.path.exists(os.path.join(root, "ports")), "the socket printers")
    with open(os.path.join(root, "ports")) as f:
        ports = dict(line.split() for line in f)

    for name, description, location in QUEUES:
        args = ["lpadmin", "-p", name, "-v", "socket://127.0.0.1:%s" % ports[name], "-m", "raw",
                "-D", description, "-E"]
        if location:
            args += ["-L", location]
        run(args, root)
    run(["lpadmin", "-d", DEFAULT_QUEUE], root)
    run(["cupsdisable", STOPPED_QUEUE], root)
    run(["cupsreject", REJECTING_QUEUE], root)
    hold(root, HELD_QUEUE, 2)


def start_cupsd(root):
    """Starts cupsd on the configuration under `root`, waits until it answers on its socket,
    and returns its process id."""
    cupsd = subprocess.Popen(["/usr/sbin/cupsd", "-f", "-c", os.path.join(root, "etc/cupsd.conf"),
                              "-s", os.path.join(root, "etc/cups-files.conf")],
                             start_new_session=True, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL,
                             stderr=open(os.path.join(root, "log", "cupsd.stderr"), "ab"))
    sock_path = os.path.join(root, "cups.sock")

    def cupsd_ready():
        if cupsd.poll() is not None:
            raise SystemExit("cupsenv: cupsd exited, see " + os.path.join(root, "log"))
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(sock_path)
            return True
        except OSError:
            return False
        finally:
            probe.close()

    wait_for(cupsd_ready, "cupsd")
    return cupsd.pid


def read_pids(root):
    """[listeners, cupsd] as `start` recorded them; cupsd is None while paused."""
    with open(os.path.join(root, "pids")) as f:
        pids = [int(line) if line.strip() != "-" else None for line in f if line.strip()]
    return pids


def write_pids(root, pids):
    with open(os.path.join(root, "pids"), "w") as f:
        f.write("".join("%s\n" % ("-" if pid is None else pid) for pid in pids))


def end_process(pid):
    """SIGTERM, then SIGKILL if it is still there after 5 s; returns once it has gone."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.02)
    os.kill(pid, signal.SIGKILL)


def pause(root):
    listeners, cupsd = read_pids(root)
    if cupsd is not None:
        end_process(cupsd)
        write_pids(root, [listeners, None])


def resume(root):
    listeners, cupsd = read_pids(root)
    if cupsd is None:
        write_pids(root, [listeners, start_cupsd(root)])


def hold(root, queue, count):
    for _ in range(count):
        subprocess.run(["lp", "-d", queue, "-H", "hold", "-t", "held", "-o", "raw"],
                       input=b"held\n", env=client_env(root), check=True,
                       stdout=subprocess.DEVNULL)


def stop(root):
    if not os.path.exists(os.path.join(root, "pids")):
        return
    for pid in read_pids(root):
        if pid is not None:
            end_process(pid)
    os.remove(os.path.join(root, "pids"))


def main(argv):
    if len(argv) in (5, 7) and argv[1] == "start" and argv[3] == "--pictures-with":
        if len(argv) == 7 and (argv[5] != "--paper" or argv[6] not in ("58", "80")):
            sys.stderr.write("cupsenv.py: --paper takes 58 or 80\n")
            return 2
        start(argv[2], argv[4], argv[6] if len(argv) == 7 else "80")
    elif len(argv) >= 3 and argv[1] == "start":
        start(argv[2])
    elif len(argv) >= 3 and argv[1] == "stop":
        stop(os.path.abspath(argv[2]))
    elif len(argv) == 3 and argv[1] == "pause":
        pause(os.path.abspath(argv[2]))
    elif len(argv) == 3 and argv[1] == "resume":
        resume(os.path.abspath(argv[2]))
    elif len(argv) == 5 and argv[1] == "hold":
        hold(os.path.abspath(argv[2]), argv[3], int(argv[4]))
    elif len(argv) in (3, 5) and argv[1] == "_listeners":
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
        listeners_main(argv[2], (argv[3], argv[4]) if len(argv) == 5 else None)
    else:
        sys.stderr.write("usage: cupsenv.py start DIR [--pictures-with KORVALIS_SUPPORT "
                         "[--paper 58|80]] | "
                         "stop|pause|resume DIR | hold DIR QUEUE N\n")
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
