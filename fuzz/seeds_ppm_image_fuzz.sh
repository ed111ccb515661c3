#!/usr/bin/env bash
# Seeds for ppm_image_fuzz: small binary PPMs (one pixel, an odd width whose DIB rows are padded, a comment-free
# header split over lines), one cut short and one claiming more pixels than it holds.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, sys
corpus = sys.argv[1]
seeds = {
    "one": b"P6 1 1 255\n\x10\x20\x30",
    "odd": b"P6\n3 2\n255\n" + bytes(range(18)),
    "cut": b"P6 4 4 255\n" + bytes(20),
    "claims": b"P6 16384 16384 255\n\0\0\0",
}
for name, data in seeds.items():
    open(os.path.join(corpus, name), "wb").write(data)
PY
