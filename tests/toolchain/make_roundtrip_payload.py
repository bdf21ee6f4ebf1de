#!/usr/bin/env python3
"""The payload producer run on a fixture repository, for the round trip
through Windows' real tar.exe:

    make_roundtrip_payload.py OUTDIR

writes OUTDIR/roundtrip.zip (the producer's archive), OUTDIR/roundtrip.members
(one line per member: its UTF-8 name, a tab, its bytes in hex, as Python's
own ZIP reader gives them) and OUTDIR/roundtrip-damaged.zip (the same archive
with one byte of a member's compressed data changed)."""
import os
import random
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "payload"))
from payload_fixtures import make_capstone, make_python_home, make_repo, producer_env, run_producer, write  # noqa: E402

DAMAGED = "docs/manual largo.txt"

rng = random.Random(14)
REPO_FILES = {
    "README.md": "# Fixture\n",
    "docs/léame con espacios.txt": "acentos y espacios\n",
    "docs/Ñandú/canción de cuna.txt": "ñ, ú, ó\n",
    "precios/€ 5 menú.txt": "cinco euros\n",
    "ünïcödé/Straße/Größe.txt": "ß\n",
    "Łódź/ulica Piotrkowska.txt": "outside the ANSI code page\n",
    "a/b/c/d/e/f/profundo.txt": "six folders deep\n",
    "data/empty.bin": b"",
    "data/random.bin": bytes(rng.getrandbits(8) for _ in range(200_000)),
    DAMAGED: "".join("line %d of a long manual\n" % i for i in range(4000)),
}
SCRIPT = "tools/compila todo.sh"


def main(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="orvane-roundtrip-") as tmp:
        tmp = Path(tmp)
        repo = tmp / "repo"
        for path, data in REPO_FILES.items():
            write(repo / path, data)
        write(repo / SCRIPT, "#!/bin/sh\necho compiling\n")
        os.chmod(repo / SCRIPT, 0o755)
        make_repo(repo, {})
        home = make_python_home(tmp / "Python312")
        site = make_capstone(tmp / "site")
        zip_path = out / "roundtrip.zip"
        done = run_producer(repo, [zip_path], producer_env(home, site))
        if done.returncode != 0:
            sys.exit("the producer failed: " + done.stderr)

    with zipfile.ZipFile(zip_path) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        for wanted in list(REPO_FILES) + [SCRIPT]:
            if wanted not in names:
                sys.exit("the producer left out " + wanted)
        if not (z.getinfo(SCRIPT).external_attr >> 16) & 0o111:
            sys.exit("the producer did not keep the script executable")
        with open(out / "roundtrip.members", "w", encoding="utf-8", newline="\n") as m:
            for i in infos:
                m.write("%s\t%s\n" % (i.filename, z.read(i).hex()))
        damaged = z.getinfo(DAMAGED)

    data = bytearray(zip_path.read_bytes())
    # The local header: 30 bytes, then the name and the extra field.
    name_len = int.from_bytes(data[damaged.header_offset + 26:damaged.header_offset + 28], "little")
    extra_len = int.from_bytes(data[damaged.header_offset + 28:damaged.header_offset + 30], "little")
    start = damaged.header_offset + 30 + name_len + extra_len
    data[start + damaged.compress_size // 2] ^= 0xFF
    (out / "roundtrip-damaged.zip").write_bytes(bytes(data))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
