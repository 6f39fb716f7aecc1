#!/usr/bin/env python3
"""Builds the Windows Installer package from the .wxs that CMake wrote (korvalis.wxs.in):

    build_msi.py --wxs <korvalis.wxs> --version 1.1.0 --identifier <identity.identifier>
                 --program <korvalis.exe> --support <korvalis-support.exe> --icon <.ico>
                 --out <Korvalis_1.1.0_x64.msi>

The codes are derived, never drawn at random, so that each build of a version names the same
product: the UpgradeCode from the identifier alone (the same for every version: that is what
makes a newer package replace an older one), the ProductCode from the identifier and the
version. wixl (Debian's msitools) builds the package; msibuild then adds what wixl cannot
express: the condition of the start-at-sign-in component, and AUTOSTART among the properties
a per-machine install takes from the command line. The package is written to a temporary name
and renamed when whole.
"""

import argparse
import os
import shutil
import subprocess
import sys
import uuid
from pathlib import Path

AUTOSTART_COMPONENT = "Autostart"
# Installed with AUTOSTART=1; and always in the product's removal (msiexec /x, or the removal
# of an older version by a newer one, both with REMOVE=ALL), so that the value goes with it:
# a component whose condition is false then would be left in place.
AUTOSTART_CONDITION = 'AUTOSTART="1" OR REMOVE~="ALL"'
SECURE_PROPERTIES = ("AUTOSTART",)


def codes(identifier, version):
    """(UpgradeCode, ProductCode) as the package writes them."""
    base = uuid.uuid5(uuid.NAMESPACE_DNS, identifier)
    upgrade = uuid.uuid5(base, "msi-upgrade-code")
    product = uuid.uuid5(base, f"msi-product-code {version}")
    return (f"{{{str(upgrade).upper()}}}", f"{{{str(product).upper()}}}")


def tool(name):
    path = shutil.which(name)
    if not path:
        sys.exit(f"build_msi.py: {name} not found (scripts/install-deps installs wixl and msitools)")
    return path


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"build_msi.py: {Path(command[0]).name} failed ({result.returncode}):\n"
                 f"{result.stdout}{result.stderr}")
    return result.stdout


def sql_text(value):
    return "'" + value.replace("'", "''") + "'"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for name in ("wxs", "version", "identifier", "program", "support", "icon", "out"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()

    upgrade_code, product_code = codes(args.identifier, args.version)
    out = Path(args.out)
    partial = out.with_name(out.name + ".partial")
    partial.unlink(missing_ok=True)
    # wixl finds sources relative to the .wxs only: an absolute path is not found.
    def source(path):
        return os.path.relpath(Path(path).resolve(), Path(args.wxs).resolve().parent)

    defines = {
        "Version": args.version,
        "ProductCode": product_code,
        "UpgradeCode": upgrade_code,
        "ProgramExe": source(args.program),
        "SupportExe": source(args.support),
        "IconFile": source(args.icon),
    }
    command = [tool("wixl"), "-a", "x64", "-o", str(partial)]
    for name, value in defines.items():
        command += ["-D", f"{name}={value}"]
    run(command + [args.wxs])

    msibuild = tool("msibuild")
    run([msibuild, str(partial), "-q",
         f"UPDATE Component SET Condition={sql_text(AUTOSTART_CONDITION)} "
         f"WHERE Component={sql_text(AUTOSTART_COMPONENT)}"])
    # wixl lists its own upgrade properties in SecureCustomProperties; ours join them.
    exported = run([tool("msiinfo"), "export", str(partial), "Property"])
    secure = []
    for line in exported.splitlines()[3:]:
        name, _, value = line.partition("\t")
        if name == "SecureCustomProperties":
            secure = [p for p in value.split(";") if p]
    secure = sorted(set(secure) | set(SECURE_PROPERTIES))
    run([msibuild, str(partial), "-q",
         "DELETE FROM Property WHERE Property='SecureCustomProperties'",
         "-q", f"INSERT INTO Property (Property, Value) "
               f"VALUES ('SecureCustomProperties', {sql_text(';'.join(secure))})"])
    os.replace(partial, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
