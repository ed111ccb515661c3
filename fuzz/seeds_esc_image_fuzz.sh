#!/usr/bin/env bash
# Seeds for esc_image_fuzz: whole images in one and in three chunks (JPEG and 8-bit PNG data), an image
# dropped half-way by a new one, and a chunk out of sequence.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]

def chunk(flags, total, offset, image_id, length, rot=0, w=0, h=0):
    return b"\x00" + struct.pack("<BHHBBBBH", flags, total, offset, image_id, rot, w, h, length)

seeds = {
    "one_chunk": chunk(0, 64, 0, 0, 64),
    "three_chunks": chunk(0, 300, 0, 0, 100) + chunk(0, 300, 100, 1, 100) + chunk(0, 300, 200, 1, 100),
    "png8_turned": chunk(3, 40, 0, 0, 40, rot=1, w=16, h=16),
    "dropped": chunk(0, 300, 0, 0, 100) + chunk(0, 90, 0, 0, 90),
    "out_of_sequence": chunk(0, 300, 0, 0, 100) + chunk(0, 300, 150, 1, 100) + chunk(0, 300, 100, 2, 10),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
