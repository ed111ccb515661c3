#!/usr/bin/env bash
# Seeds for picture_dib_fuzz: small bitmaps of 1, 4, 8 (two and 256 colours), 24 and 32 bits, bottom-up and
# top-down, as the model database's picture records hold them.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]

def dib(width, height, bits, colours, used=None):
    stride = (width * bits + 31) // 32 * 4
    n = len(colours)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, stride * abs(height), 2835, 2835,
                         n if used is None else used, 0)
    table = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 0) for c in colours)
    pixels = bytes((i * 37) & 0xFF for i in range(stride * abs(height)))
    return header + table + pixels

seeds = {
    "mono": dib(9, 3, 1, [0x000000, 0xFFFFFF]),
    "four_bits": dib(5, 4, 4, [i * 0x111111 for i in range(16)]),
    "eight_two_colours": dib(8, 4, 8, [0xFF00FF, 0x2040D0]),
    "eight_256": dib(6, 2, 8, [(i * 0x010203) & 0xFFFFFF for i in range(256)], 0),
    "true_colour_top_down": dib(3, -3, 24, []),
    "thirty_two": dib(2, 2, 32, []),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
