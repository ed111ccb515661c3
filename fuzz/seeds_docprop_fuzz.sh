#!/usr/bin/env bash
# Seeds for docprop_fuzz: a document-property file with all four sections and the same file cut at section
# boundaries and inside headers and bodies (byte 0 even: file form); plus the blob form (byte 0 odd) of an
# N_Dev section at the old and the current version word.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def tag(text):
    b = text.encode("utf-16-le")
    return b + bytes(16 - len(b))
def ndev(length=4256, version=21016):
    return tag("NDEV001") + struct.pack("<II", version, length) + bytes((i * 7) & 0xFF for i in range(length))
def info(name, data):
    return tag(name) + struct.pack("<I", len(data)) + data
def fax(count):
    header = bytearray(1442)
    header[0:16] = tag("FDRL001")
    struct.pack_into("<H", header, 16, count)
    return bytes(header) + bytes((i * 13) & 0xFF for i in range(742 * count))
n, t, s, f = ndev(), info("TMBINFO", b"\x11" * 5), info("SPINFO", b"\x22" * 3), fax(2)
whole = n + t + s + f
seeds = {
    "whole": whole,
    "no_fax": n + t + s,
    "empty_info": n + info("TMBINFO", b"") + info("SPINFO", b""),
    "ndev_only": n,
    "cut_in_ndev_header": whole[:10],
    "cut_in_ndev_body": whole[:24 + 1000],
    "cut_in_tmb_header": whole[:len(n) + 9],
    "cut_in_sp_body": whole[:len(n) + len(t) + 21],
    "cut_in_fax_header": whole[:len(n) + len(t) + len(s) + 700],
    "cut_in_fax_entry": whole[:-100],
    "stray_tail": whole + b"\x5a" * 10,
}
for name, data in seeds.items():
    with open(os.path.join(corpus, "file_" + name), "wb") as out:
        out.write(b"\0" + data)
for name, version in (("old", 20484), ("current", 21016)):
    with open(os.path.join(corpus, "blob_" + name), "wb") as out:
        out.write(b"\1" + bytes([0 if name == "old" else 1]) + ndev(3000 if name == "old" else 4256, version))
PY
