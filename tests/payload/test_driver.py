"""The build driver tools/build_setup_orvane, run on a copy of this repository:
one full cross build, then small changes that each provoke one outcome."""
import glob
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

from payload_fixtures import copy_this_repository, git, make_capstone, make_python_home, producer_env, rcdata, write


def find_python312():
    """A real Python 3.12, as the driver would find one, or None."""
    candidates = [shutil.which("python3.12"), shutil.which("python3")]
    candidates += sorted(glob.glob(os.path.expanduser("~/.pyenv/versions/3.12*/bin/python3.12")), reverse=True)
    candidates += ["/usr/local/bin/python3.12", "/usr/bin/python3.12"]
    for c in filter(None, candidates):
        ok = subprocess.run([c, "-I", "-c", "import sys; sys.exit(sys.version_info[:2] != (3, 12))"],
                            capture_output=True)
        if ok.returncode == 0:
            return c
    return None


def path_without(tmp, hidden):
    """A PATH like ours on which the named programs cannot be found: folders
    that hold one of them are replaced by a folder of links to the rest."""
    entries, seen = [], set()
    for n, folder in enumerate(os.environ["PATH"].split(os.pathsep)):
        real = os.path.realpath(folder)
        if real in seen or not os.path.isdir(real):
            continue
        seen.add(real)
        if not any(os.path.exists(os.path.join(real, h)) for h in hidden):
            entries.append(real)
            continue
        farm = Path(tmp) / ("path-%d" % n)
        farm.mkdir(parents=True)
        for name in os.listdir(real):
            if name not in hidden:
                os.symlink(os.path.join(real, name), farm / name)
        entries.append(str(farm))
    return os.pathsep.join(entries)


class BuildDriver(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp_dir = tempfile.TemporaryDirectory(prefix="orvane-driver-")
        cls.tmp = Path(cls.tmp_dir.name)
        cls.repo = copy_this_repository(cls.tmp / "repo")
        cls.home = make_python_home(cls.tmp / "Python312")
        cls.site = make_capstone(cls.tmp / "site")
        cls.exe = cls.repo / "build" / "setup" / "Instalar-Orvane.exe"
        cls.payload = cls.repo / "build" / "setup" / "payload.zip"
        # The full build that every other case starts from.
        cls.first = cls.drive(cls)
        if cls.first.returncode == 0:
            cls.first_resource = rcdata(cls.exe, 300)
            cls.first_payload = cls.payload.read_bytes()
            cls.first_outputs = sorted(os.listdir(cls.repo / "build" / "setup"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp_dir.cleanup()

    def drive(self, **extra):
        env = producer_env(self.home, self.site, PY312=sys.executable)
        for k, v in extra.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = str(v)
        return subprocess.run(["bash", str(self.repo / "tools" / "build_setup_orvane")], cwd=self.tmp,
                              env=env, capture_output=True, text=True)

    def assert_embedded(self):
        payload = self.payload.read_bytes()
        self.assertEqual(rcdata(self.exe, 300), payload)
        return zipfile.ZipFile(self.payload).namelist()

    def test_good_build_embeds_the_payload(self):
        done = self.first
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("build/setup/payload.zip: ", done.stdout)
        self.assertEqual(self.first_resource, self.first_payload)
        with zipfile.ZipFile(io.BytesIO(self.first_payload)) as z:
            names = z.namelist()
        self.assertIn("tools/build_setup_orvane", names)
        self.assertIn("tools/setup_orvane/payload.cpp", names)
        self.assertIn("python/python.exe", names)
        self.assertIn("python/Lib/site-packages/capstone-5.0.9.dist-info/METADATA", names)
        self.assertEqual(self.first_outputs, ["Instalar-Orvane.exe", "cmake", "cmake.log", "payload.zip"])

    def test_rebuild_embeds_the_new_payload(self):
        write(self.repo / "docs" / "nuevo.txt", "added after the first build")
        git(self.repo, "add", "docs/nuevo.txt")
        self.addCleanup(git, self.repo, "rm", "-q", "-f", "docs/nuevo.txt")
        # Isolated: a module planted through PYTHONPATH is not imported.
        poison = self.tmp / "poison"
        write(poison / "zipfile.py", "raise SystemExit('PYTHONPATH was used')\n")
        done = self.drive(PYTHONPATH=poison)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("docs/nuevo.txt", self.assert_embedded())

    def test_signed_build(self):
        cert, key = self.tmp / "cert.pem", self.tmp / "key.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=Orvane Test Signer", "-keyout", str(key), "-out", str(cert)],
                       check=True, capture_output=True)
        done = self.drive(ORVANE_SIGN_CERT=cert, ORVANE_SIGN_KEY=key)
        self.assertEqual(done.returncode, 0, done.stderr)
        verify = subprocess.run(["osslsigncode", "verify", "-in", str(self.exe), "-CAfile", str(cert)],
                                capture_output=True, text=True)
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)
        self.assertIn("Subject: /CN=Orvane Test Signer", verify.stdout)
        self.assertIn("Signature verification: ok", verify.stdout)
        self.assert_embedded()
        # A key that does not match the certificate: no unsigned program is left.
        other = self.tmp / "other.pem"
        subprocess.run(["openssl", "genrsa", "-out", str(other), "2048"], check=True, capture_output=True)
        done = self.drive(ORVANE_SIGN_CERT=cert, ORVANE_SIGN_KEY=other)
        self.assertEqual(done.returncode, 7, done.stderr)
        self.assertFalse(self.exe.exists())
        self.assertEqual(self.drive().returncode, 0)

    def test_signing_settings_checked_before_building(self):
        cert = self.tmp / "cert-only.pem"
        write(cert, "x")
        before = self.payload.stat().st_mtime_ns
        for extra in (dict(ORVANE_SIGN_CERT=cert), dict(ORVANE_SIGN_KEY=cert),
                      dict(ORVANE_SIGN_CERT=cert, ORVANE_SIGN_KEY=self.tmp / "no-such-key.pem"),
                      dict(ORVANE_SIGN_CERT=cert, ORVANE_SIGN_KEY=cert, PATH=path_without(self.tmp / "no-signer", ["osslsigncode"]))):
            with self.subTest(given=sorted(extra)):
                done = self.drive(**extra)
                self.assertEqual(done.returncode, 7, done.stderr)
                self.assertEqual(self.payload.stat().st_mtime_ns, before)

    def test_no_compiler_environment(self):
        for n, hidden in enumerate(("x86_64-w64-mingw32-g++-posix", "x86_64-w64-mingw32-windres", "cmake")):
            with self.subTest(hidden=hidden):
                done = self.drive(PATH=path_without(self.tmp / ("no-tool-%d" % n), [hidden]))
                self.assertEqual(done.returncode, 3, done.stderr)
                self.assertIn(hidden, done.stderr)
                self.assertNotIn("payload.zip: ", done.stdout)

    def test_producer_failure(self):
        before = self.payload.read_bytes()
        cases = [
            dict(ORVANE_TEST_PYTHON_VERSION=None),            # the test's own Python is not 3.12
            dict(PY312=self.tmp / "no-such-python"),
            dict(ORVANE_CAPSTONE_DIR=self.tmp / "no-capstone"),
        ]
        if sys.version_info[:2] == (3, 12):
            cases.pop(0)
        for extra in cases:
            with self.subTest(given=extra):
                done = self.drive(**extra)
                self.assertEqual(done.returncode, 4, done.stderr)
                self.assertEqual(self.payload.read_bytes(), before)

    def test_guard_refusal_stops_the_build(self):
        write(self.repo / "game.iso", "not ours to ship")
        git(self.repo, "add", "game.iso")
        self.addCleanup(git, self.repo, "rm", "-q", "-f", "game.iso")
        done = self.drive()
        self.assertEqual(done.returncode, 4, done.stderr)
        self.assertIn("prohibited install payload member: game.iso", done.stderr)

    def broken(self, rel, text):
        path = self.repo / rel
        original = path.read_bytes()
        self.addCleanup(path.write_bytes, original)
        path.write_bytes(original + text.encode())

    def test_broken_resource_script(self):
        self.broken("tools/setup_orvane.rc", "\n2 ICON \"no-such-icon.ico\"\n")
        done = self.drive()
        self.assertEqual(done.returncode, 5, done.stdout + done.stderr)
        self.assertIn("the resources failed to compile", done.stderr)

    def test_broken_source(self):
        self.broken("tools/setup_orvane/texts.cpp", "\nint broken = ;\n")
        done = self.drive()
        self.assertEqual(done.returncode, 6, done.stdout + done.stderr)
        self.assertIn("the installer failed to compile or link", done.stderr)

    def test_test_build_leaves_the_release_installer_alone(self):
        # The build of scripts/run-tests (and run-installer, run-benchmarks),
        # configured by the copy's own scripts/lib.sh in the same build/
        # folder; of it only the installer is built, to keep this short.
        if not self.exe.exists():
            self.assertEqual(self.drive().returncode, 0)
        release = self.exe.read_bytes()
        script = ('. scripts/lib.sh && '
                  'cmake() { if [ "$1" = --build ]; then command cmake --build "$2" --target setup_orvane; '
                  'else command cmake "$@"; fi; } && orvane_cmake_build')
        env = dict(os.environ)
        env.pop("ORVANE_BUILD", None)
        done = subprocess.run(["bash", "-c", script], cwd=self.repo, env=env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertTrue(self.exe.read_bytes() == release, "the test build replaced build/setup/Instalar-Orvane.exe")
        self.assertTrue((self.repo / "build" / "cmake" / "setup" / "Instalar-Orvane.exe").is_file())

    @unittest.skipUnless(find_python312(), "no Python 3.12 on this machine")
    def test_finds_python312_itself(self):
        done = self.drive(PY312=None, ORVANE_TEST_PYTHON_VERSION=None)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertRegex(done.stderr, r"packing the payload with /\S*python3(\.12)?\n")
        self.assert_embedded()


if __name__ == "__main__":
    unittest.main()
