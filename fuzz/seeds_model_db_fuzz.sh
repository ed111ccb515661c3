#!/usr/bin/env bash
# Seeds for model_db_fuzz: small model pairs built from fuzz/seeds/model_db_*.json, in the target's input form
# (byte 0 bit 0 clear: model only; set: u16 split point, model, linked file; bit 1: records in their short form),
# each pair in both record forms. The slices of the sample model reach what the whole sample does at a few
# kilobytes each, so the fuzzer's inputs stay small and quick to run; the whole sample (over 50 KB) is left out,
# as every mutation of it costs ten times as much for no more coverage.
set -euo pipefail
build="$1"
corpus="$2"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for source in "$here"/seeds/model_db_*.json; do
  "$build/bin/mdbbuild" "$source" "$tmp" "$tmp"
done
python3 - "$tmp" "$corpus" <<'PY'
import os, struct, sys
tmp, corpus = sys.argv[1:3]
for model in sorted(f for f in os.listdir(tmp) if f.endswith(".DDD")):
    name = model[:-4].lower()
    m = open(os.path.join(tmp, model), "rb").read()
    open(os.path.join(corpus, name + "_model"), "wb").write(b"\0" + m)
    linked = os.path.join(tmp, model[:-4] + ".DDL")
    if os.path.exists(linked) and len(m) < 65536:
        l = open(linked, "rb").read()
        body = struct.pack("<H", len(m)) + m + l
        open(os.path.join(corpus, name + "_pair"), "wb").write(b"\1" + body)
        open(os.path.join(corpus, name + "_pair_short"), "wb").write(b"\3" + body)
PY
