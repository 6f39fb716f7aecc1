#!/usr/bin/env python3
"""Authenticode signing of what the Windows build ships, checked with a certificate of our own.

The test makes a throwaway CA, a code-signing certificate under it (PKCS#12, its password in
a file) and a time-stamping authority served on loopback by `openssl ts`. It configures a
second build tree of the same sources with that certificate, as an owner would, and runs in
it the very commands that tree's build would run to sign: the step after each executable's
link (on this build's executables, put where that tree expects them) and makensis, whose
finalize commands sign the uninstaller and the installer, and the MSI's build, which signs it.
Compiling everything a second time
would only repeat what this build has done. Then:
  - configure: one line says the build signs (and timestamps); refused configurations;
  - every signed file verifies with osslsigncode against the test CA: SHA-256, our signer,
    a timestamp from the test authority; one changed byte fails verification;
  - the password appears in no command the build runs, nothing it prints, no file it writes;
  - a wrong password fails the signing and leaves the file as it was;
  - the signed installer installs under Wine, and the installed executables and uninstaller
    are the signed ones; that uninstaller removes everything;
  - without a certificate: one line says so, no signing step, an unsigned installer.
"""

import argparse
import http.server
import os
import re
import secrets
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[2]
sys.path.insert(0, str(ROOT / "scripts" / "testenv"))
sys.path.insert(0, str(HERE.parent / "installer" / "tests"))
from checks import Results  # noqa: E402
from check_installer import RUNTIME_KEY, Proxy, Wine, file_tree, start_xvfb  # noqa: E402

SIGNER_NAME = "Korvalis Test Signer"


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def openssl(*args, cwd):
    result = run(["openssl", *args], cwd=cwd)
    if result.returncode != 0:
        raise RuntimeError(f"openssl {args[0]}: {result.stderr[-1000:]}")


class Pki:
    """A CA, a code-signing certificate with its key in a PKCS#12 file, and a time-stamping
    authority's certificate, all under the CA."""

    # One section per certificate under the CA, which differ only in what they are for.
    EXTENSIONS = "".join(f"""
[{section}]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = critical,{usage}
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
""" for section, usage in (("codesign", "codeSigning"), ("tsa", "timeStamping")))

    def __init__(self, folder):
        self.folder = folder
        folder.mkdir(parents=True)
        (folder / "extensions.cnf").write_text(self.EXTENSIONS)
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
                "-out", "ca.pem", "-days", "2", "-subj", "/CN=Korvalis Test CA",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
        self.ca = folder / "ca.pem"
        for name, subject, section in (("signer", f"/CN={SIGNER_NAME}/O=LumiVarden", "codesign"),
                                       ("tsa", "/CN=Korvalis Test TSA", "tsa")):
            openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key",
                    "-out", f"{name}.csr", "-subj", subject, cwd=folder)
            openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-set_serial", str(secrets.randbits(62)), "-out", f"{name}.pem",
                    "-days", "2", "-extfile", "extensions.cnf", "-extensions", section,
                    cwd=folder)
        # The password as an owner would keep it: one line, ended by a newline.
        self.password = "pw-" + secrets.token_hex(12)
        self.password_file = folder / "password.txt"
        self.password_file.write_text(self.password + "\n")
        self.wrong_password_file = folder / "wrong-password.txt"
        self.wrong_password_file.write_text("pw-" + secrets.token_hex(12) + "\n")
        openssl("pkcs12", "-export", "-in", "signer.pem", "-inkey", "signer.key",
                "-certfile", "ca.pem", "-out", "signer.p12",
                "-passout", f"file:{self.password_file}", cwd=folder)
        self.pkcs12 = folder / "signer.p12"
        (folder / "tsa-serial").write_text("01\n")
        (folder / "tsa.cnf").write_text(f"""
[tsa]
default_tsa = korvalis_test_tsa
[korvalis_test_tsa]
serial = {folder}/tsa-serial
signer_cert = {folder}/tsa.pem
signer_key = {folder}/tsa.key
certs = {folder}/ca.pem
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512, sha1
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
""")


class TimestampAuthority:
    """An RFC 3161 authority over HTTP on loopback: `openssl ts -reply` answers each query."""

    def __init__(self, pki):
        self.requests = 0
        authority = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with tempfile.NamedTemporaryFile(dir=pki.folder, suffix=".tsq") as file:
                    file.write(query)
                    file.flush()
                    reply = subprocess.run(
                        ["openssl", "ts", "-reply", "-config", str(pki.folder / "tsa.cnf"),
                         "-queryfile", file.name], capture_output=True)
                authority.requests += 1
                ok = reply.returncode == 0 and reply.stdout
                self.send_response(200 if ok else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply.stdout)))
                self.end_headers()
                self.wfile.write(reply.stdout)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/tsa"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class SubBuild:
    """A second build tree of the same sources, configured by the test."""

    def __init__(self, args, folder, env):
        self.args = args
        self.folder = folder
        self.env = env
        self.outputs = []  # everything the configuration and the commands printed

    def configure(self, **cache):
        options = [f"-D{name}={value}" for name, value in cache.items()]
        result = run(["cmake", "-S", str(ROOT), "-B", str(self.folder), "-G", "Ninja",
                      f"-DCMAKE_TOOLCHAIN_FILE={self.args.toolchain}",
                      "-DCMAKE_BUILD_TYPE=Release", f"-DKORVALIS_GUI={self.args.gui}",
                      "-DKORVALIS_TESTS=OFF", *options], env=self.env)
        self.outputs.append(result.stdout + result.stderr)
        return result

    def command(self, output):
        """The command this tree's build runs to make one output (as `ninja -v` shows it)."""
        result = run(["ninja", "-C", str(self.folder), "-t", "commands", "-s", output],
                     env=self.env)
        if result.returncode != 0:
            raise RuntimeError(f"ninja -t commands {output}: {result.stderr}")
        return result.stdout.strip().splitlines()[-1]

    def all_commands(self, target):
        return run(["ninja", "-C", str(self.folder), "-t", "commands", target],
                   env=self.env).stdout

    def shell(self, command):
        result = run(["sh", "-c", command], env=self.env)
        self.outputs.append(result.stdout + result.stderr)
        return result


# The step that CMake appends to an executable's link: cmake/Signing.cmake's command.
SIGN_STEP = re.compile(r"&& (cd \S+ && \S+ -DSETTINGS=(\S+) -DFILE=(\S+) -P (\S+))$")


def flip_one_byte(source, target):
    data = bytearray(source.read_bytes())
    data[len(data) // 2] ^= 0x01
    target.write_bytes(bytes(data))


class Checks:
    def __init__(self, args, report, scratch):
        self.args = args
        self.r = report
        self.scratch = scratch
        self.tool = shutil.which("osslsigncode")
        self.timings = {}
        self.env = {k: v for k, v in os.environ.items()
                    if k.lower() not in ("http_proxy", "https_proxy", "all_proxy")}
        # The time-stamping authority is on loopback; no proxy may stand between.
        self.env.update(no_proxy="127.0.0.1,localhost", NO_PROXY="127.0.0.1,localhost")
        self.pki = Pki(scratch / "pki")
        self.tsa = TimestampAuthority(self.pki)
        self.build = SubBuild(args, scratch / "build", self.env)
        self.shipped = [("korvalis-support.exe", "desktop/support/korvalis-support.exe",
                         Path(args.support_exe))]
        if args.program_exe:
            self.shipped.insert(0, ("korvalis.exe", "desktop/korvalis.exe",
                                    Path(args.program_exe)))
        self.installer_name = Path(args.installer).name
        self.msi_name = Path(args.msi).name if args.msi else None
        self.signed = {}  # name: the signed file in the second tree

    def signing_cache(self, password_file=None):
        return dict(KORVALIS_SIGN_PKCS12=self.pki.pkcs12,
                    KORVALIS_SIGN_PASSWORD_FILE=password_file or self.pki.password_file,
                    KORVALIS_SIGN_TIMESTAMP_URL=self.tsa.url)

    def verify(self, path):
        return run([self.tool, "verify", "-CAfile", str(self.pki.ca),
                    "-TSA-CAfile", str(self.pki.ca), "-in", str(path)])

    def configure_signed(self):
        r = self.r
        start = time.monotonic()
        result = self.build.configure(**self.signing_cache())
        self.timings["configure (second tree)"] = time.monotonic() - start
        if not r.check("configured with a certificate", result.returncode == 0,
                       result.stderr[-2000:]):
            return False
        lines = [line for line in result.stdout.splitlines() if "Code signing" in line]
        r.check("configure says once that the build signs",
                len(lines) == 1 and "are signed" in lines[0] and "SHA-256" in lines[0], lines)
        r.check("configure names the time-stamping authority",
                len(lines) == 1 and f"timestamped by {self.tsa.url}" in lines[0], lines)
        return True

    def sign_executables(self):
        r = self.r
        for name, output, built in self.shipped:
            link = self.build.command(output)
            step = SIGN_STEP.search(link)
            if not r.check(f"{name}: signed after each link", step, link[-300:]):
                continue
            target = Path(step.group(3))
            r.check(f"{name}: the step signs the linked file",
                    target == self.build.folder / output, target)
            # This build's executable where the second tree would have linked its own.
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(built, target)
            start = time.monotonic()
            result = self.build.shell(step.group(1))
            self.timings[f"signing {name}"] = time.monotonic() - start
            if r.check(f"{name}: signing step succeeds", result.returncode == 0,
                       (result.stdout + result.stderr)[-2000:]):
                self.signed[name] = target

    def make_installer(self):
        r = self.r
        # Not through ninja: it would first build what the installer target depends on.
        picture = self.build.shell(self.build.command("desktop/windows/installer/wizard.bmp"))
        r.check("the installer's picture is drawn", picture.returncode == 0,
                (picture.stdout + picture.stderr)[-1000:])
        command = self.build.command(self.installer_name)
        start = time.monotonic()
        before = self.tsa.requests
        result = self.build.shell(command)
        self.timings["makensis with signing"] = time.monotonic() - start
        if not r.check("makensis signs the uninstaller and the installer",
                       result.returncode == 0, (result.stdout + result.stderr)[-3000:]):
            return
        r.check("two more timestamps asked (uninstaller, installer)",
                self.tsa.requests - before == 2, self.tsa.requests - before)
        self.signed["uninstall.exe"] = self.build.folder / "desktop/windows/installer/uninstall.exe"
        self.signed[self.installer_name] = self.build.folder / self.installer_name

    def make_msi(self):
        """The Windows Installer package, signed once whole by the same step."""
        if not self.msi_name:
            return
        r = self.r
        before = self.tsa.requests
        result = self.build.shell(self.build.command(self.msi_name))
        if r.check("the MSI is built and signed", result.returncode == 0,
                   (result.stdout + result.stderr)[-3000:]):
            r.check("one more timestamp asked (the MSI)", self.tsa.requests - before == 1,
                    self.tsa.requests - before)
            self.signed[self.msi_name] = self.build.folder / self.msi_name

    def verify_signed(self):
        r = self.r
        expected = [name for name, _, _ in self.shipped] + ["uninstall.exe", self.installer_name]
        if self.msi_name:
            expected.append(self.msi_name)
        r.check("every shipped file was signed", sorted(self.signed) == sorted(expected),
                sorted(self.signed))
        for name, path in self.signed.items():
            result = self.verify(path)
            text = result.stdout + result.stderr
            r.check(f"{name}: verifies against the test CA", result.returncode == 0 and
                    "Signature verification: ok" in text, text[-1500:])
            r.check(f"{name}: SHA-256",
                    re.search(r"Message digest algorithm\s*:\s*SHA256", text), text[-1500:])
            r.check(f"{name}: signed by the test signer", f"/CN={SIGNER_NAME}/" in text)
            r.check(f"{name}: timestamped by the test authority",
                    "Timestamp Server Signature verification: ok" in text, text[-1500:])
        for name, path in self.signed.items():
            tampered = self.scratch / f"tampered-{name}"
            flip_one_byte(path, tampered)
            result = self.verify(tampered)
            r.check(f"{name}: one changed byte fails verification", result.returncode != 0,
                    (result.stdout + result.stderr)[-800:])

    def secrets_kept(self):
        r = self.r
        password = self.pki.password
        commands = self.build.all_commands("installer")
        r.check("the build's commands name the password file, not the password",
                password not in commands and str(self.pki.password_file) in
                (self.build.folder / "signing/settings.cmake").read_text(), commands[-300:])
        r.check("nothing the configuration or the signing printed holds the password",
                not any(password in text for text in self.build.outputs))
        holders = [str(p) for p in self.build.folder.rglob("*")
                   if p.is_file() and password.encode() in p.read_bytes()]
        r.check("no file of the build tree holds the password", not holders, holders)

    def wrong_password(self):
        r = self.r
        result = self.build.configure(**self.signing_cache(self.pki.wrong_password_file))
        r.check("configured with a wrong password file", result.returncode == 0,
                result.stderr[-1000:])
        name, output, built = self.shipped[-1]
        step = SIGN_STEP.search(self.build.command(output))
        target = Path(step.group(3))
        shutil.copyfile(built, target)
        result = self.build.shell(step.group(1))
        text = result.stdout + result.stderr
        r.check("a wrong password fails the signing step", result.returncode != 0, text[-1000:])
        r.check("... with osslsigncode's reason", "signing" in text and "failed" in text,
                text[-1000:])
        r.check("... leaving the file as linked", target.read_bytes() == built.read_bytes())
        r.check("... and no partial signed file", not list(target.parent.glob("*.signed")))
        r.check("... without printing the password",
                self.pki.password not in text and
                self.pki.wrong_password_file.read_text().strip() not in text)
        # Back to the right one for what follows.
        self.build.configure(**self.signing_cache())

    def refused_configurations(self):
        r = self.r
        missing = self.scratch / "no-such.p12"
        cases = [
            ("a certificate without its password file",
             dict(KORVALIS_SIGN_PKCS12=self.pki.pkcs12, KORVALIS_SIGN_PASSWORD_FILE="",
                  KORVALIS_SIGN_TIMESTAMP_URL=""), "KORVALIS_SIGN_PASSWORD_FILE"),
            ("a certificate that does not exist",
             dict(KORVALIS_SIGN_PKCS12=missing,
                  KORVALIS_SIGN_PASSWORD_FILE=self.pki.password_file,
                  KORVALIS_SIGN_TIMESTAMP_URL=""), str(missing)),
            ("a password file without a certificate",
             dict(KORVALIS_SIGN_PKCS12="", KORVALIS_SIGN_PASSWORD_FILE=self.pki.password_file,
                  KORVALIS_SIGN_TIMESTAMP_URL=""), "KORVALIS_SIGN_PKCS12"),
            ("a timestamp address without a certificate",
             dict(KORVALIS_SIGN_PKCS12="", KORVALIS_SIGN_PASSWORD_FILE="",
                  KORVALIS_SIGN_TIMESTAMP_URL=self.tsa.url), "KORVALIS_SIGN_PKCS12"),
            ("a timestamp address that is not http(s)",
             dict(KORVALIS_SIGN_PKCS12=self.pki.pkcs12,
                  KORVALIS_SIGN_PASSWORD_FILE=self.pki.password_file,
                  KORVALIS_SIGN_TIMESTAMP_URL="ftp://127.0.0.1/tsa"), "ftp://127.0.0.1/tsa"),
        ]
        for label, cache, named in cases:
            result = self.build.configure(**cache)
            r.check(f"refused: {label}", result.returncode != 0 and named in result.stderr,
                    (result.stdout + result.stderr)[-800:])

    def unsigned(self):
        r = self.r
        result = self.build.configure(KORVALIS_SIGN_PKCS12="", KORVALIS_SIGN_PASSWORD_FILE="",
                                      KORVALIS_SIGN_TIMESTAMP_URL="")
        lines = [line for line in result.stdout.splitlines() if "Code signing" in line]
        r.check("without a certificate: configure says once that the build is unsigned",
                result.returncode == 0 and len(lines) == 1 and "unsigned" in lines[0], lines)
        for name, output, _ in self.shipped:
            r.check(f"without a certificate: no signing after {name}'s link",
                    not SIGN_STEP.search(self.build.command(output)))
        r.check("without a certificate: no signing settings left",
                not (self.build.folder / "signing/settings.cmake").exists())
        result = self.build.shell(self.build.command(self.installer_name))
        r.check("without a certificate: makensis succeeds", result.returncode == 0,
                (result.stdout + result.stderr)[-2000:])
        result = self.verify(self.build.folder / self.installer_name)
        r.check("without a certificate: the installer carries no signature",
                result.returncode != 0, (result.stdout + result.stderr)[-500:])

    def install(self):
        """The signed installer under Wine: what it installs is what was signed."""
        r = self.r
        installer = self.scratch / self.installer_name
        shutil.copyfile(self.signed[self.installer_name], installer)
        proxy = Proxy()
        xvfb, display = start_xvfb()
        wine = Wine(self.scratch / "wine", display, proxy.port)
        try:
            wine.create()
            wine.reg_add("HKLM\\" + RUNTIME_KEY, "pv", "REG_SZ", "130.0.2849.80", 32)
            result = wine.run(wine.windows_path(installer), "/S")
            r.check("signed installer: silent install, exit code 0", result.returncode == 0,
                    result.returncode)
            user = wine.user_folder()
            folder = user / "AppData/Local/Programs" / self.args.product
            installed = sorted(name for name in self.signed
                               if name not in (self.installer_name, self.msi_name))
            r.check("signed installer: the files installed", file_tree(folder) == installed,
                    file_tree(folder))
            for name in installed:
                path = folder / name
                if not path.exists():
                    continue
                r.check(f"installed {name} is the signed file",
                        path.read_bytes() == self.signed[name].read_bytes())
                result = self.verify(path)
                r.check(f"installed {name} verifies against the test CA",
                        result.returncode == 0, (result.stdout + result.stderr)[-800:])
            uninstaller = folder / "uninstall.exe"
            if uninstaller.exists():
                wine.run(wine.windows_path(uninstaller), "/S")
                deadline = time.monotonic() + 60
                while folder.exists() and time.monotonic() < deadline:
                    time.sleep(0.2)
                wine.wait_idle()
                r.check("the signed uninstaller removes the installed copy", not folder.exists(),
                        file_tree(folder))
        finally:
            wine.kill()
            xvfb.terminate()
            xvfb.wait()
            proxy.close()

    def close(self):
        self.tsa.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--toolchain", required=True, help="this build's CMAKE_TOOLCHAIN_FILE")
    parser.add_argument("--gui", required=True, help="this build's KORVALIS_GUI")
    parser.add_argument("--support-exe", required=True)
    parser.add_argument("--program-exe", help="korvalis.exe, when this build has it")
    parser.add_argument("--installer", required=True, help="this build's installer (its name)")
    parser.add_argument("--msi", help="this build's Windows Installer package (its name), when "
                                      "it has one")
    parser.add_argument("--product", required=True, help="the product name (install folder)")
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()

    scratch = Path(args.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    report = Results()
    if not report.check("osslsigncode is installed", shutil.which("osslsigncode")):
        print(report.summary())
        return 1
    started = time.monotonic()
    checks = Checks(args, report, scratch)
    try:
        if checks.configure_signed():
            checks.sign_executables()
            checks.make_installer()
            checks.make_msi()
            checks.verify_signed()
            checks.secrets_kept()
            if checks.installer_name in checks.signed:
                checks.install()
            checks.wrong_password()
            checks.refused_configurations()
            checks.unsigned()
    finally:
        checks.close()
    print(f"whole run {time.monotonic() - started:.1f} s")
    for name, seconds in checks.timings.items():
        print(f"  {name}: {seconds:.2f} s")
    if report.failed == 0:
        shutil.rmtree(scratch, ignore_errors=True)  # a Wine prefix: kept when something failed
    print(report.summary())
    return 0 if report.failed == 0 and report.passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
