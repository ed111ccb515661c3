#!/usr/bin/env bash
# Seeds for devmode_merge_fuzz: DEVMODEs of every origin (this driver's of each accepted size, the hand-over,
# another driver's, a bare public one, a short one), written as raw bytes.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def devmode(size, extra, fields, orientation=1, copies=1, own=True, total=None):
    public = bytearray(220)
    name = "Fuzz".encode("utf-16-le")
    public[0:len(name)] = name
    struct.pack_into("<HHHHI", public, 64, 0x0401, 21016 if own else 0x600, size, extra, fields)
    struct.pack_into("<hhhhhhhh", public, 76, orientation, 9, 2970, 2100, 100, copies, 7, 600)
    struct.pack_into("<hhhhh", public, 92, 2, 1, 600, 3, 1)
    private = bytearray(max(extra, 0))
    if own and extra >= 68:
        struct.pack_into("<HH", private, 0, 21016, 8656)
        model = "Mirel C4520 MFP".encode("utf-16-le")
        private[4:4 + len(model)] = model
    body = bytes(public[:min(size, 220)]) + bytes(max(0, size - 220)) + bytes(private)
    if total is not None:
        body = body[:total]
    return body
seeds = {
    "own_220": devmode(220, 1372, 0x0180F713),
    "own_212": devmode(212, 1372, 0x0000D711),
    "own_1592": devmode(1592, 1372, 0x00000101),
    "handover": devmode(220, 5652, 0x00002501),
    "foreign_212": devmode(212, 64, 0x02000001, orientation=2, own=False),
    "public_only": devmode(220, 0, 0x00000100, copies=5, own=False),
    "short_150": devmode(150, 0, 0x00000101, own=False),
    "cut_own": devmode(220, 1372, 0xFFFFFFFF)[:300],
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
