#!/usr/bin/env bash
# Seeds for device_font_fuzz: the font data of the sample model's device faces (found in the built linked file
# by their lead and face name) and the SHIFTJIS glyph-set resource as the build makes it, in the target's
# input form (byte 0 even: font data; odd: glyph-set image).
set -euo pipefail
build="$1"
corpus="$2"
here="$(cd "$(dirname "$0")" && pwd)"
python3 - "$build/driver" "$build/data/res/sjis_glyphset.bin" "$corpus" <<'PY'
import os, struct, sys
driver, glyphset, corpus = sys.argv[1:4]
n = 0
for name in ("MIRELSMP.DDD", "MIRELSMP.DDL"):
    path = os.path.join(driver, name)
    if not os.path.exists(path):
        continue
    d = open(path, "rb").read()
    for face in (b"Mirel Sans", b"Mirel Serif", b"Mirel Mono"):
        for at in range(len(d) - 6):
            if d[at:at + 2] != b"\x01\x00":
                continue
            size = struct.unpack_from("<I", d, at + 2)[0]
            if size < 131 or at + 6 + size > len(d):
                continue
            names = struct.unpack_from("<H", d, at + 6 + 39)[0]
            if d[at + 6 + names:at + 6 + names + len(face) + 1] == face + b"\0":
                open(os.path.join(corpus, "font%d" % n), "wb").write(b"\0" + d[at:at + 6 + size])
                n += 1
                break
image = open(glyphset, "rb").read()
open(os.path.join(corpus, "glyphset"), "wb").write(b"\1" + image)
PY
