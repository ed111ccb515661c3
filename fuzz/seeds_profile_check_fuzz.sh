#!/usr/bin/env bash
# Seeds for profile_check_fuzz: a name-length byte (short, 113 and 114 letters: 127 and 128 ANSI bytes with the
# folder) followed by profile headers of each class, space and signature the check takes or refuses.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, sys
corpus = sys.argv[1]

def header(cls, space=b"RGB ", connection=b"Lab ", signature=b"acsp", size=132):
    h = bytearray(132)
    h[12:16], h[16:20], h[20:24], h[36:40] = cls, space, connection, signature
    return bytes(h[:size])

seeds = {
    "scanner": header(b"scnr"),
    "monitor_nicc": header(b"mntr", connection=b"XYZ ", signature=b"nicc"),
    "printer": header(b"prtr"),
    "cmyk": header(b"scnr", space=b"CMYK"),
    "short": header(b"scnr", size=131),
}
for name, data in seeds.items():
    for length in (7, 112, 113):  # the first byte + 1 letters
        with open(os.path.join(corpus, f"{name}_{length + 1}"), "wb") as f:
            f.write(bytes([length]) + data)
PY
