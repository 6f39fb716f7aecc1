#!/usr/bin/env python3
"""The Windows Installer package: its tables read back with msiinfo, then msiexec under Wine,
in a scratch prefix of its own, scenario after scenario:
  - the tables: the files packed (the build's, by size), 64-bit components, the Run value and
    its AUTOSTART condition, the Start-menu shortcut, the major upgrade, the properties of the
    Add/Remove entry, the launch conditions and where the runtime is looked for;
  - no web-view runtime (absent, then "0.0.0.0"): refused (exit code 1603), nothing installed,
    nothing downloaded; the French sentence read from the message box msiexec shows with its
    basic interface (Wine's msi writes a launch condition's message in no log: it only shows
    it, and not at all with /qn);
  - runtime registered machine-wide: /i /qn installs exactly the built files (byte for byte)
    into Program Files, the Start-menu shortcut and the Add/Remove entry, no Run value;
  - a package of a higher version, with AUTOSTART=1 (runtime registered per user only): it
    replaces the installed one in place, one entry left, the Run value under HKLM;
  - a package of a lower version: refused with its sentence (read from the box), the installed
    one untouched;
  - /x /qn: nothing left that the install made.
The other versions' packages are built here by the build's own script from the build's .wxs,
so that they differ from the shipped one by their version (and the ProductCode it gives) only.
"""

import argparse
import json
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[3]
sys.path.insert(0, str(ROOT / "scripts" / "testenv"))
sys.path.insert(0, str(HERE))
from checks import Results  # noqa: E402
from check_installer import (RUNTIME_KEY, UNINSTALL_KEY, Proxy, Wine, file_tree,  # noqa: E402
                             start_xvfb)

RUN_KEY = r"Software\Microsoft\Windows\CurrentVersion\Run"
MSI_OK = 0
MSI_FAILED = 1603  # ERROR_INSTALL_FAILURE: what msiexec returns for a refused launch condition
# Wine hands a Windows exit code to Linux as a process status, which keeps its low byte only.
STATUS_FAILED = MSI_FAILED & 0xFF
COMPONENT_64BIT = 256  # msidbComponentAttributes64bit
LOCATOR_64BIT = 16  # msidbLocatorType64bit
HKLM, HKCU = 2, 1  # Root in the Registry and RegLocator tables


def msiinfo(*args):
    result = subprocess.run(["msiinfo", *map(str, args)], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"msiinfo {args}: {result.stderr}")
    return result.stdout


def table(msi, name):
    """The rows of one table as dicts; msiinfo export writes names, types, key, then rows."""
    lines = msiinfo("export", msi, name).splitlines()
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:]]


def properties(msi):
    return {row["Property"]: row["Value"] for row in table(msi, "Property")}


class Package:
    """One package: its file and the codes its Property table holds."""

    def __init__(self, path, version):
        self.path = Path(path)
        self.version = version
        props = properties(self.path)
        self.product_code = props.get("ProductCode")
        self.upgrade_code = props.get("UpgradeCode")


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
        self.built = {"korvalis.exe": Path(args.program), "korvalis-support.exe": Path(args.support)}
        self.folder = wine.prefix / "drive_c" / "Program Files" / self.product
        # Windows gives ProgramMenuFolder the all-users menu when ALLUSERS=1; Wine's msi gives
        # it the installing user's. Where it went is read from msiexec's log.
        self.menus = [wine.prefix / "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs",
                      wine.user_folder() / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs"]
        self.log_properties = {}
        self.windows_folder = f"C:\\Program Files\\{self.product}"
        self.logs = wine.scratch / "logs"
        self.logs.mkdir(exist_ok=True)
        self.timings = {}
        self.shipped = Package(args.msi, self.version)
        major, minor, patch = map(int, self.version.split("."))
        self.newer = self.build_package(f"{major}.{minor}.{patch + 1}")
        self.older = self.build_package(f"{major}.{minor - 1}.9" if minor else f"{major - 1}.9.9")

    def build_package(self, version):
        out = self.wine.scratch / "packages" / f"{self.product}_{version}_x64.msi"
        out.parent.mkdir(exist_ok=True)
        subprocess.run([sys.executable, self.args.build_script, "--wxs", self.args.wxs,
                        "--version", version, "--identifier", self.identifier,
                        "--program", self.args.program, "--support", self.args.support,
                        "--icon", self.args.icon, "--out", out], check=True)
        return Package(out, version)

    def msiexec(self, label, *args, ui="/qn"):
        """msiexec with a verbose log; (exit status, the log's text, the message box's title
        and text or None). With ui="/qb" a message box is awaited, read and closed."""
        log = self.logs / f"{re.sub(r'[^a-z0-9.]+', '-', label.lower())}.log"
        start = time.monotonic()
        command = ["msiexec", *args, ui, "/l*v", self.wine.windows_path(log)]
        box = None
        if ui == "/qn":
            status = self.wine.run(*command, timeout=300).returncode
        else:
            process = self.wine.popen(*command, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                probe = self.wine.run(self.args.message_probe, timeout=180)
                lines = probe.stdout.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
                box = (lines[0], lines[1]) if probe.returncode == 0 and len(lines) > 1 else None
                status = process.wait(timeout=120)
            finally:
                if process.poll() is None:
                    process.kill()
        self.wine.wait_idle()
        self.timings[label] = time.monotonic() - start
        raw = log.read_bytes() if log.exists() else b""
        # Wine's msi writes its log in the ANSI code page (1252 in this French prefix).
        text = raw.decode("utf-16") if raw[:2] == b"\xff\xfe" else raw.decode("cp1252", "replace")
        self.log_properties = dict(re.findall(r"^Property\(S\): (\w+) = (.*)$", text, re.M))
        return status, text, box

    def install(self, label, package, *properties, ui="/qn"):
        return self.msiexec(label, "/i", self.wine.windows_path(package.path), *properties, ui=ui)

    def entries(self, root="HKLM"):
        keys = self.wine.reg_export(f"{root}\\{UNINSTALL_KEY}")
        return {k: v for k, v in keys.items() if v.get("DisplayName") == self.product}

    def run_values(self, root):
        keys = self.wine.reg_export(f"{root}\\{RUN_KEY}")
        return {name: value for values in keys.values() for name, value in values.items()
                if name == self.product}

    def check_nothing_installed(self, label):
        r = self.report
        r.check(f"{label}: no install folder", not self.folder.exists(), file_tree(self.folder))
        r.check(f"{label}: no Add/Remove entry", not self.entries() and not self.entries("HKCU"),
                list(self.entries()))
        r.check(f"{label}: no Start-menu shortcut",
                not any((menu / f"{self.product}.lnk").exists() for menu in self.menus))
        r.check(f"{label}: no Run value", not self.run_values("HKLM") and
                not self.run_values("HKCU"))

    def check_installed(self, label, package, autostart):
        r = self.report
        r.check(f"{label}: the install folder holds the packed files only",
                file_tree(self.folder) == sorted(self.built), file_tree(self.folder))
        for name, built in self.built.items():
            r.check(f"{label}: {name} is the build's, byte for byte",
                    (self.folder / name).exists() and
                    (self.folder / name).read_bytes() == built.read_bytes())
        entries = self.entries()
        r.check(f"{label}: one Add/Remove entry, under HKLM", len(entries) == 1 and
                not self.entries("HKCU"), list(entries))
        if entries:
            key, values = next(iter(entries.items()))
            r.check(f"{label}: the entry is the package's ProductCode",
                    key.upper().endswith("\\" + package.product_code), key)
            expected = {"DisplayVersion": package.version, "Publisher": self.publisher,
                        "Comments": self.description, "NoModify": 1, "NoRepair": 1}
            wrong = {k: values.get(k) for k, v in expected.items() if values.get(k) != v}
            r.check(f"{label}: the entry's version, publisher, comments, no modify, no repair",
                    not wrong, wrong)
            command = values.get("UninstallString", "")
            r.check(f"{label}: the entry removes through msiexec /X and the ProductCode",
                    command.lower().startswith("msiexec") and
                    f"/X{package.product_code}" in command.upper(), command)
        # The entry's icon (ARPPRODUCTICON): Windows Installer keeps it in its own folder
        # for the product, where Add/Remove Programs takes it (Wine writes no DisplayIcon).
        icon = self.wine.prefix / "drive_c/windows/Installer" / package.product_code / "korvalis.ico"
        r.check(f"{label}: the entry's icon is the product's .ico",
                icon.exists() and icon.read_bytes() == Path(self.args.icon).read_bytes(),
                file_tree(icon.parent))
        folder = self.log_properties.get("ProgramMenuFolder", "")
        menu = self.wine.unix_path(folder) / f"{self.product}.lnk" if folder[1:3] == ":\\" else None
        link = menu.read_bytes() if menu and menu.exists() else b""
        target = f"{self.windows_folder}\\korvalis.exe"
        r.check(f"{label}: the shortcut in ProgramMenuFolder (the log's) starts korvalis.exe",
                target.encode("utf-16-le") in link or target.encode("cp1252") in link,
                (folder, menu))
        expected_run = {self.product: f'"{self.windows_folder}\\korvalis.exe"'} if autostart else {}
        r.check(f"{label}: Run value under HKLM {'written' if autostart else 'absent'}",
                self.run_values("HKLM") == expected_run, self.run_values("HKLM"))
        r.check(f"{label}: no Run value under HKCU", not self.run_values("HKCU"))

    # The scenarios, in the order they run.

    def tables(self):
        r = self.report
        msi = self.shipped.path
        files = {row["FileName"]: row for row in table(msi, "File")}
        r.check("tables: File holds korvalis.exe and korvalis-support.exe only",
                sorted(files) == sorted(self.built), sorted(files))
        r.check("tables: each file's size is the built file's",
                all(int(files[name]["FileSize"]) == path.stat().st_size
                    for name, path in self.built.items() if name in files))
        components = {row["Component"]: row for row in table(msi, "Component")}
        r.check("tables: every component is 64-bit, in INSTALLDIR",
                components and all(int(c["Attributes"]) & COMPONENT_64BIT and
                                   c["Directory_"] == "INSTALLDIR" for c in components.values()),
                components)
        registry = table(msi, "Registry")
        r.check("tables: one Registry row, the HKLM Run value of korvalis.exe",
                [(int(row["Root"]), row["Key"], row["Name"], row["Value"]) for row in registry] ==
                [(HKLM, RUN_KEY, self.product, '"[INSTALLDIR]korvalis.exe"')], registry)
        owner = components.get(registry[0]["Component_"], {}) if registry else {}
        r.check("tables: the Run value's component: with AUTOSTART=1, and at the removal",
                owner.get("Condition") == 'AUTOSTART="1" OR REMOVE~="ALL"' and
                owner.get("KeyPath") == registry[0]["Registry"], owner)
        shortcuts = table(msi, "Shortcut")
        r.check("tables: one Start-menu shortcut to korvalis.exe, not advertised",
                [(s["Directory_"], s["Name"], s["Target"], s["Description"]) for s in shortcuts] ==
                [("ProgramMenuFolder", f"{self.product}.lnk", "[#korvalis.exe]", self.description)],
                shortcuts)
        props = properties(msi)
        expected = {"ALLUSERS": "1", "ProductName": self.product, "ProductVersion": self.version,
                    "Manufacturer": self.publisher, "ARPNOMODIFY": "1", "ARPNOREPAIR": "1",
                    "ARPCOMMENTS": self.description, "ProductLanguage": "1036"}
        wrong = {k: props.get(k) for k, v in expected.items() if props.get(k) != v}
        r.check("tables: Property — per machine, name, version, publisher, no modify", not wrong,
                wrong)
        r.check("tables: AUTOSTART is off unless given, and taken from the command line",
                "AUTOSTART" not in props and
                "AUTOSTART" in props.get("SecureCustomProperties", "").split(";"), props)
        icons = [row["Name"] for row in table(msi, "Icon")]
        r.check("tables: the entry's icon is the packed .ico", props.get("ARPPRODUCTICON") in icons,
                (props.get("ARPPRODUCTICON"), icons))
        upgrade = table(msi, "Upgrade")
        r.check("tables: Upgrade — older versions removed, newer ones detected (refused)",
                sorted((u["UpgradeCode"], u["VersionMin"], u["VersionMax"], u["Attributes"],
                        u["ActionProperty"]) for u in upgrade) ==
                sorted([(self.shipped.upgrade_code, "", self.version, "1", "WIX_UPGRADE_DETECTED"),
                        (self.shipped.upgrade_code, self.version, "", "2",
                         "WIX_DOWNGRADE_DETECTED")]), upgrade)
        r.check("tables: one UpgradeCode for every version, one ProductCode per version",
                self.shipped.upgrade_code == self.newer.upgrade_code == self.older.upgrade_code
                and len({self.shipped.product_code, self.newer.product_code,
                         self.older.product_code}) == 3,
                [(p.version, p.product_code, p.upgrade_code)
                 for p in (self.shipped, self.newer, self.older)])
        conditions = {row["Condition"]: row["Description"] for row in table(msi, "LaunchCondition")}
        runtime = [(c, d) for c, d in conditions.items() if "RUNTIME_MACHINE_VERSION" in c]
        r.check("tables: a launch condition on the runtime, its sentence in French",
                len(runtime) == 1 and runtime[0][0].startswith("Installed OR") and
                '"0.0.0.0"' in runtime[0][0] and "RUNTIME_USER_VERSION" in runtime[0][0] and
                "Microsoft Edge WebView2" in runtime[0][1] and "n'a pas été installé" in
                runtime[0][1], conditions)
        r.check("tables: a launch condition refusing an older version",
                "NOT WIX_DOWNGRADE_DETECTED" in conditions, conditions)
        self.runtime_sentence = runtime[0][1] if runtime else None
        self.downgrade_sentence = conditions.get("NOT WIX_DOWNGRADE_DETECTED")
        search = {row["Property"]: row["Signature_"] for row in table(msi, "AppSearch")}
        locators = {row["Signature_"]: row for row in table(msi, "RegLocator")}
        where = sorted((int(locators[s]["Root"]), locators[s]["Key"], locators[s]["Name"],
                        int(locators[s]["Type"]) & LOCATOR_64BIT)
                       for s in search.values() if s in locators)
        r.check("tables: the runtime's pv looked for in HKLM's 32-bit view and in HKCU",
                where == [(HKCU, RUNTIME_KEY, "pv", 0), (HKLM, RUNTIME_KEY, "pv", 0)], where)
        summary = msiinfo("suminfo", msi)
        r.check("tables: a 64-bit package", "Template: x64;" in summary, summary)

    def no_runtime(self):
        r = self.report
        for label, pv, ui in (("runtime absent", None, "/qn"), ('runtime "0.0.0.0"', "0.0.0.0", "/qb")):
            if pv:
                self.wine.reg_add("HKLM\\" + RUNTIME_KEY, "pv", "REG_SZ", pv, 32)
            self.proxy.take()
            code, log, box = self.install(f"refused, {label}", self.shipped, ui=ui)
            r.check(f"{label}, {ui}: refused, exit code {MSI_FAILED}", code == STATUS_FAILED, code)
            r.check(f"{label}: msiexec's log ends the install at the launch conditions",
                    re.search(r"LaunchConditions\.[^\n]*\n[^\n]*INSTALL\.", log) is not None and
                    "InstallFiles" not in log, log[-800:])
            if ui == "/qb":
                r.check(f"{label}: the box says the French sentence",
                        box is not None and box[1] == self.runtime_sentence, box)
            r.check(f"{label}: nothing downloaded", not self.proxy.take())
            self.check_nothing_installed(label)

    def install_shipped(self):
        self.wine.reg_add("HKLM\\" + RUNTIME_KEY, "pv", "REG_SZ", "130.0.2849.80", 32)
        code, log, _ = self.install("install", self.shipped)
        self.report.check("install /qn: exit code 0", code == MSI_OK, (code, log[-1500:]))
        self.check_installed("install", self.shipped, autostart=False)

    def upgrade(self):
        r = self.report
        # The runtime registered per user only, as the runtime's per-user install leaves it.
        self.wine.reg_delete("HKLM\\" + RUNTIME_KEY, "pv", 32)
        self.wine.reg_add("HKCU\\" + RUNTIME_KEY, "pv", "REG_SZ", "130.0.2849.80", 64)
        code, log, _ = self.install("upgrade", self.newer, "AUTOSTART=1")
        r.check(f"upgrade to {self.newer.version} with AUTOSTART=1: exit code 0", code == MSI_OK,
                (code, log[-1500:]))
        self.check_installed("upgrade", self.newer, autostart=True)

    def downgrade(self):
        r = self.report
        code, log, box = self.install("downgrade", self.older, ui="/qb")
        r.check(f"older {self.older.version}: refused, exit code {MSI_FAILED}",
                code == STATUS_FAILED, code)
        r.check(f"older {self.older.version}: the box says its sentence",
                box is not None and box[1] == self.downgrade_sentence, box)
        self.check_installed("after the refused older version", self.newer, autostart=True)

    def uninstall(self):
        r = self.report
        code, log, _ = self.msiexec("uninstall", "/x", self.newer.product_code)
        r.check("uninstall /x /qn: exit code 0", code == MSI_OK, (code, log[-1500:]))
        self.check_nothing_installed("uninstall")
        installer_cache = self.wine.prefix / "drive_c/windows/Installer" / self.newer.product_code
        r.check("uninstall: the entry's icon removed with the product", not installer_cache.exists(),
                file_tree(installer_cache))
        after = drive_tree(self.wine)
        # Windows Installer's own folder (present on every Windows; Wine makes it at the first
        # install) may stay, empty: what it held for the product must be gone.
        left = sorted(set(after) - set(self.before) - {"windows/Installer"})
        r.check("uninstall: no file or folder left that was not there before", not left, left)


def drive_tree(wine):
    """Every file and folder of the prefix's drive C but the temporary and log folders."""
    drive = wine.prefix / "drive_c"
    skipped = ("windows/temp", "windows/logs", "users/")
    return [p for p in file_tree(drive)
            if not p.startswith(skipped) and not p.endswith(".log") and "/Temp" not in p]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--msi", required=True, help="the package the build made")
    parser.add_argument("--wxs", required=True, help="the .wxs the build wrote")
    parser.add_argument("--build-script", required=True, help="the build's msi/build_msi.py")
    parser.add_argument("--program", required=True)
    parser.add_argument("--support", required=True)
    parser.add_argument("--icon", required=True)
    parser.add_argument("--message-probe", required=True,
                        help="the program that reads a message box and presses OK")
    parser.add_argument("--app-json", required=True)
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()

    scratch = Path(args.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    report = Results()
    proxy = Proxy()
    xvfb, display = start_xvfb()
    wine = Wine(scratch, display, proxy.port)
    started = time.monotonic()
    try:
        wine.create()
        created = time.monotonic() - started
        wine.send_internet_through_proxy()
        wine.wait_idle()
        scenarios = Scenarios(args, wine, proxy, report)
        scenarios.before = drive_tree(wine)
        for scenario in (scenarios.tables, scenarios.no_runtime, scenarios.install_shipped,
                         scenarios.upgrade, scenarios.downgrade, scenarios.uninstall):
            scenario()
        print(f"prefix created in {created:.1f} s; whole run {time.monotonic() - started:.1f} s")
        for name, seconds in scenarios.timings.items():
            print(f"  msiexec, {name}: {seconds:.1f} s")
    finally:
        wine.kill()
        xvfb.terminate()
        xvfb.wait()
        proxy.close()
    if report.failed == 0:
        shutil.rmtree(scratch, ignore_errors=True)  # the prefix; kept when something failed
    print(report.summary())
    return 0 if report.failed == 0 and report.passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
