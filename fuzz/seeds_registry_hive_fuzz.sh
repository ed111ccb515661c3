#!/usr/bin/env bash
# Seeds for registry_hive_fuzz: the bodies of small hive files in the layer's form (magic, version, reserved,
# change counter, next serial, the key tree), written here so that the seeds need no tool of the build; the
# target appends the FNV-1a checksum.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]

def name(s):
    return struct.pack("<I", len(s)) + s.encode("utf-16-le")

def key(serial, text, values, subkeys):
    out = struct.pack("<QQ", serial, 0) + name(text) + struct.pack("<I", len(values))
    for n, t, d in values:
        out += name(n) + struct.pack("<II", t, len(d)) + d
    out += struct.pack("<I", len(subkeys))
    for s in subkeys:
        out += s
    return out

def hive(root):
    return b"MRLHIVE1" + struct.pack("<IIQQ", 1, 0, 1, 16) + root

software = key(2, "Software", [("Size", 4, struct.pack("<I", 7)), ("Text", 1, "abc\0".encode("utf-16-le"))],
               [key(3, "Vendor", [("", 1, "x\0".encode("utf-16-le"))], [])])
# Damaged trees the reader refuses whole: subkeys without a name (each would open as its parent, and a walk of
# them grew without end), twins whose names differ only in case, and two keys under one serial.
unnamed = hive(key(1, "", [], [key(2 + i, "", [], []) for i in range(4)]))
twins = hive(key(1, "", [], [key(2, "Twin", [], [key(4, "x", [], [])]), key(3, "TWIN", [], [])]))
serials = hive(key(1, "", [], [key(2, "A", [], []), key(2, "B", [], [])]))
seeds = {
    "empty_root": hive(key(1, "", [], [])),
    "software": hive(key(1, "", [], [software])),
    "unnamed_subkeys": unnamed,
    "twin_subkeys": twins,
    "shared_serial": serials,
}
for n, data in seeds.items():
    open(os.path.join(corpus, n), "wb").write(data)
PY
