#!/usr/bin/env bash
# Seeds for model_db_fuzz: the sample model pair and a small pair, in the target's input form
# (byte 0 even: model only; odd: u16 split point, model, linked file).
set -euo pipefail
build="$1"
corpus="$2"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$build/bin/mdbbuild" "$here/seeds/model_db_small.json" "$tmp" "$tmp"
python3 - "$build/driver" "$tmp" "$corpus" <<'PY'
import os, struct, sys
driver, tmp, corpus = sys.argv[1:4]
def pair(model, linked, name):
    m = open(model, "rb").read()
    open(os.path.join(corpus, name + "_model"), "wb").write(b"\0" + m)
    if linked and os.path.exists(linked) and len(m) < 65536:
        l = open(linked, "rb").read()
        open(os.path.join(corpus, name + "_pair"), "wb").write(b"\1" + struct.pack("<H", len(m)) + m + l)
pair(os.path.join(tmp, "SMALL.DDD"), os.path.join(tmp, "SMALL.DDL"), "small")
if os.path.exists(os.path.join(driver, "MIRELSMP.DDD")):
    pair(os.path.join(driver, "MIRELSMP.DDD"), os.path.join(driver, "MIRELSMP.DDL"), "sample")
PY
