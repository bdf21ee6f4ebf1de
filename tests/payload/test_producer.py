"""The payload producer tools/hacer_payload_setup.py, run as a program on
throw-away repositories with a fake Windows Python and a fake capstone."""
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib
from pathlib import Path

from payload_fixtures import (BASE_FILES, PYTHON_PART, SOURCE_ROOT, git, make_capstone, make_python_home,
                              make_repo, producer_env, run_producer, write)

REPO_FILES = {
    "README.md": "readme",
    "work/src/recomp/runtime.c": "int x;",
    "work/src/recomp/generator.c": "near the generated code, not in it",
    "docs/léeme.txt": "non-ASCII name",
    "tools/empty.txt": "",
    ".gitignore": "/build/\n",
}
# git lists paths in byte order.
REPO_PART = sorted(list(REPO_FILES) + ["tools/hacer_payload_setup.py"], key=lambda p: p.encode("utf-8"))


class ProducerCase(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="orvane-producer-")
        self.addCleanup(tmp.cleanup)
        self.tmp = Path(tmp.name)
        self.home = make_python_home(self.tmp / "Python312")
        self.site = make_capstone(self.tmp / "site")
        self.out = self.tmp / "out" / "payload.zip"

    def repo(self, files=REPO_FILES):
        return make_repo(self.tmp / "repo", files)

    def env(self, **extra):
        return producer_env(self.home, self.site, **extra)

    def produce(self, repo, env=None, args=None):
        return run_producer(repo, [self.out] if args is None else args, env or self.env())

    def assert_refused(self, done, message):
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr, message + "\n")
        self.assertEqual(done.stdout, "")
        self.assertFalse(self.out.exists())
        self.assertFalse(self.out.with_suffix(".tmp").exists())

    def names(self):
        with zipfile.ZipFile(self.out) as z:
            return z.namelist()


class Members(ProducerCase):
    def test_repository_part_then_python_part_in_order(self):
        repo = self.repo()
        done = self.produce(repo)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.names(), REPO_PART + PYTHON_PART)
        with zipfile.ZipFile(self.out) as z:
            self.assertEqual(z.read("work/src/recomp/runtime.c"), b"int x;")
            self.assertEqual(z.read("python/python312.dll"), b"base file python312.dll")
            self.assertEqual(z.read("python/Lib/site-packages/capstone-5.0.9.dist-info/LICENSE.TXT"),
                             b"capstone licence")

    def test_summary_line(self):
        # Incompressible data, so that the size shows a digit after the point.
        repo = self.repo(dict(REPO_FILES, **{"big.dat": os.urandom(1_560_000)}))
        done = self.produce(repo)
        self.assertEqual(done.returncode, 0, done.stderr)
        size = self.out.stat().st_size
        self.assertEqual(done.stdout, "%s: %d files (%d from git), %.1f MB\n"
                         % (self.out, len(REPO_PART) + 1 + len(PYTHON_PART), len(REPO_PART) + 1, size / 1e6))
        self.assertRegex(done.stdout, r"^\S+: \d+ files \(\d+ from git\), 1\.[56] MB\n$")
        # The only word on stderr says that the payload is fit for tests only.
        self.assertIn("ORVANE_TEST_PYTHON_VERSION", done.stderr)

    def test_default_output_under_the_repository(self):
        repo = self.repo()
        done = self.produce(repo, args=[])
        self.assertEqual(done.returncode, 0, done.stderr)
        out = repo / "build" / "setup" / "payload.zip"
        self.assertTrue(out.is_file())
        self.assertTrue(done.stdout.startswith(str(out) + ": "), done.stdout)

    def test_this_repository_passes_the_guard(self):
        done = run_producer(SOURCE_ROOT, [self.out], self.env())
        self.assertEqual(done.returncode, 0, done.stderr)
        listed = subprocess.run(["git", "-C", str(SOURCE_ROOT), "ls-files"], capture_output=True,
                                text=True, check=True).stdout.split("\n")
        self.assertIn("tools/setup_orvane/payload.cpp", self.names())
        self.assertIn("(%d from git)" % len(list(filter(None, listed))), done.stdout)

    def test_git_failure_stops_it(self):
        repo = self.tmp / "not-a-repo"
        write(repo / "tools" / "hacer_payload_setup.py", (SOURCE_ROOT / "tools" / "hacer_payload_setup.py").read_bytes())
        done = self.produce(repo)
        self.assertEqual(done.returncode, 1)
        self.assertIn("git ls-files failed", done.stderr)
        self.assertFalse(self.out.exists())


class Guard(ProducerCase):
    PROHIBITED = ["disc.ISO", "game/default.Xbe", "saves/slot1.sav", "art/Title.BMP", "x.pgd", "y.PgC",
                  "Build/out.txt", "a/BUILD/b/c.txt", "private/keys.txt", "docs/Private/x", "upstream/readme",
                  "work/Disasm-Vennik-Baseline/f.s", "work/src/recomp/gen/f.c", "SRC/Recomp/GEN/sub/f.h"]
    ALLOWED = ["work/src/recomp/generator.c", "src/gen/recomp/f.c", "work/src/recomp.gen/f.c", "builds/x",
               "notes.iso.txt", "privately.txt", "isos/readme"]

    def test_each_prohibited_path_is_refused(self):
        for path in self.PROHIBITED:
            with self.subTest(path=path):
                repo = make_repo(self.tmp / ("repo-%d" % self.PROHIBITED.index(path)),
                                 {"README.md": "x", path: "data"})
                self.assert_refused(self.produce(repo), "prohibited install payload member: " + path)

    def test_similar_names_pass(self):
        repo = self.repo({p: "x" for p in self.ALLOWED})
        done = self.produce(repo)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(set(self.ALLOWED) <= set(self.names()))

    def test_guard_off_packs_them(self):
        repo = self.repo({p: "x" for p in self.PROHIBITED})
        done = self.produce(repo, self.env(RECOMP_FIX_SETUP_PAYLOAD_GUARD="0"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(set(self.PROHIBITED) <= set(self.names()))
        # Only exactly "0" turns it off.
        for value in ("", "no", "false", "00", " 0"):
            with self.subTest(value=value):
                self.out.unlink(missing_ok=True)
                done = self.produce(repo, self.env(RECOMP_FIX_SETUP_PAYLOAD_GUARD=value))
                self.assertEqual(done.returncode, 1)
                self.assertIn("prohibited install payload member: ", done.stderr)

    def test_deleted_but_tracked_file(self):
        repo = self.repo(dict(REPO_FILES, **{"gone.txt": "x"}))
        (repo / "gone.txt").unlink()
        self.assert_refused(self.produce(repo), "missing or external install payload member: gone.txt")
        done = self.produce(repo, self.env(RECOMP_FIX_SETUP_PAYLOAD_GUARD="0"))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("gone.txt", self.names())
        self.assertEqual(done.stderr.count("\n"), 1)  # the test-only warning, nothing about gone.txt
        self.assertIn("(%d from git)" % (len(REPO_PART) + 1), done.stdout)

    def test_tracked_symlinks(self):
        outside = self.tmp / "outside.txt"
        outside.write_text("not ours")
        repo = self.repo(dict(REPO_FILES, **{"folder/inner.txt": "inner"}))
        os.symlink("folder/inner.txt", repo / "inside-link")
        git(repo, "add", "inside-link")
        git(repo, "commit", "-q", "-m", "inside")
        done = self.produce(repo)
        self.assertEqual(done.returncode, 0, done.stderr)
        with zipfile.ZipFile(self.out) as z:
            self.assertEqual(z.read("inside-link"), b"inner")
        self.out.unlink()

        for name, target in (("outside-link", str(outside)), ("up-link", "../outside.txt"), ("dir-link", "folder")):
            with self.subTest(link=name):
                os.symlink(target, repo / name)
                git(repo, "add", name)
                self.assert_refused(self.produce(repo), "missing or external install payload member: " + name)
                git(repo, "rm", "-q", "--cached", name)
                os.unlink(repo / name)

        os.symlink(str(outside), repo / "outside-link")
        os.symlink("folder", repo / "dir-link")
        git(repo, "add", "outside-link", "dir-link")
        done = self.produce(repo, self.env(RECOMP_FIX_SETUP_PAYLOAD_GUARD="0"))
        self.assertEqual(done.returncode, 0, done.stderr)
        with zipfile.ZipFile(self.out) as z:
            self.assertEqual(z.read("outside-link"), b"not ours")
            self.assertNotIn("dir-link", z.namelist())

    # (tracked link, its target, untracked files and links of the working tree,
    # what the target resolves to)
    LINKS_TO_PROHIBITED = [
        ("docs-link.txt", "private/default.xbe", {}, "private/default.xbe"),
        ("docs/notes.txt", "../Build/report.txt", {}, "Build/report.txt"),
        ("code.c", "work/src/recomp/gen/f.c", {}, "work/src/recomp/gen/f.c"),
        ("disc.txt", "game/DISC.iso", {}, "game/DISC.iso"),
        # Through a linked folder, and through a second link; git tracks neither.
        ("via-folder.txt", "stuff/default.xbe", {"stuff": "private"}, "private/default.xbe"),
        ("chain.txt", "hop", {"hop": "private/default.xbe"}, "private/default.xbe"),
    ]

    def test_link_to_a_prohibited_file(self):
        for i, (link, target, untracked_links, resolved) in enumerate(self.LINKS_TO_PROHIBITED):
            with self.subTest(link=link):
                self.out.unlink(missing_ok=True)
                repo = make_repo(self.tmp / ("repo-%d" % i), {
                    "README.md": "x", ".gitignore": "/private/\n/stuff\n/hop\n",
                    "private/default.xbe": "game data", "Build/report.txt": "x", "game/DISC.iso": "x",
                    "work/src/recomp/gen/f.c": "generated"}, track=False)
                for name, points_to in dict(untracked_links, **{link: target}).items():
                    (repo / name).parent.mkdir(exist_ok=True)
                    os.symlink(points_to, repo / name)
                git(repo, "add", ".gitignore", "README.md", "tools", link)
                git(repo, "commit", "-q", "-m", "link")
                self.assert_refused(self.produce(repo), "prohibited install payload member: %s (a link to %s)"
                                    % (link, resolved))
                # The guard off packs the target's bytes, as any tracked file.
                done = self.produce(repo, self.env(RECOMP_FIX_SETUP_PAYLOAD_GUARD="0"))
                self.assertEqual(done.returncode, 0, done.stderr)
                with zipfile.ZipFile(self.out) as z:
                    self.assertEqual(z.read(link), (repo / resolved).read_bytes())


class MemberNames(ProducerCase):
    """Names that the unpacker on Windows cannot create are refused, with the
    guard on or off."""
    # (tracked path, reason in the message)
    CANNOT_HOLD = [
        ("nul", '"nul" is a reserved device name'),
        ("docs/CON", '"CON" is a reserved device name'),
        ("Aux/readme.md", '"Aux" is a reserved device name'),
        ("nul.txt", '"nul.txt" is a reserved device name'),
        ("tools/com1.tar.gz", '"com1.tar.gz" is a reserved device name'),
        ("prn .txt", '"prn .txt" is a reserved device name'),
        ("a/Com9/b", '"Com9" is a reserved device name'),
        ("LPT1.log", '"LPT1.log" is a reserved device name'),
        ("lpt9", '"lpt9" is a reserved device name'),
        ("lpt\u00b2.txt", '"lpt\u00b2.txt" is a reserved device name'),
        ("docs/notes.", '"notes." ends with a dot or blank'),
        ("docs/notes ", '"notes " ends with a dot or blank'),
        ("dir./a.txt", '"dir." ends with a dot or blank'),
        ("dir /a.txt", '"dir " ends with a dot or blank'),
        ("a<b.txt", 'the character "<"'),
        ("a>b.txt", 'the character ">"'),
        ("a:b.txt", 'the character ":"'),
        ('a"b.txt', 'the character """'),
        ("a|b.txt", 'the character "|"'),
        ("a?b.txt", 'the character "?"'),
        ("a*b.txt", 'the character "*"'),
        ("a\\b.txt", 'the character "\\"'),
        ("q?/x.txt", 'the character "?"'),
        ("tab\there.txt", "the control character U+0009"),
        ("line\nbreak.txt", "the control character U+000A"),
        ("unit\x1fsep.txt", "the control character U+001F"),
        ("\x01", "the control character U+0001"),
    ]
    # (tracked paths, the message's two names and reason)
    CLASHES = [
        (["README.md", "readme.md"], "README.md and readme.md (equal apart from letter case)"),
        (["DOCS/guide.TXT", "docs/Guide.txt"], "DOCS/guide.TXT and docs/Guide.txt (equal apart from letter case)"),
        (["docs/\u00c9mile.txt", "docs/\u00e9mile.txt"],
         "docs/\u00c9mile.txt and docs/\u00e9mile.txt (equal apart from letter case)"),
        (["Docs", "docs/x.txt"], "Docs and docs/x.txt (a file and a folder equal apart from letter case)"),
        (["Notes/a.txt", "notes"], "Notes/a.txt and notes (a folder and a file equal apart from letter case)"),
        # A tracked file where the Python part puts its own.
        (["python/python.exe"], "python/python.exe and python/python.exe (the same name twice)"),
        (["Python/LICENSE.txt"], "Python/LICENSE.txt and python/LICENSE.txt (equal apart from letter case)"),
    ]
    # Near misses that Windows holds.
    ALLOWED = ["console.txt", "nul_device.txt", "com10.txt", "lpt.txt", "a.nul", "aux-data/icon.c",
               "x.con", ".hidden", "a.b.c", "na\u00efve.txt", "Stra\u00dfe.txt", "STRASSE.txt", "a b/c d.txt",
               "e\u0301.txt", "\u00e9.txt", "python/extra.txt"]

    def track(self, repo, paths):
        for path in paths:
            write(repo / path, "x")
        git(repo, "--literal-pathspecs", "add", "--", *paths)

    def untrack(self, repo, paths):
        """Undoes track, and drops an archive that a failing case wrote."""
        git(repo, "--literal-pathspecs", "rm", "-q", "--cached", "--", *paths)
        for path in paths:
            os.remove(repo / path)
        self.out.unlink(missing_ok=True)

    def assert_refused_either_way(self, repo, message):
        self.assert_refused(self.produce(repo), message)
        self.assert_refused(self.produce(repo, self.env(RECOMP_FIX_SETUP_PAYLOAD_GUARD="0")), message)

    def test_names_windows_cannot_hold(self):
        repo = self.repo({"README.md": "x"})
        for path, why in self.CANNOT_HOLD:
            with self.subTest(path=path):
                self.track(repo, [path])
                shown = "".join("\\x%02x" % ord(c) if ord(c) < 32 else c for c in path)
                try:
                    self.assert_refused_either_way(repo, "prohibited install payload member name: %s (%s)"
                                                   % (shown, why))
                finally:
                    self.untrack(repo, [path])

    def test_names_equal_apart_from_letter_case(self):
        repo = self.repo({"README.md": "x"})
        for paths, names in self.CLASHES:
            with self.subTest(paths=paths):
                added = [p for p in paths if p != "README.md"]
                self.track(repo, added)
                try:
                    self.assert_refused_either_way(repo, "prohibited install payload member names: " + names)
                finally:
                    self.untrack(repo, added)

    def test_similar_names_pass(self):
        repo = self.repo({p: "x" for p in self.ALLOWED})
        done = self.produce(repo)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(set(self.ALLOWED) <= set(self.names()))


class PythonChecks(ProducerCase):
    def test_version_refusals(self):
        repo = self.repo()
        cases = [
            (dict(version="3.11.7"), "needs Python 3.12, this is 3.11.7"),
            (dict(version="3.13.0"), "needs Python 3.12, this is 3.13.0"),
            (dict(version="2.12.0"), "needs Python 3.12, this is 2.12.0"),
            (dict(capstone=make_capstone(self.tmp / "old", "5.0.7")), "needs capstone 5.0.9, found 5.0.7"),
            (dict(capstone=make_capstone(self.tmp / "new", "5.0.10")), "needs capstone 5.0.9, found 5.0.10"),
            (dict(capstone=self.tmp / "nothing-here"), "needs capstone 5.0.9, found none"),
        ]
        for given, message in cases:
            with self.subTest(message=message):
                args = dict(home=self.home, capstone=self.site, version="3.12.1")
                args.update(given)
                self.assert_refused(self.produce(repo, producer_env(**args)), message)

    @unittest.skipIf(sys.version_info[:2] == (3, 12), "needs an interpreter other than 3.12")
    def test_running_interpreter_is_checked(self):
        import platform
        done = self.produce(self.repo(), producer_env(self.home, self.site, version=None))
        self.assert_refused(done, "needs Python 3.12, this is " + platform.python_version())

    def test_imported_capstone_and_base_installation(self):
        # Without the two folders given, capstone comes from where the
        # interpreter imports it (its metadata decides, not __version__), and
        # the runtime from the base installation, also inside a venv.
        repo = self.repo()
        venv = self.tmp / "venv"
        subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(venv)], check=True)
        python = next(p for p in (venv / "bin" / "python", venv / "Scripts" / "python.exe") if p.exists())
        env = producer_env(version="3.12.1", PYTHONPATH=self.site)
        done = run_producer(repo, [self.out], env, python_flags=["-B"])
        base = Path(sys.base_prefix)
        self.assertEqual(done.returncode, 1)
        self.assertTrue(done.stderr.startswith("missing: %s, %s" % (base / "python.exe", base / "python3.dll")),
                        done.stderr)
        done = subprocess.run([str(python), "-B", str(repo / "tools" / "hacer_payload_setup.py"), str(self.out)],
                              env=env, capture_output=True, text=True)
        self.assertTrue(done.stderr.startswith("missing: %s, " % (base / "python.exe")), done.stderr)
        self.assertNotIn(str(venv), done.stderr)

        env["ORVANE_PYTHON_HOME"] = str(self.home)
        done = run_producer(repo, [self.out], env, python_flags=["-B"])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.names(), REPO_PART + PYTHON_PART)

        # Only the imported package's own folder: its metadata missing there is refused.
        lone = self.tmp / "lone"
        write(lone / "capstone" / "__init__.py", "__version__ = '5.0.9'\n")
        env["PYTHONPATH"] = str(lone)
        self.out.unlink()
        self.assert_refused(run_producer(repo, [self.out], env, python_flags=["-B"]),
                            "needs capstone 5.0.9, found none")

    def test_missing_sources(self):
        repo = self.repo()
        home = make_python_home(self.tmp / "partial", files={"Lib/os.py": "x"}, leave_out=("python3.dll",
                                                                                          "vcruntime140_1.dll"))
        self.assert_refused(self.produce(repo, producer_env(home, self.site)), "missing: %s, %s, %s" % (
            home / "python3.dll", home / "vcruntime140_1.dll", home / "DLLs"))
        site = self.tmp / "site-without-package"
        write(site / "capstone-5.0.9.dist-info" / "METADATA", "Metadata-Version: 2.1\nName: capstone\nVersion: 5.0.9\n")
        self.assert_refused(self.produce(repo, producer_env(self.home, site)), "missing: %s" % (site / "capstone"))
        # A capstone with another system's library (as a Linux pip leaves it).
        linux = make_capstone(self.tmp / "linux-site")
        os.remove(linux / "capstone" / "lib" / "capstone.dll")
        write(linux / "capstone" / "lib" / "libcapstone.so", "x")
        self.assert_refused(self.produce(repo, producer_env(self.home, linux)),
                            "missing: %s" % (linux / "capstone" / "lib" / "capstone.dll"))
        os.symlink(self.tmp / "no-such-file", self.home / "DLLs" / "broken.pyd")
        self.assert_refused(self.produce(repo), "missing: %s" % (self.home / "DLLs" / "broken.pyd"))


def local_header(path, offset):
    with open(path, "rb") as f:
        f.seek(offset)
        sig, _, flags, method = struct.unpack("<IHHH", f.read(10))
    assert sig == 0x04034B50
    return flags, method


class ArchiveFormat(ProducerCase):
    def test_deflate_9_without_folders_descriptors_or_comment(self):
        repo = self.repo(dict(REPO_FILES, **{"src/big.c": "int table[] = {%s};\n" % ",".join(map(str, range(20000)))}))
        done = self.produce(repo)
        self.assertEqual(done.returncode, 0, done.stderr)
        raw = self.out.read_bytes()
        self.assertEqual(raw[-22:-20], b"PK", "no comment: the end record closes the file")
        self.assertEqual(struct.unpack("<H", raw[-2:])[0], 0)
        with zipfile.ZipFile(self.out) as z:
            self.assertEqual(z.comment, b"")
            infos = z.infolist()
            for info in infos:
                with self.subTest(member=info.filename):
                    self.assertFalse(info.filename.endswith("/"))
                    self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED)
                    for flags, method in ((info.flag_bits, info.compress_type),
                                          local_header(self.out, info.header_offset)):
                        self.assertEqual(method, 8)
                        self.assertFalse(flags & 0x8, "data descriptor")
                        self.assertFalse(flags & 0x1, "encrypted")
                        self.assertEqual(bool(flags & 0x800), not info.filename.isascii())
                    # The stored stream is exactly what deflate at level 9 makes.
                    data = z.read(info)
                    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
                    expected = packer.compress(data) + packer.flush()
                    with open(self.out, "rb") as f:
                        f.seek(info.header_offset + 26)
                        name_len, extra_len = struct.unpack("<HH", f.read(4))
                        f.seek(info.header_offset + 30 + name_len + extra_len)
                        self.assertEqual(f.read(info.compress_size), expected)
        self.assertIn("docs/léeme.txt", [i.filename for i in infos])

    def test_members_stay_writable(self):
        repo = self.repo(dict(REPO_FILES, **{"run.sh": "#!/bin/sh\n"}))
        os.chmod(repo / "README.md", 0o444)
        os.chmod(repo / "run.sh", 0o555)
        done = self.produce(repo)
        self.assertEqual(done.returncode, 0, done.stderr)
        with zipfile.ZipFile(self.out) as z:
            self.assertEqual(z.getinfo("README.md").external_attr >> 16, 0o100644)
            self.assertEqual(z.getinfo("run.sh").external_attr >> 16, 0o100755)
            self.assertEqual(z.getinfo("python/python.exe").external_attr >> 16, 0o100644)

    def test_failure_leaves_the_older_archive(self):
        repo = self.repo(dict(REPO_FILES, **{"disc.iso": "x"}))
        write(self.out, b"older archive")
        done = self.produce(repo)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(self.out.read_bytes(), b"older archive")
        self.assertFalse(self.out.with_suffix(".tmp").exists())

    def test_write_failures_leave_no_partial_file(self):
        repo = self.repo()
        # The rename fails after the whole archive was written.
        self.out.mkdir(parents=True)
        write(self.out / "keep", "x")
        done = self.produce(repo)
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stderr, r"^cannot write .*payload\.zip: .*\n$")
        self.assertEqual(os.listdir(self.out.parent), ["payload.zip"])
        # The output's folder cannot be made.
        blocked = self.tmp / "file" / "payload.zip"
        write(blocked.parent, "a file where the folder should be")
        done = self.produce(repo, args=[blocked])
        self.assertEqual(done.returncode, 1)
        self.assertTrue(done.stderr.startswith("cannot write "), done.stderr)

    def test_temporary_file_replaces_leftover_and_goes(self):
        repo = self.repo()
        write(self.out.with_suffix(".tmp"), "left by an interrupted run")
        write(self.out, "older archive")
        done = self.produce(repo)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(os.listdir(self.out.parent)), ["payload.zip"])
        self.assertEqual(len(self.names()), len(REPO_PART + PYTHON_PART))
        # An output that is itself named *.tmp is not written in place either:
        # when its temporary file cannot be made, the older one stays whole.
        odd = self.tmp / "odd" / "payload.tmp"
        write(odd, "older archive")
        (odd.parent / "payload.tmp.tmp").mkdir()
        done = self.produce(repo, args=[odd])
        self.assertEqual(done.returncode, 1)
        self.assertEqual(odd.read_bytes(), b"older archive")
        os.rmdir(odd.parent / "payload.tmp.tmp")
        done = self.produce(repo, args=[odd])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(os.listdir(odd.parent), ["payload.tmp"])
        self.assertTrue(zipfile.is_zipfile(odd))


if __name__ == "__main__":
    unittest.main()
