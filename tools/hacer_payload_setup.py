#!/usr/bin/env python3
"""Packs the installer's payload: the repository's tracked files and a trimmed
Python 3.12 runtime with capstone 5.0.9, as one ZIP archive.

    python3.12 -I -B tools/hacer_payload_setup.py [output.zip]

Without an argument the archive is build/setup/payload.zip under the repository
root (the parent of this file's folder). The runtime packed is the running
interpreter's base installation and the folder it imports capstone from.

Environment:
  RECOMP_FIX_SETUP_PAYLOAD_GUARD   "0" turns off the check that keeps game data,
                                   generated code and outside files out (also
                                   behind a link). Names that Windows cannot
                                   hold are refused either way.
  ORVANE_PYTHON_HOME               a Windows Python 3.12 installation to pack
                                   instead of the running one (cross builds).
  ORVANE_CAPSTONE_DIR              the folder holding capstone/ and its
                                   dist-info to pack instead of the imported one;
                                   its metadata is checked the same way.
  ORVANE_TEST_PYTHON_VERSION       tests only: the version to check instead of
                                   the running interpreter's.

Exit status 1 with one message on stderr when anything is wrong; no archive is
written then, and an older one stays as it was.
"""
import importlib.metadata
import os
import platform
import subprocess
import sys
import zipfile
from pathlib import Path

PYTHON = (3, 12)
CAPSTONE = "5.0.9"

BASE_FILES = ("python.exe", "python3.dll", "python312.dll", "vcruntime140.dll", "vcruntime140_1.dll", "LICENSE.txt")
SKIP_DLL_PREFIX = ("_test", "_tkinter", "tcl", "tk")
SKIP_LIB = ("site-packages", "test", "idlelib", "tkinter", "turtledemo", "ensurepip", "__pycache__", "pydoc_data")
SKIP_LIB_ANYWHERE = ("__pycache__", "test", "tests", "idle_test")

PROHIBITED_SUFFIXES = (".iso", ".xbe", ".sav", ".bmp", ".pgd", ".pgc")
PROHIBITED_FOLDERS = ("private", "build", "upstream", "disasm-vennik-baseline")
GENERATED_CODE = ("src", "recomp", "gen")

# Names that Windows opens as devices, also with an extension ("nul.txt").
RESERVED_NAMES = frozenset(["con", "prn", "aux", "nul"] + [
    prefix + digit for prefix in ("com", "lpt") for digit in "123456789\u00b9\u00b2\u00b3"])
# Not in a Windows name: these, the path separator and the control characters.
BAD_NAME_CHARACTERS = frozenset('<>:"|?*\\' + "".join(map(chr, range(32))))


def refuse(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def repository_root():
    return Path(__file__).resolve().parent.parent


def check_python():
    version = os.environ.get("ORVANE_TEST_PYTHON_VERSION") or platform.python_version()
    parts = version.split(".")
    try:
        major_minor = (int(parts[0]), int(parts[1]))
    except (IndexError, ValueError):
        major_minor = None
    if major_minor != PYTHON:
        refuse("needs Python %d.%d, this is %s" % (PYTHON + (version,)))


def capstone_version(search_path):
    # The metadata, not capstone.__version__: the 5.0.9 release reports 5.0.7 there.
    for dist in importlib.metadata.distributions(name="capstone", path=search_path):
        return dist.version
    return None


def check_capstone_and_find_it():
    """Returns the package folder that holds capstone/ and its dist-info."""
    given = os.environ.get("ORVANE_CAPSTONE_DIR")
    found = capstone_version([given] if given else sys.path)
    if found != CAPSTONE:
        refuse("needs capstone %s, found %s" % (CAPSTONE, found or "none"))
    if given:
        return Path(given)
    try:
        import capstone
    except Exception as e:  # a broken native library shows here, not in the metadata
        refuse("capstone %s is installed but cannot be imported: %s" % (CAPSTONE, e))
    return Path(capstone.__file__).resolve().parent.parent


def python_home():
    given = os.environ.get("ORVANE_PYTHON_HOME")
    # base_prefix: the real installation, also from inside a virtual environment
    return Path(given) if given else Path(sys.base_prefix)


def tracked_files(root):
    try:
        done = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], capture_output=True)
    except OSError as e:
        refuse("cannot run git: %s" % e)
    if done.returncode != 0:
        detail = done.stderr.decode("utf-8", "replace").strip()
        refuse("git ls-files failed with exit code %d%s" % (done.returncode, ": " + detail if detail else ""))
    try:
        names = done.stdout.decode("utf-8").split("\0")
    except UnicodeDecodeError:
        refuse("git ls-files listed a path that is not UTF-8")
    # An unmerged path is listed once per stage.
    return list(dict.fromkeys(n for n in names if n))


def is_prohibited(path):
    parts = path.casefold().split("/")
    if parts[-1].endswith(PROHIBITED_SUFFIXES):
        return True
    if any(p in PROHIBITED_FOLDERS for p in parts):
        return True
    n = len(GENERATED_CODE)
    return any(tuple(parts[i:i + n]) == GENERATED_CODE for i in range(len(parts) - n + 1))


def is_inside(path, root):
    try:
        path.relative_to(root)
        return True
    except ValueError:
        return False


def repository_part(root, paths, guard):
    real_root = root.resolve()
    members = []
    for path in paths:
        source = root / path
        if guard:
            if is_prohibited(path):
                refuse("prohibited install payload member: " + path)
            target = source.resolve()
            if not source.is_file() or not is_inside(target, real_root):
                refuse("missing or external install payload member: " + path)
            # A link packs its target's bytes under its own name.
            target_path = target.relative_to(real_root).as_posix()
            if is_prohibited(target_path):
                refuse("prohibited install payload member: %s (a link to %s)" % (path, target_path))
        elif not source.is_file():
            continue
        members.append((path, source))
    return members


def shown(name):
    # A control character would garble the message line.
    return "".join("\\x%02x" % ord(c) if ord(c) < 32 else c for c in name)


def why_windows_cannot_hold(name):
    """The reason Windows cannot create this member path, or None."""
    for part in name.split("/"):
        bad = next((c for c in part if c in BAD_NAME_CHARACTERS), None)
        if bad:
            return "the control character U+%04X" % ord(bad) if ord(bad) < 32 else 'the character "%s"' % bad
        if part.endswith((".", " ")):
            return '"%s" ends with a dot or blank' % part
        # Windows drops the extension and the blanks before it: "nul .txt" is NUL too.
        if part.split(".")[0].rstrip(" ").lower() in RESERVED_NAMES:
            return '"%s" is a reserved device name' % part
    return None


def windows_case_key(name):
    # Windows compares names through a one-to-one upper-case table: "ß" stays.
    return "".join(u if len(u := c.upper()) == 1 else c for c in name)


def case_clash(members):
    """The first two members that one Windows folder cannot hold side by
    side, and why, or None."""
    files = {}    # case key of a file -> its member name
    folders = {}  # case key of a folder -> the first member below it
    for name, _ in members:
        key = windows_case_key(name)
        parts = key.split("/")
        above = ["/".join(parts[:i]) for i in range(1, len(parts))]
        if key in files:
            other = files[key]
            return other, name, "the same name twice" if other == name else "equal apart from letter case"
        if key in folders:
            return folders[key], name, "a folder and a file equal apart from letter case"
        for folder in above:
            if folder in files:
                return files[folder], name, "a file and a folder equal apart from letter case"
        files[key] = name
        for folder in above:
            folders.setdefault(folder, name)
    return None


def check_member_names(members):
    """Refuses a member that the unpacker on Windows could not create under
    its name, whether the guard is on or off: it would fail on every PC."""
    for name, _ in members:
        why = why_windows_cannot_hold(name)
        if why:
            refuse("prohibited install payload member name: %s (%s)" % (shown(name), shown(why)))
    clash = case_clash(members)
    if clash:
        first, second, why = clash
        refuse("prohibited install payload member names: %s and %s (%s)" % (shown(first), shown(second), why))


def path_key(rel):
    # Component by component, so that a folder's files stay together.
    return tuple(rel.split("/"))


def files_below(top, keep_folder, keep_file):
    """Relative paths (with slashes) of the files under top, sorted by path.
    A folder that does not exist is reported as missing later."""
    found = []
    for folder, dirs, files in os.walk(top):
        rel_folder = Path(folder).relative_to(top).as_posix()
        prefix = "" if rel_folder == "." else rel_folder + "/"
        dirs[:] = [d for d in dirs if keep_folder(prefix + d)]
        found += [prefix + f for f in files if keep_file(prefix + f)]
    return sorted(found, key=path_key)


def keep_lib_folder(rel):
    parts = rel.split("/")
    if len(parts) == 1 and parts[0] in SKIP_LIB:
        return False
    return parts[-1] not in SKIP_LIB_ANYWHERE


def python_part(home, capstone_dir):
    members = [("python/" + name, home / name) for name in BASE_FILES]
    dlls = home / "DLLs"
    if dlls.is_dir():
        names = sorted(e.name for e in os.scandir(dlls) if not e.is_dir())
        members += [("python/DLLs/" + n, dlls / n) for n in names if not n.startswith(SKIP_DLL_PREFIX)]
    else:
        members.append(("python/DLLs", dlls))
    lib = home / "Lib"
    if lib.is_dir():
        rels = files_below(lib, keep_lib_folder, lambda rel: not rel.endswith((".pyc", ".pyo")))
        members += [("python/Lib/" + r, lib / r) for r in rels]
    else:
        members.append(("python/Lib", lib))
    for package in ("capstone", "capstone-%s.dist-info" % CAPSTONE):
        top = capstone_dir / package
        if not top.is_dir():
            members.append(("python/Lib/site-packages/" + package, top))
            continue
        rels = files_below(top, lambda rel: rel.split("/")[-1] != "__pycache__", lambda rel: not rel.endswith(".pyc"))
        members += [("python/Lib/site-packages/%s/%s" % (package, r), top / r) for r in rels]
    # A capstone taken from a non-Windows Python carries another library: the
    # payload would unpack, and then fail on the player's PC at import.
    library = capstone_dir / "capstone" / "lib" / "capstone.dll"
    if library.parent.parent.is_dir() and not library.is_file():
        members.append(("python/Lib/site-packages/capstone/lib/capstone.dll", library))
    return members


def temporary_path(output):
    tmp = output.with_suffix(".tmp")
    # An output that is itself named *.tmp must not be written in place.
    return tmp if tmp != output else output.with_name(output.name + ".tmp")


def write_archive(output, members):
    tmp = temporary_path(output)
    try:
        output.parent.mkdir(parents=True, exist_ok=True)
        # Seekable output: sizes go into the local headers, no data descriptors.
        with zipfile.ZipFile(tmp, "w") as archive:
            for name, source in members:
                info = zipfile.ZipInfo.from_file(source, name, strict_timestamps=False)
                # Always writable by its owner: Windows' tar turns a mode without
                # write bits into a read-only file that the next install cannot replace.
                executable = (info.external_attr >> 16) & 0o111
                info.external_attr = (0o100755 if executable else 0o100644) << 16
                archive.writestr(info, source.read_bytes(), zipfile.ZIP_DEFLATED, 9)
        os.replace(tmp, output)
    except OSError as e:
        remove_quietly(tmp)
        refuse("cannot write %s: %s" % (output, e))
    except BaseException:
        remove_quietly(tmp)
        raise
    return output.stat().st_size


def remove_quietly(path):
    try:
        os.remove(path)
    except OSError:
        pass


def produce(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1] in ("-h", "--help")):
        refuse("usage: hacer_payload_setup.py [output.zip]")
    root = repository_root()
    output = Path(argv[1]) if len(argv) == 2 else root / "build" / "setup" / "payload.zip"

    check_python()
    capstone_dir = check_capstone_and_find_it()
    home = python_home()

    paths = tracked_files(root)
    guard = os.environ.get("RECOMP_FIX_SETUP_PAYLOAD_GUARD") != "0"
    members = repository_part(root, paths, guard) + python_part(home, capstone_dir)

    missing = [str(source) for _, source in members if not source.is_file()]
    if missing:
        refuse("missing: " + ", ".join(missing))
    check_member_names(members)

    size = write_archive(output, members)
    print("%s: %d files (%d from git), %.1f MB" % (output, len(members), len(paths), size / 1e6))
    if os.environ.get("ORVANE_TEST_PYTHON_VERSION"):
        print("warning: ORVANE_TEST_PYTHON_VERSION is set, so this payload is fit for tests only", file=sys.stderr)


if __name__ == "__main__":
    produce(sys.argv)
