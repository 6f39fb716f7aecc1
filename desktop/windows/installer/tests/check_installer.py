#!/usr/bin/env python3
"""The Windows installer under Wine, in a scratch prefix of its own, scenario after scenario.

Each scenario leaves the prefix as clean as it found it (which is itself checked), so one
prefix serves the whole run:
  - no web-view runtime (absent, then "0.0.0.0"), no network: the clear failure, exit 2,
    nothing installed, and the attempt went to Microsoft's bootstrapper link;
  - the same through the pages, the proxy answering nothing, then an error page: the box says
    the download failed (the file received is checked before it is run);
  - runtime registered machine-wide (32-bit view): silent per-user install, files,
    shortcuts, the Add/Remove entry, nothing downloaded;
  - the installed program started against the web-view runtime stand-in and closed with 0
    (when this build has the program), the upgrade refused while it runs;
  - upgrade over the installed version: refused while an installed executable runs, then
    the files replaced in place and one Add/Remove entry;
  - start at sign-in: none by default; /AUTOSTART on the upgrade writes the HKCU Run value,
    on the all-users install the HKLM one; each uninstall removes it;
  - silent uninstall: nothing left but the web view's data folder;
  - an install through the pages, as a person makes it: the welcome and the finish page
    show the picture drawn from our logo; then its uninstall;
  - runtime registered per user: silent all-users install (Program Files, HKLM), then its
    uninstall.
"No network" is a proxy on loopback that records each request and answers 502.
"""

import argparse
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[4]
sys.path.insert(0, str(ROOT / "scripts" / "testenv"))
from checks import Results  # noqa: E402

RUNTIME_KEY = r"SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
RUN_KEY = r"Software\Microsoft\Windows\CurrentVersion\Run"
AUTOSTART_BOX = "Démarrer {product} à l'ouverture de session"  # the finish page's tick box
AUTOSTART_BOX_PART = "l'ouverture de session"
# What a proxy or a captive portal answers in place of the file.
ERROR_PAGE = (b"<!DOCTYPE html><html><head><title>Acc\xe8s \xe0 Internet</title></head><body>"
              b"<p>Connectez-vous au portail pour acc\xe9der \xe0 Internet.</p></body></html>\n" * 20)
BOOTSTRAPPER_HOST = "go.microsoft.com:443"
EXIT_STOPPED = 2


class Proxy:
    """An HTTP proxy on loopback that forwards nothing: it records each request line."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.port = self.server.getsockname()[1]
        self.requests = []
        self.body = b""  # what the 502 answer carries: nothing, or a proxy's error page
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            with connection:
                connection.settimeout(5)
                data = b""
                try:
                    while b"\r\n" not in data:
                        chunk = connection.recv(4096)
                        if not chunk:
                            break
                        data += chunk
                    self.requests.append(data.split(b"\r\n", 1)[0].decode("latin-1"))
                    connection.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html\r\n"
                                       b"Content-Length: %d\r\n\r\n" % len(self.body) + self.body)
                except OSError:
                    pass

    def take(self):
        taken, self.requests = self.requests, []
        return taken

    def close(self):
        self.server.close()


def parse_reg_export(text):
    """{key path: {value name: value}} from a .reg file (strings, expandable strings and
    dwords)."""
    keys = {}
    current = None
    # A long hex value goes on over lines that end with a backslash.
    text = re.sub(r"\\\r?\n\s*", "", text)
    for line in text.splitlines():
        if line.startswith("[") and line.endswith("]"):
            current = keys.setdefault(line[1:-1], {})
            continue
        match = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
        if current is None or not match:
            continue
        name, raw = match.group(1).replace('\\"', '"').replace("\\\\", "\\"), match.group(2)
        if raw.startswith('"'):
            current[name] = raw[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        elif raw.startswith("dword:"):
            current[name] = int(raw[6:], 16)
        elif raw.startswith("hex(2):"):  # REG_EXPAND_SZ, UTF-16 with its terminating zero
            data = bytes(int(b, 16) for b in raw[7:].split(",") if b)
            current[name] = data.decode("utf-16-le").rstrip("\0")
        else:
            current[name] = raw
    return keys


class Wine:
    def __init__(self, scratch, display, proxy_port):
        self.scratch = scratch
        self.prefix = scratch / "prefix"
        self.proxy_port = proxy_port
        (scratch / "home").mkdir(parents=True, exist_ok=True)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("WINE")}
        self.env.update(
            WINEPREFIX=str(self.prefix),
            WINEARCH="win64",
            WINEDEBUG="-all",
            WINEDLLOVERRIDES="winemenubuilder.exe=d",
            HOME=str(scratch / "home"),
            DISPLAY=display,
            http_proxy=f"http://127.0.0.1:{proxy_port}",
            https_proxy=f"http://127.0.0.1:{proxy_port}",
            LC_ALL="fr_FR.UTF-8",
        )

    def run(self, *args, timeout=120, check=False):
        # Output into files, not pipes: a prefix service that a call happens to start
        # inherits them and would hold a pipe open long after the call.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            result = subprocess.run(["wine", *map(str, args)], env=self.env, timeout=timeout,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            out.seek(0)
            err.seek(0)
            result.stdout, result.stderr = out.read(), err.read()
        if check and result.returncode != 0:
            raise RuntimeError(f"wine {args}: {result.returncode} {result.stderr[-500:]!r}")
        return result

    def popen(self, *args, **kwargs):
        return subprocess.Popen(["wine", *map(str, args)], env=self.env, **kwargs)

    def create(self):
        subprocess.run(["wineboot", "-i"], env=self.env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def send_internet_through_proxy(self):
        """Internet access from the prefix's programs through the recording proxy only."""
        settings = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
        self.reg_add(settings, "ProxyEnable", "REG_DWORD", "1", 64)
        self.reg_add(settings, "ProxyServer", "REG_SZ", f"127.0.0.1:{self.proxy_port}", 64)

    def wait_idle(self):
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120)

    def kill(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def reg_add(self, key, name, kind, data, view):
        self.run("reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f", f"/reg:{view}",
                 check=True)

    def reg_delete(self, key, name, view):
        self.run("reg", "delete", key, "/v", name, "/f", f"/reg:{view}")

    def reg_export(self, key, view=64):
        """The key and its subkeys, or {} when it does not exist."""
        out = self.scratch / "export.reg"
        out.unlink(missing_ok=True)
        result = self.run("reg", "export", key, self.windows_path(out), "/y", f"/reg:{view}")
        if result.returncode != 0 or not out.exists():
            return {}
        raw = out.read_bytes()
        text = raw.decode("utf-16") if raw[:2] == b"\xff\xfe" else raw.decode("utf-8", "replace")
        return parse_reg_export(text)

    def windows_path(self, path):
        return "Z:" + str(Path(path).resolve()).replace("/", "\\")

    def unix_path(self, path):
        """C:\\... inside the prefix."""
        assert path[1:3] == ":\\", path
        return self.prefix / "drive_c" / path[3:].replace("\\", "/")

    def user_folder(self):
        users = [p for p in (self.prefix / "drive_c" / "users").iterdir() if p.name != "Public"]
        return users[0]


def file_tree(root):
    return sorted(str(p.relative_to(root)) for p in root.rglob("*")) if root.exists() else []


class Scenarios:
    def __init__(self, args, wine, proxy, report):
        self.args = args
        self.wine = wine
        self.proxy = proxy
        self.report = report
        app = json.loads(Path(args.app_json).read_text(encoding="utf-8"))
        self.product = app["identity"]["product_name"]
        self.version = app["identity"]["version"]
        self.identifier = app["identity"]["identifier"]
        self.publisher = app["package"]["author"]
        self.description = app["package"]["description"]
        self.has_program = args.has_program
        user = wine.user_folder()
        self.local = user / "AppData" / "Local"
        self.per_user = {
            "folder": self.local / "Programs" / self.product,
            "root": "HKCU",
            "menu": user / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs",
            "desktop": user / "Desktop",
        }
        self.all_users = {
            "folder": wine.prefix / "drive_c" / "Program Files" / self.product,
            "root": "HKLM",
            "menu": wine.prefix / "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs",
            "desktop": wine.prefix / "drive_c/users/Public/Desktop",
        }
        self.data_folder = self.local / self.identifier
        self.installer = Path(args.installer)
        self.timings = {}

    def install(self, *switches):
        start = time.monotonic()
        result = self.wine.run(self.wine.windows_path(self.installer), "/S", *switches)
        return result.returncode, time.monotonic() - start

    def entries(self, root):
        """The Add/Remove entries that name the product under root."""
        keys = self.wine.reg_export(f"{root}\\{UNINSTALL_KEY}")
        return {k: v for k, v in keys.items() if v.get("DisplayName") == self.product}

    def run_values(self, root):
        """The product's values among the programs started at sign-in under root."""
        keys = self.wine.reg_export(f"{root}\\{RUN_KEY}")
        return {name: value for values in keys.values() for name, value in values.items()
                if name == self.product}

    def check_autostart(self, label, mode, wanted):
        """The Run value under the mode's root when wanted, and under no root otherwise."""
        r = self.report
        expected = {}
        if wanted:
            folder = "C:\\" + str(mode["folder"].relative_to(self.wine.prefix / "drive_c")).replace(
                "/", "\\")
            expected = {self.product: f'"{folder}\\korvalis.exe"'}
        other = "HKLM" if mode["root"] == "HKCU" else "HKCU"
        r.check(f"{label}: Run value under {mode['root']} {'written' if wanted else 'absent'}",
                self.run_values(mode["root"]) == expected, self.run_values(mode["root"]))
        r.check(f"{label}: no Run value under {other}", not self.run_values(other),
                self.run_values(other))

    def expected_files(self):
        files = ["korvalis-support.exe", "uninstall.exe"]
        return sorted(files + (["korvalis.exe"] if self.has_program else []))

    def check_nothing_installed(self, label, mode):
        r = self.report
        r.check(f"{label}: no install folder", not mode["folder"].exists(),
                file_tree(mode["folder"]))
        r.check(f"{label}: no Add/Remove entry", not self.entries(mode["root"]),
                self.entries(mode["root"]))
        shortcuts = [p for p in (mode["menu"] / f"{self.product}.lnk",
                                 mode["desktop"] / f"{self.product}.lnk") if p.exists()]
        r.check(f"{label}: no shortcut", not shortcuts, shortcuts)

    def check_installed(self, label, mode, desktop_shortcut):
        r = self.report
        folder = mode["folder"]
        r.check(f"{label}: files", file_tree(folder) == self.expected_files(), file_tree(folder))
        # The uninstaller written at install time is the one the build kept after packing
        # it (and signed, when it signs), whose resources the build's tests read.
        for name, built in (("korvalis-support.exe", self.args.support_exe),
                            ("uninstall.exe", self.args.uninstaller)):
            r.check(f"{label}: {name} is the build's",
                    (folder / name).exists() and
                    (folder / name).read_bytes() == Path(built).read_bytes())
        entries = self.entries(mode["root"])
        r.check(f"{label}: one Add/Remove entry under {mode['root']}", len(entries) == 1,
                list(entries))
        if not entries:
            return
        key, values = next(iter(entries.items()))
        windows_folder = "C:\\" + str(folder.relative_to(self.wine.prefix / "drive_c")).replace(
            "/", "\\")
        icon_target = "korvalis.exe" if self.has_program else "uninstall.exe"
        size_kb = sum(p.stat().st_size for p in folder.iterdir()) // 1024
        expected = {
            "DisplayName": self.product,
            "DisplayVersion": self.version,
            "Publisher": self.publisher,
            "Comments": self.description,
            "DisplayIcon": f"{windows_folder}\\{icon_target},0",
            "InstallLocation": windows_folder,
            "UninstallString": f'"{windows_folder}\\uninstall.exe"',
            "QuietUninstallString": f'"{windows_folder}\\uninstall.exe" /S',
            "NoModify": 1,
            "NoRepair": 1,
        }
        r.check(f"{label}: entry key named by the identifier",
                key.endswith("\\" + self.identifier), key)
        for name, value in expected.items():
            r.check(f"{label}: {name}", values.get(name) == value,
                    f"{values.get(name)!r} != {value!r}")
        estimated = values.get("EstimatedSize")
        r.check(f"{label}: EstimatedSize is the folder's size in KiB",
                isinstance(estimated, int) and abs(estimated - size_kb) <= 2,
                f"{estimated} vs {size_kb}")
        menu = mode["menu"] / f"{self.product}.lnk"
        desktop = mode["desktop"] / f"{self.product}.lnk"
        if self.has_program:
            r.check(f"{label}: Start-menu shortcut", menu.exists(), menu)
            r.check(f"{label}: desktop shortcut {'made' if desktop_shortcut else 'not made'}",
                    desktop.exists() == desktop_shortcut, desktop)
            if menu.exists():
                r.check(f"{label}: the shortcut starts korvalis.exe",
                        "korvalis.exe".encode("utf-16-le") in menu.read_bytes() or
                        b"korvalis.exe" in menu.read_bytes())
        else:
            r.check(f"{label}: no shortcut to a program this build lacks",
                    not menu.exists() and not desktop.exists())

    def uninstall(self, mode):
        """Runs the entry's QuietUninstallString, as deployment tools do, and waits for it:
        the uninstaller copies itself to %TEMP% and returns at once, so the folder's removal
        and the wineserver's end are awaited."""
        entries = self.entries(mode["root"])
        command = next(iter(entries.values()), {}).get("QuietUninstallString", "")
        match = re.match(r'^"([^"]+)"\s*(.*)$', command)
        if not self.report.check(f"{mode['root']} entry: a quiet uninstall command", match,
                                 command):
            return None, 0
        start = time.monotonic()
        result = self.wine.run(match.group(1), *match.group(2).split())
        deadline = time.monotonic() + 60
        while mode["folder"].exists() and time.monotonic() < deadline:
            time.sleep(0.2)
        self.wine.wait_idle()
        return result.returncode, time.monotonic() - start

    # The scenarios, in the order they run.

    def no_runtime(self):
        cases = [("runtime absent", None), ('runtime "0.0.0.0"', "0.0.0.0")]
        for label, pv in cases:
            if pv:
                self.wine.reg_add("HKLM\\" + RUNTIME_KEY, "pv", "REG_SZ", pv, 32)
            self.proxy.take()
            code, seconds = self.install()
            self.timings[f"failed install ({label})"] = seconds
            self.report.check(f"{label}, no network: exit code {EXIT_STOPPED}",
                              code == EXIT_STOPPED, code)
            requests = self.proxy.take()
            self.report.check(f"{label}: the bootstrapper was asked of its link",
                              any(BOOTSTRAPPER_HOST in line for line in requests), requests)
            self.check_nothing_installed(label, self.per_user)
            self.report.check(f"{label}: no Programs folder left",
                              not (self.local / "Programs").exists())

    def download_refused(self):
        """Through the pages, no runtime, the proxy answering with nothing and then with an
        error page: the box says that the download failed, never that the bootstrapper
        could not be started, and nothing is installed."""
        r = self.report
        for label, body in (("an empty answer", b""), ("a proxy's error page", ERROR_PAGE)):
            self.proxy.body = body
            self.proxy.take()
            installer = self.wine.popen(self.wine.windows_path(self.installer),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            pages = self.wine.popen(self.args.pages_probe, "--pages-only",
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                box = self.wine.run(self.args.message_probe, timeout=180)
                text = box.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
                code = installer.wait(timeout=60)
                pages.wait(timeout=60)
            finally:
                for process in (installer, pages):
                    if process.poll() is None:
                        process.kill()
            self.wine.wait_idle()
            r.check(f"download refused ({label}): exit code {EXIT_STOPPED}",
                    code == EXIT_STOPPED, code)
            r.check(f"download refused ({label}): the bootstrapper was asked of its link",
                    any(BOOTSTRAPPER_HOST in line for line in self.proxy.take()))
            r.check(f"download refused ({label}): the box says the download failed",
                    "le téléchargement de son programme d'installation a échoué : le fichier reçu"
                    in text and "n'a pas pu être lancé" not in text, text)
            self.check_nothing_installed(f"download refused ({label})", self.per_user)
        self.proxy.body = b""

    def install_per_user(self):
        self.wine.reg_add("HKLM\\" + RUNTIME_KEY, "pv", "REG_SZ", "130.0.2849.80", 32)
        self.proxy.take()
        code, seconds = self.install()
        self.timings["per-user install"] = seconds
        self.report.check("per-user install: exit code 0", code == 0, code)
        self.report.check("per-user install: nothing downloaded", not self.proxy.take())
        self.check_installed("per-user install", self.per_user, desktop_shortcut=False)
        self.check_autostart("per-user install", self.per_user, wanted=False)

    def launch(self):
        """The installed program against the runtime stand-in, closed as a user would."""
        if not self.args.launch_runtime:
            print("skip  launch check: no korvalis.exe to start (this build has none)")
            return
        r = self.report
        env_folder = self.wine.windows_path(Path(self.args.launch_runtime))
        self.wine.env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = env_folder
        program = self.wine.popen(self.wine.windows_path(self.per_user["folder"] / "korvalis.exe"),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 30
            shown = False
            while time.monotonic() < deadline and program.poll() is None and not shown:
                tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.wine.env,
                                      capture_output=True, text=True).stdout
                shown = f'"{self.product}"' in tree
                time.sleep(0.3)
            r.check("the installed korvalis.exe opens its window", shown)
            code, _ = self.install()
            r.check("upgrade refused while korvalis.exe runs", code == EXIT_STOPPED, code)
            self.wine.run("taskkill", "/IM", "korvalis.exe")
            status = program.wait(timeout=30)
            r.check("korvalis.exe closes with status 0", status == 0,
                    program.stderr.read()[-2000:])
        finally:
            if program.poll() is None:
                program.kill()
            del self.wine.env["WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"]

    def upgrade(self):
        r = self.report
        installed = self.per_user["folder"] / "korvalis-support.exe"
        # A running installed executable: the busy program in the support tool's place.
        shutil.copyfile(self.args.busy_program, installed)
        busy = self.wine.popen(self.wine.windows_path(installed), stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            ready = busy.stdout.readline().strip() == b"ready"
            r.check("upgrade: an installed executable is running", ready)
            code, _ = self.install()
            r.check(f"upgrade while it runs: refused with exit code {EXIT_STOPPED}",
                    code == EXIT_STOPPED, code)
            r.check("upgrade while it runs: the running file untouched",
                    installed.read_bytes() == Path(self.args.busy_program).read_bytes())
        finally:
            busy.stdin.close()
            busy.wait(timeout=30)
        upgrade_switches = ("/AUTOSTART",) if self.has_program else ()
        code, seconds = self.install(*upgrade_switches)
        self.timings["upgrade"] = seconds
        r.check(f"upgrade {' '.join(upgrade_switches)}: exit code 0", code == 0, code)
        self.check_installed("upgrade", self.per_user, desktop_shortcut=False)
        self.check_autostart("upgrade /AUTOSTART", self.per_user, wanted=self.has_program)
        r.check("upgrade: no entry under HKLM", not self.entries("HKLM"))

    def uninstall_per_user(self):
        r = self.report
        cookie = self.data_folder / "EBWebView" / "Default" / "Cookies"
        cookie.parent.mkdir(parents=True, exist_ok=True)
        cookie.write_bytes(b"session")
        code, seconds = self.uninstall(self.per_user)
        self.timings["per-user uninstall (with the wait)"] = seconds
        r.check("uninstall: exit code 0", code == 0, code)
        self.check_nothing_installed("uninstall", self.per_user)
        r.check("uninstall: no Programs folder left", not (self.local / "Programs").exists())
        self.check_autostart("uninstall", self.per_user, wanted=False)
        r.check("uninstall: the web view's data folder kept",
                cookie.exists() and cookie.read_bytes() == b"session")

    def wizard_pages(self):
        """An install through the pages, as a person makes it: the welcome and the finish page
        show the picture the build drew from our logo, not NSIS's."""
        r = self.report
        pictures = self.wine.scratch / "pages"
        pictures.mkdir(exist_ok=True)
        shown = {page: pictures / f"{page}.bmp" for page in ("welcome", "finish")}
        installer = self.wine.popen(self.wine.windows_path(self.installer),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The finish page's start-at-sign-in box is ticked, as a person would; found by an
        # ASCII part of its text, which Wine's command line carries unchanged in any locale.
        tick = (AUTOSTART_BOX_PART,) if self.has_program else ()
        try:
            probe = self.wine.run(self.args.pages_probe, *map(self.wine.windows_path,
                                                              shown.values()), *tick, timeout=180)
            steps = probe.stdout.decode(errors="replace").replace("\r\n", "\n")
            print("".join("      " + line + "\n" for line in steps.splitlines()), end="")
            r.check("through the pages: Next, Install, Finish", probe.returncode == 0, steps[-800:])
            if tick:
                box = AUTOSTART_BOX.format(product=self.product)
                r.check("the finish page's start-at-sign-in box is there and ticked",
                        f'box "{box}" ticked' in steps, steps[-800:])
            try:
                code = installer.wait(timeout=60)
            except subprocess.TimeoutExpired:
                code = "still running"
            r.check("through the pages: exit code 0", code == 0, code)
        finally:
            if installer.poll() is None:
                installer.kill()
        self.check_page_texts("the installer's pages", steps)
        welcome = page_texts(steps, 1)
        r.check("the welcome page: not NSIS's text on system files and restarts",
                welcome and not any("fichiers système" in t for t in welcome), welcome)
        r.check("the welcome page says a per-user install needs no administrator",
                any("pour votre compte seulement" in t and "sans droits d'administrateur" in t
                    for t in welcome), welcome)
        directory = [t for page in range(1, 5) for t in page_texts(steps, page)
                     if "Parcourir et choisissez" in t]
        r.check("the directory page: the space needed in French (« 5,5 Mo »)",
                len(directory) == 1 and re.search(r"espace requis : \d+,\d Mo", directory[0]),
                directory)
        for page, path in shown.items():
            distance = picture_distance(path, Path(self.args.wizard_bitmap))
            r.check(f"the {page} page shows our picture", distance is not None and
                    distance < PICTURE_TOLERANCE, distance)
        self.check_installed("through the pages", self.per_user, desktop_shortcut=False)
        self.check_autostart("through the pages, its box ticked", self.per_user,
                             wanted=self.has_program)
        steps = self.uninstall_through_pages()
        self.check_page_texts("the uninstaller's pages", steps)
        r.check("the uninstaller's list of components shows its items whole",
                "list: horizontal scroll bar" not in steps, steps[-1500:])
        r.check("the uninstaller says what removing the data removes",
                "« Supprimer aussi les données » pour effacer aussi" in steps and
                "la session du caissier et les cookies" in steps, steps[-1500:])
        r.check("the uninstaller shows no space needed (« 0.0 Ko »)", "Espace requis" not in steps,
                steps[-1500:])
        self.check_nothing_installed("through the pages, then uninstalled", self.per_user)
        self.check_autostart("through the pages, then uninstalled", self.per_user, wanted=False)

    def check_page_texts(self, label, steps):
        r = self.report
        r.check(f"{label}: texts read", "text: " in steps, steps[-800:])
        dotted = re.findall(r"\d\.\d+ ?[KMG]o\b", steps)
        r.check(f"{label}: no size written with a decimal point", not dotted, dotted)

    def uninstall_through_pages(self):
        """The uninstaller's pages, as a person goes through them, and what they show."""
        r = self.report
        uninstaller = self.per_user["folder"] / "uninstall.exe"
        process = self.wine.popen(self.wine.windows_path(uninstaller),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            probe = self.wine.run(self.args.pages_probe, "--pages-only", timeout=180)
            steps = probe.stdout.decode(errors="replace").replace("\r\n", "\n")
            print("".join("      " + line + "\n" for line in steps.splitlines()), end="")
            r.check("the uninstaller's pages: through to Close", probe.returncode == 0,
                    steps[-800:])
            process.wait(timeout=60)
        finally:
            if process.poll() is None:
                process.kill()
        deadline = time.monotonic() + 60
        while self.per_user["folder"].exists() and time.monotonic() < deadline:
            time.sleep(0.2)
        self.wine.wait_idle()
        self.uninstaller_pages = steps
        return steps

    def install_all_users(self):
        r = self.report
        self.wine.reg_delete("HKLM\\" + RUNTIME_KEY, "pv", 32)
        self.wine.reg_add("HKCU\\" + RUNTIME_KEY, "pv", "REG_SZ", "130.0.2849.80", 64)
        self.proxy.take()
        code, seconds = self.install("/ALLUSERS", "/DESKTOPSHORTCUT",
                                     *(("/AUTOSTART",) if self.has_program else ()))
        self.timings["all-users install"] = seconds
        r.check("all-users install: exit code 0", code == 0, code)
        r.check("all-users install: nothing downloaded", not self.proxy.take())
        self.check_installed("all-users install", self.all_users, desktop_shortcut=True)
        r.check("all-users install: no entry under HKCU", not self.entries("HKCU"))
        r.check("all-users install: nothing in the per-user folder",
                not self.per_user["folder"].exists())
        self.check_autostart("all-users install /AUTOSTART", self.all_users,
                             wanted=self.has_program)
        code, seconds = self.uninstall(self.all_users)
        self.timings["all-users uninstall (with the wait)"] = seconds
        r.check("all-users uninstall: exit code 0", code == 0, code)
        self.check_nothing_installed("all-users uninstall", self.all_users)
        self.check_autostart("all-users uninstall", self.all_users, wanted=False)


# Root-mean-square distance of two pictures, 0 (same) to 1, as ImageMagick normalises it. A
# page shows the picture stretched to its control (191x314 under Wine); NSIS's own picture, so
# shown, is at 0.30 from ours.
PICTURE_TOLERANCE = 0.05


def picture_distance(shown, reference):
    """The distance of the picture a page showed to the reference, at the shown size."""
    if not shown.exists():
        return None
    size = subprocess.run(["convert", str(shown), "-format", "%wx%h", "info:"],
                          capture_output=True, text=True).stdout.strip()
    result = subprocess.run(["convert", str(shown), "(", str(reference), "-resize", size + "!",
                             ")", "-metric", "RMSE", "-compare", "-format", "%[distortion]",
                             "info:"], capture_output=True, text=True)
    try:
        return float(result.stdout.strip())
    except ValueError:
        return None


def page_texts(steps, page):
    """The texts the pages probe printed for one page (a text may span lines)."""
    texts = []
    for line in steps.split("\n"):
        if line.startswith(f"page {page} text: "):
            texts.append(line.split(": ", 1)[1])
        elif texts and not re.match(r"^(page \d|finish page|welcome page|failed)", line):
            texts[-1] += "\n" + line
        elif texts and line.startswith("page ") and not line.startswith(f"page {page} "):
            break
    return texts


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, f":{number}"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--support-exe", required=True)
    parser.add_argument("--uninstaller", required=True,
                        help="the uninstaller the build packed into the installer")
    parser.add_argument("--busy-program", required=True)
    parser.add_argument("--pages-probe", required=True,
                        help="the program that goes through the installer's pages")
    parser.add_argument("--message-probe", required=True,
                        help="the program that reads a message box and presses OK")
    parser.add_argument("--wizard-bitmap", required=True,
                        help="the picture the build drew for the welcome and finish pages")
    parser.add_argument("--app-json", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--has-program", action="store_true",
                        help="the installer packages korvalis.exe")
    parser.add_argument("--launch-runtime",
                        help="start the installed korvalis.exe against the web-view runtime "
                             "stand-in in this folder")
    args = parser.parse_args()

    scratch = Path(args.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    report = Results()
    proxy = Proxy()
    # Wine's windows need a display, and the wineserver must start with it.
    xvfb, display = start_xvfb()
    wine = Wine(scratch, display, proxy.port)
    started = time.monotonic()
    try:
        wine.create()
        created = time.monotonic() - started
        wine.send_internet_through_proxy()
        scenarios = Scenarios(args, wine, proxy, report)
        for scenario in (scenarios.no_runtime, scenarios.download_refused,
                         scenarios.install_per_user, scenarios.launch,
                         scenarios.upgrade, scenarios.uninstall_per_user, scenarios.wizard_pages,
                         scenarios.install_all_users):
            scenario()
        print(f"prefix created in {created:.1f} s; whole run {time.monotonic() - started:.1f} s")
        for name, seconds in scenarios.timings.items():
            print(f"  {name}: {seconds:.1f} s")
    finally:
        wine.kill()
        xvfb.terminate()
        xvfb.wait()
        proxy.close()
    if report.failed == 0:
        shutil.rmtree(scratch, ignore_errors=True)  # 700 MB; kept when something failed
    print(report.summary())
    return 0 if report.failed == 0 and report.passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
