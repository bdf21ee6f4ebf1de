"""Throw-away git repositories, fake Windows Python installations and fake
capstone packages for the payload producer and the build driver."""
import os
import shutil
import struct
import subprocess
import sys
from pathlib import Path

SOURCE_ROOT = Path(__file__).resolve().parents[2]
PRODUCER = SOURCE_ROOT / "tools" / "hacer_payload_setup.py"
DRIVER = SOURCE_ROOT / "tools" / "build_setup_orvane"

# The six files at the top of a Windows Python installation, in packing order.
BASE_FILES = ["python.exe", "python3.dll", "python312.dll", "vcruntime140.dll", "vcruntime140_1.dll", "LICENSE.txt"]


def write(path, data=b""):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


def git(repo, *args):
    subprocess.run(["git", "-C", str(repo), "-c", "user.name=t", "-c", "user.email=t@localhost",
                    "-c", "core.autocrlf=false", *args], check=True, capture_output=True)


def make_repo(repo, files, with_producer=True, track=True):
    """A git repository with the given {path: content} committed, and the
    producer copied in as tools/hacer_payload_setup.py. Without track the
    files are only written, and nothing is committed."""
    repo = Path(repo)
    repo.mkdir(parents=True, exist_ok=True)
    for path, data in files.items():
        write(repo / path, data)
    if with_producer:
        write(repo / "tools" / "hacer_payload_setup.py", PRODUCER.read_bytes())
    git(repo, "init", "-q")
    if track:
        git(repo, "add", "-A")
        git(repo, "commit", "-q", "-m", "fixture")
    return repo


def copy_this_repository(dest):
    """This working tree's files as they stand (tracked, and new ones not
    ignored), committed into a fresh repository."""
    listed = subprocess.run(["git", "-C", str(SOURCE_ROOT), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], check=True, capture_output=True).stdout.decode("utf-8").split("\0")
    dest = Path(dest)
    for rel in filter(None, listed):
        src = SOURCE_ROOT / rel
        if src.is_file():
            (dest / rel).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(src, dest / rel)
    git(dest, "init", "-q")
    git(dest, "add", "-A")
    git(dest, "commit", "-q", "-m", "copy")
    return dest


# A Windows Python installation: what is packed, and what must be left out.
PYTHON_HOME_FILES = {
    "DLLs/_ctypes_test.pyd": "x",      # its name only contains _test: it stays
    "DLLs/_socket.pyd": "x",
    "DLLs/_testcapi.pyd": "x",
    "DLLs/_tkinter.pyd": "x",
    "DLLs/libffi-8.dll": "x",
    "DLLs/tcl86t.dll": "x",
    "DLLs/tk86t.dll": "x",
    "DLLs/py.ico": "x",
    "DLLs/sub/inner.dll": "x",         # only files directly in DLLs
    "Lib/os.py": "x",
    "Lib/a-b.py": "x",
    "Lib/a/b.py": "x",
    "Lib/json/__init__.py": "x",
    "Lib/json/__pycache__/__init__.cpython-312.pyc": "x",
    "Lib/json/tests/test_x.py": "x",
    "Lib/ctypes/test/t.py": "x",
    "Lib/idlelib/idle_test/t.py": "x",
    "Lib/email/idle_test/t.py": "x",
    "Lib/email/tests": "a file named tests stays",
    "Lib/email/test.py": "x",
    "Lib/old.pyc": "x",
    "Lib/old.pyo": "x",
    "Lib/site-packages/README.txt": "x",
    "Lib/test/test_os.py": "x",
    "Lib/idlelib/run.py": "x",
    "Lib/tkinter/__init__.py": "x",
    "Lib/turtledemo/demo.py": "x",
    "Lib/ensurepip/__init__.py": "x",
    "Lib/__pycache__/os.cpython-312.pyc": "x",
    "Lib/pydoc_data/topics.py": "x",
    "Lib/venv/site-packages/kept.py": "only the first folder below Lib is matched",
    "Lib/venv/pydoc_data/kept.py": "x",
    "Lib/tkinter.py": "a file of a skipped name stays",
}
PYTHON_PART = (["python/" + n for n in BASE_FILES] + [
    "python/DLLs/_ctypes_test.pyd",
    "python/DLLs/_socket.pyd",
    "python/DLLs/libffi-8.dll",
    "python/DLLs/py.ico",
    "python/Lib/a/b.py",
    "python/Lib/a-b.py",
    "python/Lib/email/test.py",
    "python/Lib/email/tests",
    "python/Lib/json/__init__.py",
    "python/Lib/os.py",
    "python/Lib/tkinter.py",
    "python/Lib/venv/pydoc_data/kept.py",
    "python/Lib/venv/site-packages/kept.py",
    "python/Lib/site-packages/capstone/__init__.py",
    "python/Lib/site-packages/capstone/lib/capstone.dll",
    "python/Lib/site-packages/capstone-5.0.9.dist-info/LICENSE.TXT",
    "python/Lib/site-packages/capstone-5.0.9.dist-info/METADATA",
    "python/Lib/site-packages/capstone-5.0.9.dist-info/RECORD",
])


def make_python_home(home, files=PYTHON_HOME_FILES, leave_out=()):
    home = Path(home)
    for name in BASE_FILES:
        if name not in leave_out:
            write(home / name, "base file " + name)
    for rel, data in files.items():
        write(home / rel, data)
    return home


def make_capstone(site, version="5.0.9", module_version="5.0.7"):
    """A package folder with capstone/ and its dist-info, as pip leaves them."""
    site = Path(site)
    write(site / "capstone" / "__init__.py", "__version__ = %r\n" % module_version)
    write(site / "capstone" / "lib" / "capstone.dll", "x")
    write(site / "capstone" / "__pycache__" / "__init__.cpython-312.pyc", "x")
    write(site / "capstone" / "stale.pyc", "x")
    info = site / ("capstone-%s.dist-info" % version)
    write(info / "METADATA", "Metadata-Version: 2.1\nName: capstone\nVersion: %s\n" % version)
    write(info / "RECORD", "")
    write(info / "LICENSE.TXT", "capstone licence")
    write(info / "__pycache__" / "x.pyc", "x")
    return site


def producer_env(home=None, capstone=None, version="3.12.1", **extra):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("ORVANE_", "RECOMP_FIX_", "PY312", "PYTHON"))}
    if home is not None:
        env["ORVANE_PYTHON_HOME"] = str(home)
    if capstone is not None:
        env["ORVANE_CAPSTONE_DIR"] = str(capstone)
    if version is not None:
        env["ORVANE_TEST_PYTHON_VERSION"] = version
    env.update({k: str(v) for k, v in extra.items()})
    return env


def run_producer(repo, args=(), env=None, python_flags=("-I", "-B")):
    return subprocess.run([sys.executable, *python_flags, str(Path(repo) / "tools" / "hacer_payload_setup.py"),
                           *[str(a) for a in args]], cwd=repo, env=env, capture_output=True, text=True)


def rcdata(exe, ident):
    """The bytes of resource RT_RCDATA/ident of a PE file, or None."""
    data = Path(exe).read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0"
    sections, opt_size = struct.unpack_from("<H12xH", data, pe + 6)
    opt = pe + 24
    assert struct.unpack_from("<H", data, opt)[0] == 0x20B  # PE32+
    res_rva = struct.unpack_from("<I", data, opt + 112 + 2 * 8)[0]
    table = opt + opt_size
    spans = [struct.unpack_from("<8xIIII", data, table + 40 * i) for i in range(sections)]

    def offset(rva):
        for vsize, vaddr, rawsize, rawptr in spans:
            if vaddr <= rva < vaddr + max(vsize, rawsize):
                return rawptr + rva - vaddr
        raise ValueError("RVA outside every section")

    base = offset(res_rva)

    def entry(directory, wanted):
        named, ids = struct.unpack_from("<12xHH", data, base + directory)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            if wanted is None or name == wanted:
                return target
        return None

    by_type = entry(0, 10)  # RT_RCDATA
    by_id = by_type is not None and entry(by_type & 0x7FFFFFFF, ident)
    if not by_id:
        return None
    leaf = entry(by_id & 0x7FFFFFFF, None)
    rva, size = struct.unpack_from("<II", data, base + leaf)
    return data[offset(rva):offset(rva) + size]
