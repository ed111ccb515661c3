#!/usr/bin/env bash
# Seeds for icc_profile_fuzz: monitor profiles with gamma, table and empty curves, scanner profiles with 8- and
# 16-bit tables over Lab and XYZ, and the small profiles of the system's free profile package when present.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]

def xyz(x, y, z):
    return b"XYZ " + bytes(4) + b"".join(struct.pack(">i", round(v * 65536)) for v in (x, y, z))

def curve(entries):
    return b"curv" + bytes(4) + struct.pack(">I", len(entries)) + b"".join(struct.pack(">H", e) for e in entries)

def lut(wide, grid, entries):
    head = (b"mft2" if wide else b"mft1") + bytes(4) + bytes([3, 3, grid, 0])
    head += b"".join(struct.pack(">i", 65536 if i % 4 == 0 else 0) for i in range(9))
    n = entries if wide else 256
    if wide:
        head += struct.pack(">HH", entries, entries)
    def table():
        if wide:
            return b"".join(struct.pack(">H", i * 65535 // (n - 1)) for _ in range(3) for i in range(n))
        return bytes(i for _ in range(3) for i in range(256))
    nodes = b""
    for i in range(grid ** 3 * 3):
        v = (i * 2654435761) & 0xFFFF
        nodes += struct.pack(">H", v) if wide else bytes([v >> 8])
    return head + table() + nodes + table()

def profile(cls, space, pcs, tags, signature=b"acsp"):
    header = bytearray(128)
    header[12:16], header[16:20], header[20:24], header[36:40] = cls, space, pcs, signature
    table, body = struct.pack(">I", len(tags)), b""
    offset = 128 + 4 + 12 * len(tags)
    for sig, data in tags:
        table += sig + struct.pack(">II", offset + len(body), len(data))
        body += data + bytes(-len(data) % 4)
    whole = bytes(header) + table + body
    return struct.pack(">I", len(whole)) + whole[4:]

d50 = (0.9642, 1.0, 0.8249)
primaries = [(b"rXYZ", xyz(0.4361, 0.2225, 0.0139)), (b"gXYZ", xyz(0.3851, 0.7169, 0.0971)),
             (b"bXYZ", xyz(0.1431, 0.0606, 0.7142))]
def matrix(trc):
    return [(b"wtpt", xyz(*d50))] + primaries + [(b"rTRC", trc), (b"gTRC", trc), (b"bTRC", trc)]

seeds = {
    "monitor_gamma": profile(b"mntr", b"RGB ", b"XYZ ", matrix(curve([0x0233]))),
    "monitor_table": profile(b"mntr", b"RGB ", b"XYZ ", matrix(curve([i * 21 for i in range(40)]))),
    "monitor_identity_nicc": profile(b"mntr", b"RGB ", b"XYZ ", matrix(curve([])), b"nicc"),
    "scanner_mft2_lab": profile(b"scnr", b"RGB ", b"Lab ", [(b"wtpt", xyz(*d50)), (b"A2B0", lut(True, 3, 5))]),
    "scanner_mft2_xyz": profile(b"scnr", b"RGB ", b"XYZ ", [(b"wtpt", xyz(*d50)), (b"A2B0", lut(True, 2, 2))]),
    "scanner_mft1_xyz": profile(b"scnr", b"RGB ", b"XYZ ", [(b"wtpt", xyz(*d50)), (b"A2B0", lut(False, 2, 0))]),
    "scanner_mft1_lab": profile(b"scnr", b"RGB ", b"Lab ", [(b"wtpt", xyz(*d50)), (b"A2B0", lut(False, 3, 0))]),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
for f in compatibleWithAdobeRGB1998.icc LStar-RGB.icc CineonLog_M.icc; do
  if [ -f "/usr/share/color/icc/$f" ]; then cp "/usr/share/color/icc/$f" "$corpus/system_$f"; fi
done
