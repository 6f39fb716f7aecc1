#!/usr/bin/env python3
"""Checks the Debian package on this machine, as root: lintian finds no error and nothing
unhardened, hardening-check passes on both programs, the package holds what a user expects
and depends on what its binaries need, apt installs it, /usr/bin/korvalis-support lists the
printers of a private cupsd, and apt removes it without leaving anything of ours behind.

Usage: check_package.py [DEB] [--work DIR]
DEB defaults to the release build's build/release/korvalis_<version>_amd64.deb.

Prints one line per check and ends with "N passed, N failed"; exits non-zero on a failure.
A package left installed by an earlier, interrupted run is removed first.
"""

import argparse
import json
import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts" / "testenv"))

import cupsenv  # noqa: E402
from checks import Results  # noqa: E402

PACKAGE = "korvalis"
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=600"]


def run(args, **kwargs):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive", LC_ALL="C.UTF-8")
    env.update(kwargs.pop("env", {}))
    return subprocess.run(args, env=env, capture_output=True, text=True, **kwargs)


def installed_version():
    out = run(["dpkg-query", "-W", "-f=${Status}|${Version}", PACKAGE])
    status, _, version = out.stdout.partition("|")
    return version if out.returncode == 0 and status == "install ok installed" else None


def app_version():
    with open(ROOT / "desktop" / "app" / "app.json", encoding="utf-8") as f:
        return json.load(f)["identity"]["version"]


def check_hardening(c, deb, work):
    """hardening-check on both programs as the package holds them: PIE, stack protector,
    fortified functions, read-only relocations, immediate binding. Control-flow protection is
    not required: Debian 12's C start files (Scrt1.o, crti.o) carry no CET marker, so the
    linker can mark no binary of this release, the distribution's own included, although our
    code is compiled for it (-fcf-protection)."""
    unpacked = work / "unpacked"
    run(["rm", "-rf", str(unpacked)])
    unpacked.mkdir(parents=True)
    extracted = run(["dpkg-deb", "-x", str(deb), str(unpacked)])
    if not c.check("package unpacked for hardening-check", extracted.returncode == 0,
                   extracted.stderr.strip()):
        return
    for program in ("korvalis", "korvalis-support"):
        binary = unpacked / "usr" / "bin" / program
        out = run(["hardening-check", "--nocfprotection", str(binary)])
        print("     " + out.stdout.strip().replace("\n", "\n     "))
        wanted = ["Position Independent Executable: yes", "Stack protected: yes",
                  "Fortify Source functions: yes", "Read-only relocations: yes",
                  "Immediate binding: yes"]
        missing = [w for w in wanted if w not in out.stdout]
        c.check("hardening-check %s" % program, out.returncode == 0 and not missing,
                "exit %d, missing %s %s" % (out.returncode, missing, out.stderr.strip()))


def main():
    parser = argparse.ArgumentParser()
    version = app_version()
    parser.add_argument("deb", type=Path, nargs="?",
                        default=ROOT / "build" / "release" / ("%s_%s_amd64.deb" % (PACKAGE, version)))
    parser.add_argument("--work", type=Path, default=ROOT / "build" / "package-check")
    args = parser.parse_args()
    deb = args.deb.resolve()
    work = args.work.resolve()
    c = Results()

    if not c.check("package file", deb.name == "%s_%s_amd64.deb" % (PACKAGE, version)
                   and deb.is_file(), str(deb)):
        return c

    # lintian: errors fail; warnings and notes are shown, they are advice, except that no
    # note of any level may say a binary lacks the distribution's hardening.
    lint = run(["lintian", "--display-info", "--fail-on", "error", str(deb)])
    for line in lint.stdout.splitlines():
        print("     " + line)
    errors = [line for line in lint.stdout.splitlines() if line.startswith("E:")]
    c.check("lintian reports no error", lint.returncode == 0 and not errors,
            "exit %d, %d errors %s" % (lint.returncode, len(errors), lint.stderr.strip()))
    unhardened = [line for line in lint.stdout.splitlines() if " hardening-" in line]
    c.check("lintian, info level included, finds nothing unhardened", not unhardened,
            "; ".join(unhardened))
    check_hardening(c, deb, work)

    listing = run(["dpkg-deb", "--contents", str(deb)]).stdout.splitlines()
    # "mode owner size date time ./path[ -> target]"
    paths = [line.split(None, 5)[5].split(" -> ")[0].lstrip(".").rstrip("/") for line in listing]
    owners = {line.split()[1] for line in listing}
    wanted = ["/usr/bin/korvalis", "/usr/bin/korvalis-support",
              "/usr/share/applications/korvalis.desktop",
              "/usr/share/icons/hicolor/32x32/apps/korvalis.png",
              "/usr/share/icons/hicolor/128x128/apps/korvalis.png",
              "/usr/share/icons/hicolor/256x256/apps/korvalis.png",
              "/usr/share/man/man1/korvalis.1.gz", "/usr/share/man/man1/korvalis-support.1.gz",
              "/usr/share/doc/korvalis/copyright", "/usr/share/doc/korvalis/changelog.gz"]
    missing = [p for p in wanted if p not in paths]
    c.check("contents", not missing and owners == {"root/root"},
            "missing %s, owners %s" % (missing, sorted(owners)))

    fields = {}
    for name in ("Package", "Version", "Architecture", "Depends", "Recommends"):
        fields[name] = run(["dpkg-deb", "--field", str(deb), name]).stdout.strip()
    depends = [d.strip().split()[0] for d in fields["Depends"].split(",") if d.strip()]
    c.check("control fields", fields["Package"] == PACKAGE and fields["Version"] == version
            and fields["Architecture"] == "amd64" and fields["Recommends"] == "cups", str(fields))
    # Computed from the binaries: the web view and the print system's client library.
    c.check("dependencies from the binaries",
            {"libcups2", "libwebkitgtk-6.0-4", "libc6"} <= set(depends), fields["Depends"])

    if installed_version() is not None:
        print("     removing %s %s left by an earlier run" % (PACKAGE, installed_version()))
        run(APT + ["remove", PACKAGE])
    existed_before = {p for p in paths if p and os.path.lexists(p)}

    install = run(APT + ["install", "--no-install-recommends", str(deb)])
    if not c.check("apt-get install", install.returncode == 0 and installed_version() == version,
                   install.stdout[-2000:] + install.stderr[-2000:]):
        return c

    try:
        cupsenv.start(str(work / "cups"))
        env = cupsenv.client_env(str(work / "cups"))
        env["LC_ALL"] = "C.UTF-8"
        listed = run(["/usr/bin/korvalis-support", "list"], env=env, timeout=60)
        try:
            printers = json.loads(listed.stdout)
            names = [p["name"] for p in printers]
        except (ValueError, KeyError, TypeError):
            printers, names = [], []
        expected = [cupsenv.DEFAULT_QUEUE] + sorted(
            q[0] for q in cupsenv.QUEUES if q[0] != cupsenv.DEFAULT_QUEUE)
        c.check("korvalis-support list from /usr/bin",
                listed.returncode == 0 and sorted(names) == sorted(expected)
                and names[0] == cupsenv.DEFAULT_QUEUE and printers[0]["isDefault"] is True,
                "exit %d, stdout %r, stderr %r" % (listed.returncode, listed.stdout,
                                                   listed.stderr))
    finally:
        cupsenv.stop(str(work / "cups"))

    # What dpkg says it installed, less what was there before (shared folders such as
    # /usr/bin), must all be gone.
    ours = [p for p in run(["dpkg", "-L", PACKAGE]).stdout.splitlines()
            if p and p != "/." and p not in existed_before]
    remove = run(APT + ["remove", PACKAGE])
    left = [p for p in ours if os.path.lexists(p)]
    c.check("apt-get remove leaves nothing of ours",
            remove.returncode == 0 and installed_version() is None and len(ours) > 0
            and not left, "exit %d, left %s %s" % (remove.returncode, left, remove.stderr[-500:]))
    return c


if __name__ == "__main__":
    if os.geteuid() != 0:
        sys.exit("check_package.py installs a package: run it as root")
    results = main()
    print(results.summary())
    sys.exit(1 if results.failed else 0)
