#!/usr/bin/env python3
"""Archives for the unpacking tests, laid out like the installer's payload:
deflate at level 9, no folder entries, forward slashes.

usage: make_payloads.py <output folder>
  payload.zip  members of a small install, among them a 1.5 MB block that does
               not compress (so it cannot fit on the small test drive)
  empty.bin    an empty file
  escape.zip   members whose paths try to leave the target folder
"""
import os
import random
import sys
import zipfile

MEMBERS = [
    ("python/python.exe", b"new python\n"),
    ("tools/instalar_orvane.py", b"new build script\n"),
    ("work/a/b/c/deep.txt", b"deep member\n"),
    ("docs/l\u00e9ame.txt", "contenido en espa\u00f1ol\n".encode("utf-8")),
]


def write_zip(path, members):
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data, compresslevel=9)
    os.replace(tmp, path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    blob = random.Random(7).randbytes(1536 * 1024)
    write_zip(os.path.join(out, "payload.zip"), MEMBERS + [("blob.bin", blob)])
    open(os.path.join(out, "empty.bin"), "wb").close()
    write_zip(os.path.join(out, "escape.zip"), [
        ("ok.txt", b"inside\n"),
        ("../outside1.txt", b"x"),
        ("sub/../../outside2.txt", b"x"),
        ("/outside3.txt", b"x"),
        ("C:/outside4.txt", b"x"),
        ("last.txt", b"also inside\n"),
    ])


if __name__ == "__main__":
    main()
