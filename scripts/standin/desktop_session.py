"""What it takes to run the desktop program unattended: a display, a session bus, scratch
user folders, the private print server, and a clean close of the window.

Used by the end-to-end tests (desktop/e2e) and by scripts/run's demo. Every process started
here is stopped here, by its own id.
"""

import ctypes
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
CUPSENV = HERE.parent / "testenv" / "cupsenv.py"


class StartError(RuntimeError):
    pass


def _stop(process: subprocess.Popen, grace: float = 5.0) -> None:
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Xvfb:
    """A virtual display on a free number (Xvfb picks it and writes it to a pipe)."""

    def __init__(self, width=1600, height=1000):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0",
             "%dx%dx24" % (width, height), "-nolisten", "tcp"],
            pass_fds=(write,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.monotonic() + 15
        os.set_blocking(read, False)
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.process.poll() is not None:
                os.close(read)
                _stop(self.process)
                raise StartError("Xvfb did not start")
            try:
                chunk = os.read(read, 16)
            except BlockingIOError:
                time.sleep(0.02)
                continue
            if not chunk:
                break
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

    def close(self):
        _stop(self.process)


class SessionBus:
    """A private session bus: the program's toolkit wants one, and dbus-run-session would
    stand between us and the program's own exit status and signals."""

    def __init__(self, folder: Path):
        folder.mkdir(parents=True, exist_ok=True)
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile",
             "--address=unix:path=%s" % (folder / "bus"), "--print-address"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.process.stdout.readline().decode().strip()
        if not line:
            _stop(self.process)
            raise StartError("the session bus did not start")
        self.address = line

    def close(self):
        _stop(self.process)


class PrintServer:
    """The private cupsd of scripts/testenv with its socket-printer listeners."""

    def __init__(self, folder: Path, pictures_with: Path | None = None, paper: str = "80"):
        """pictures_with: korvalis-support, to draw each job the printers receive on paper
        of `paper` mm."""
        self.folder = folder
        extra = ["--pictures-with", str(pictures_with), "--paper", paper] if pictures_with else []
        subprocess.run([sys.executable, str(CUPSENV), "start", str(folder)] + extra, check=True)
        self.socket = folder / "cups.sock"

    def received(self, queue: str) -> list:
        """The complete jobs a queue's printer has received, oldest first."""
        return sorted((self.folder / "received" / queue).glob("*.bin"))

    def close(self):
        subprocess.run([sys.executable, str(CUPSENV), "stop", str(self.folder)], check=False)


def program_environment(scratch: Path, display: str, bus: str, cups_socket: Path) -> dict:
    """A clean environment: user folders in scratch (the engine writes caches and a file per
    launch there), no accessibility bus (it outlives the program), the private cupsd."""
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "LANG": "C.UTF-8",
        "DISPLAY": display,
        "DBUS_SESSION_BUS_ADDRESS": bus,
        "HOME": str(scratch / "home"),
        "XDG_CONFIG_HOME": str(scratch / "config"),
        "XDG_CACHE_HOME": str(scratch / "cache"),
        "XDG_DATA_HOME": str(scratch / "data"),
        "XDG_STATE_HOME": str(scratch / "state"),
        "XDG_RUNTIME_DIR": str(scratch / "runtime"),
        "CUPS_SERVER": str(cups_socket),
        "GTK_A11Y": "none",
        "NO_AT_BRIDGE": "1",
    }
    for key in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"):
        Path(env[key]).mkdir(parents=True, exist_ok=True)
    Path(env["XDG_RUNTIME_DIR"]).mkdir(mode=0o700, parents=True, exist_ok=True)
    return env


# ---------------------------------------------------------------- X11: find and close


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


# A window can be destroyed between listing the root's children and asking one of them for
# a property. Xlib's own handler would end this whole process on that BadWindow, leaving the
# programs it started running; a window manager ignores such errors, and so do we: the call
# then fails and the window counts as none of the process's.
_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_IGNORE_X_ERRORS = _X_ERROR_HANDLER(lambda display, event: 0)


class X11:
    """The few Xlib calls a window manager would make: find a client's top-level window by
    process id, and ask it to close with WM_DELETE_WINDOW (what a title-bar close does)."""

    def __init__(self, display: str):
        self.lib = lib = ctypes.cdll.LoadLibrary("libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 4
        lib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong] + [ctypes.c_void_p] * 5
        lib.XGetWMProtocols.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p,
                                        ctypes.c_void_p]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.c_void_p]
        lib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XSetErrorHandler.argtypes = [_X_ERROR_HANDLER]
        lib.XSetErrorHandler.restype = ctypes.c_void_p
        lib.XSetErrorHandler(_IGNORE_X_ERRORS)
        self.dpy = lib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise StartError("cannot open display " + display)

    def close(self):
        if self.dpy:
            self.lib.XCloseDisplay(self.dpy)
            self.dpy = None

    def atom(self, name: str) -> int:
        return self.lib.XInternAtom(self.dpy, name.encode(), 0)

    def _children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.lib.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            self.lib.XFree(children)
        return found

    def _pid(self, window):
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        items, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ulong)()
        status = self.lib.XGetWindowProperty(
            self.dpy, window, self.atom("_NET_WM_PID"), 0, 1, 0, 6,  # XA_CARDINAL
            ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(items), ctypes.byref(after),
            ctypes.byref(data))
        pid = data[0] if status == 0 and items.value == 1 and data else None
        if data:
            self.lib.XFree(data)
        return pid

    def _accepts_delete(self, window):
        protocols, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_int()
        if not self.lib.XGetWMProtocols(self.dpy, window, ctypes.byref(protocols),
                                        ctypes.byref(count)):
            return False
        wanted = self.atom("WM_DELETE_WINDOW")
        found = any(protocols[i] == wanted for i in range(count.value))
        self.lib.XFree(protocols)
        return found

    def geometry(self, window):
        """(x, y, width, height) relative to the parent, the root for a top-level window."""
        root = ctypes.c_ulong()
        x, y = ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint() for _ in range(4))
        if not self.lib.XGetGeometry(self.dpy, window, ctypes.byref(root), ctypes.byref(x),
                                     ctypes.byref(y), ctypes.byref(width), ctypes.byref(height),
                                     ctypes.byref(border), ctypes.byref(depth)):
            return (0, 0, 0, 0)
        return (x.value, y.value, width.value, height.value)

    def _area(self, window):
        _, _, width, height = self.geometry(window)
        return width * height

    def windows_of(self, pid: int) -> list:
        """The process's real top-level windows: the toolkit also keeps a 1x1 hidden one.
        Under a window manager each sits in a frame of the manager's, a child of the root."""
        root = self.lib.XDefaultRootWindow(self.dpy)
        found = []
        for top in self._children(root):
            for w in [top] + ([] if self._pid(top) == pid else self._children(top)):
                if self._pid(w) == pid and self._accepts_delete(w) and self._area(w) > 1:
                    found.append(w)
        return found

    def request_close(self, window: int) -> None:
        event = _Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = self.atom("WM_DELETE_WINDOW")
        event.xclient.data[1] = 0  # CurrentTime
        self.lib.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(event))
        self.lib.XFlush(self.dpy)


def _xtest(x):
    """The XTest extension, its calls declared, and the key lookups of `x` (an X11) it needs."""
    xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                          ctypes.c_ulong]
    x.lib.XStringToKeysym.restype = ctypes.c_ulong
    x.lib.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.lib.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    return xtst


def _keycodes(x, names):
    """The key codes of X keysym names on `x`'s display; 0 for a name it has no key for."""
    return [x.lib.XKeysymToKeycode(x.dpy, x.lib.XStringToKeysym(name.encode())) for name in names]


def _fake_keys(display: str, strokes, focus=None) -> bool:
    """Sends `strokes` (lists of X keysym names, each pressed together and released in
    reverse) through the XTest extension, as a keyboard would; to `focus` first when given,
    else to whatever has the focus."""
    x = X11(display)
    try:
        xtst = _xtest(x)
        x.lib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.c_ulong]
        chords = [_keycodes(x, keys) for keys in strokes]
        if not all(all(codes) for codes in chords):
            return False
        if focus is not None:
            x.lib.XSetInputFocus(x.dpy, focus, 2, 0)  # RevertToParent, CurrentTime
            x.lib.XSync(x.dpy, 0)
            time.sleep(0.2)
        for codes in chords:
            for code in codes:
                xtst.XTestFakeKeyEvent(x.dpy, code, 1, 0)
            for code in reversed(codes):
                xtst.XTestFakeKeyEvent(x.dpy, code, 0, 0)
            x.lib.XSync(x.dpy, 0)
        return True
    finally:
        x.close()


def click(display: str, x: int, y: int, button: int = 1, hold=()) -> bool:
    """Moves the pointer to (x, y) on the screen and clicks `button` (1 left, 2 middle, 3
    right) through the XTest extension, as a mouse would, with the keys `hold` (X keysym
    names, e.g. ["Shift_L"]) held down meanwhile."""
    x11 = X11(display)
    try:
        xtst = _xtest(x11)
        codes = _keycodes(x11, hold)
        if not all(codes):
            return False
        xtst.XTestFakeMotionEvent(x11.dpy, -1, x, y, 0)
        x11.lib.XSync(x11.dpy, 0)
        time.sleep(0.2)  # the toolkit learns where the pointer is before the press
        for code in codes:
            xtst.XTestFakeKeyEvent(x11.dpy, code, 1, 0)
        xtst.XTestFakeButtonEvent(x11.dpy, button, 1, 0)
        x11.lib.XSync(x11.dpy, 0)
        time.sleep(0.05)
        xtst.XTestFakeButtonEvent(x11.dpy, button, 0, 0)
        for code in reversed(codes):
            xtst.XTestFakeKeyEvent(x11.dpy, code, 0, 0)
        x11.lib.XSync(x11.dpy, 0)
        return True
    finally:
        x11.close()


def shown_windows(display: str) -> list:
    """The windows on screen: the root's children that are mapped and larger than 1x1 (the
    toolkit keeps hidden 1x1 ones), as X's own xwininfo reports them. A menu or a popover is
    one of them too, beside the program's window."""
    children = subprocess.run(["xwininfo", "-display", display, "-root", "-children"],
                              capture_output=True, text=True, timeout=30).stdout
    shown = []
    for line in children.splitlines():
        fields = line.split()
        if not fields or not fields[0].startswith("0x"):
            continue
        size = next((f for f in fields if "x" in f and "+" in f and f[0].isdigit()), "")
        width, _, height = size.partition("+")[0].partition("x")
        if not (width.isdigit() and height.isdigit()) or int(width) <= 1 or int(height) <= 1:
            continue
        info = subprocess.run(["xwininfo", "-display", display, "-id", fields[0]],
                              capture_output=True, text=True, timeout=30).stdout
        if "Map State: IsViewable" in info:
            shown.append(fields[0])
    return shown


def press_keys(display: str, window: int, keys: list) -> bool:
    """Types a chord (X keysym names, e.g. ["Control_L", "r"]) into `window`: the window gets
    the focus first."""
    return _fake_keys(display, [keys], focus=window)


def type_keys(display: str, keys: list) -> bool:
    """Types keys one after the other (X keysym names) into whatever has the focus, as a
    barcode scanner does: nobody clicks anything first."""
    return _fake_keys(display, [[k] for k in keys])


def web_processes(pid: int) -> list:
    """The engine's content processes that the program `pid` started (its descendants: the
    engine's sandbox stands between them)."""
    names, children = {}, {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        names[int(entry.name)] = stat[stat.index("(") + 1:stat.rindex(")")]
        children.setdefault(parent, []).append(int(entry.name))
    found, todo = [], list(children.get(pid, []))
    while todo:
        child = todo.pop()
        if names.get(child, "").startswith("WebKitWebProces"):
            found.append(child)
        todo.extend(children.get(child, []))
    return found


class Standin:
    """The https stand-in of scripts/standin/server.py, run by the caller (inside the
    stand-in's namespace) so that it can be down, up or serving a wrong certificate on
    demand. `enter` starts one first: `stop_entered` ends that one."""

    def __init__(self, state: Path, site: Path, start_file: Path, cert: Path, key: Path):
        self.state = state
        (state / "server.ready").unlink(missing_ok=True)
        self.process = subprocess.Popen(
            [sys.executable, str(HERE / "server.py"), "--host", "127.0.0.1", "--port", "443",
             "--cert", str(cert), "--key", str(key), "--site", str(site), "--state", str(state),
             "--start-file", str(start_file), "--http-port", "80"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(state / "server-again.log", "ab"))
        deadline = time.monotonic() + 10
        while not (state / "server.ready").exists():
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.close()
                raise StartError("the stand-in did not start again")
            time.sleep(0.05)

    @staticmethod
    def stop_entered(state: Path) -> None:
        ready = state / "server.ready"
        try:
            pid = int(ready.read_text())
        except (OSError, ValueError):
            return
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return
            time.sleep(0.05)

    def close(self):
        _stop(self.process)


class Program:
    """One run of the program; it never outlives the object's owner."""

    def __init__(self, binary: Path, env: dict, log: Path, args=()):
        self.log = log
        self.display = env["DISPLAY"]
        self.started = time.monotonic()
        with open(log, "wb") as out:
            self.process = subprocess.Popen([str(binary), *args], env=env,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=out)

    @property
    def pid(self):
        return self.process.pid

    def window(self, timeout=15.0):
        """The program's top-level window id, once mapped."""
        x = X11(self.display)
        try:
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline and self.process.poll() is None:
                found = x.windows_of(self.pid)
                if found:
                    return found[0]
                time.sleep(0.1)
            return None
        finally:
            x.close()

    def close_window(self, timeout=15.0):
        """Asks each of its windows to close, as a window manager's close button does, and
        waits for the exit status; None when the program would not end by itself."""
        x = X11(self.display)
        try:
            for window in x.windows_of(self.pid):
                x.request_close(window)
        finally:
            x.close()
        return self.wait(timeout)

    def terminate(self, timeout=15.0):
        self.process.send_signal(signal.SIGTERM)
        return self.wait(timeout)

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def screenshot(display: str, target: Path, window=None, attempts=20) -> bool:
    """Saves the window (or the whole screen) as PNG with ImageMagick's import.

    The screen is read rather than the window: the toolkit's window has an alpha channel
    that reads back transparent until its first frame is presented. The engine paints some
    time after the page's last change, so captures are repeated until two in a row agree
    and show more than a blank surface."""
    target.parent.mkdir(parents=True, exist_ok=True)
    crop = []
    if window is not None:
        x11 = X11(display)
        try:
            x, y, width, height = x11.geometry(window)
        finally:
            x11.close()
        crop = ["-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage"]
    trial = target.with_name(target.stem + ".trial.png")
    previous = None
    for _ in range(attempts):
        captured = subprocess.run(["import", "-display", display, "-window", "root", *crop,
                                   str(trial)], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=30).returncode == 0
        if captured and trial.exists():
            colours = subprocess.run(["identify", "-format", "%k", str(trial)],
                                     capture_output=True, text=True, timeout=30).stdout.strip()
            data = trial.read_bytes()
            if colours.isdigit() and int(colours) > 16 and data == previous:
                os.replace(trial, target)
                return True
            previous = data
        time.sleep(0.3)
    trial.unlink(missing_ok=True)
    return False
