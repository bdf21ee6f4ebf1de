#!/usr/bin/env python3
"""Signed copies of a program for the signature tests, made on the build host.

A throw-away CA signs code-signing certificates named "Microsoft Corporation",
"Microsoft corporation" and "Other Corp"; osslsigncode signs the program with
each. Also an unsigned copy and a copy whose code was changed after signing.

usage: sign_variants.py <program.exe> <library.dll> <output folder>

The library, signed as "Microsoft Corporation", becomes microsoft_library.exe:
a signed file that cannot be started.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SIGNERS = {
    "microsoft.exe": "Microsoft Corporation",
    "microsoft_case.exe": "Microsoft corporation",
    "other.exe": "Other Corp",
    # Made as "Microsoft Corporation Evil Inc", then the blank after
    # "Corporation" becomes a NUL and the CA signs the certificate again:
    # a name that equals Microsoft's up to an embedded NUL.
    "microsoft_nul.exe": "Microsoft Corporation Evil Inc",
}
NUL_NAMES = {"microsoft_nul.exe": (b"Microsoft Corporation Evil Inc", b"Microsoft Corporation\x00Evil Inc")}


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_ca(work):
    key, pem = os.path.join(work, "ca.key"), os.path.join(work, "ca.pem")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", pem,
        "-days", "3650", "-subj", "/CN=Orvane Test Root",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    return key, pem


def make_leaf(work, name, cn, ca_key, ca_pem):
    key = os.path.join(work, name + ".key")
    csr = os.path.join(work, name + ".csr")
    pem = os.path.join(work, name + ".pem")
    ext = os.path.join(work, name + ".ext")
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
        "-subj", "/O=%s/CN=%s" % (cn, cn))
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
        "-out", pem, "-days", "3650", "-extfile", ext)
    chain = os.path.join(work, name + ".chain.pem")
    with open(chain, "w") as out:
        for part in (pem, ca_pem):
            with open(part) as f:
                out.write(f.read())
    return key, chain


def der_item(data, at):
    """(start of content, end of content) of the DER item at offset at."""
    n = data[at + 1]
    start = at + 2
    if n & 0x80:
        count = n & 0x7F
        n = int.from_bytes(data[start:start + count], "big")
        start += count
    return start, start + n


def der_wrap(tag, content):
    n = len(content)
    if n < 0x80:
        length = bytes([n])
    else:
        raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(raw)]) + raw
    return bytes([tag]) + length + content


def patch_leaf(work, name, chain, ca_key, ca_pem, old, new):
    """The leaf certificate with old replaced by new in its signed part, signed again by the CA."""
    der = os.path.join(work, name + ".der")
    run("openssl", "x509", "-in", chain, "-outform", "DER", "-out", der)
    with open(der, "rb") as f:
        cert = f.read()
    body, _ = der_item(cert, 0)
    tbs_start, tbs_end = der_item(cert, body)
    tbs = cert[body:tbs_end]
    assert old in tbs
    tbs = tbs.replace(old, new)
    algorithm_start = tbs_end
    _, algorithm_end = der_item(cert, algorithm_start)
    algorithm = cert[algorithm_start:algorithm_end]
    tbs_file, sig_file = os.path.join(work, name + ".tbs"), os.path.join(work, name + ".sig")
    with open(tbs_file, "wb") as f:
        f.write(tbs)
    run("openssl", "dgst", "-sha256", "-sign", ca_key, "-out", sig_file, tbs_file)
    with open(sig_file, "rb") as f:
        signature = f.read()
    patched = der_wrap(0x30, tbs + algorithm + der_wrap(0x03, b"\x00" + signature))
    with open(der, "wb") as f:
        f.write(patched)
    pem = os.path.join(work, name + ".patched.pem")
    run("openssl", "x509", "-inform", "DER", "-in", der, "-out", pem)
    with open(chain + ".new", "w") as out:
        for part in (pem, ca_pem):
            with open(part) as f:
                out.write(f.read())
    os.replace(chain + ".new", chain)


def sign(source, target, key, chain):
    if os.path.exists(target):
        os.remove(target)
    run("osslsigncode", "sign", "-certs", chain, "-key", key, "-h", "sha256",
        "-n", "Build Tools stand-in", "-in", source, "-out", target)


def text_section_offset(data):
    """File offset of the first code section's raw data."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + opt_size
    for i in range(sections):
        entry = table + 40 * i
        characteristics = struct.unpack_from("<I", data, entry + 36)[0]
        if characteristics & 0x20:  # contains code
            return struct.unpack_from("<I", data, entry + 20)[0]
    raise SystemExit("no code section")


def main():
    program, library, out = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        ca_key, ca_pem = make_ca(work)
        for name, cn in SIGNERS.items():
            key, chain = make_leaf(work, name[:-4], cn, ca_key, ca_pem)
            if name in NUL_NAMES:
                patch_leaf(work, name[:-4], chain, ca_key, ca_pem, *NUL_NAMES[name])
            sign(program, os.path.join(out, name), key, chain)
            if name == "microsoft.exe":
                sign(library, os.path.join(out, "microsoft_library.exe"), key, chain)
    shutil.copyfile(program, os.path.join(out, "unsigned.exe"))
    with open(os.path.join(out, "microsoft.exe"), "rb") as f:
        data = bytearray(f.read())
    data[text_section_offset(data) + 64] ^= 0x01
    with open(os.path.join(out, "tampered.exe"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
