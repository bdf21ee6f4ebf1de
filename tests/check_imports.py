#!/usr/bin/env python3
"""Fails when the installer imports a DLL that is not on Windows' KnownDLLs list.

KnownDLLs are always loaded from System32, whatever lies beside the program
(a Downloads folder full of planted DLLs, say). comctl32 is allowed too: the
manifest redirects it to the side-by-side common controls. Everything else
must be loaded at run time from System32 only.
"""
import subprocess
import sys

KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll", "gdi32.dll",
    "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll",
    "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll",
    "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
}
ALLOWED = KNOWN_DLLS | {"comctl32.dll"}


def imports(exe):
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], check=True, capture_output=True, text=True).stdout
    return [line.split("DLL Name:")[1].strip() for line in out.splitlines() if "DLL Name:" in line]


def main():
    exe = sys.argv[1]
    names = imports(exe)
    print("imports:", ", ".join(names))
    bad = [n for n in names if n.lower() not in ALLOWED]
    if not names:
        print("no import table found", file=sys.stderr)
        return 1
    if bad:
        print("not KnownDLLs:", ", ".join(bad), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
