#!/usr/bin/env bash
# Seeds for esc_escape_fuzz: the protocol switched on and a feature asked for, the batch lock around a settings
# record, a header table, annotation texts in and out, and an overlay query on a side.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
# Indexes into the target's code list.
APP_FEATURES, OVERLAY_QUERY, SET_SETTINGS, GET_ANNOTATION, SET_ANNOTATION = 4, 11, 15, 16, 17
SETTINGS_LOCK, SET_JOB_HEADERS = 26, 29
SIDE = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20  # job state bits and N-up 1

def call(code, bits, payload, out):
    return struct.pack("<BBHH", code, bits, len(payload), out) + payload

table = struct.pack("<IIII", 1, 16, 16, 32) + struct.pack("<I", 7) + b"@PJL X\n" + bytes(5) + struct.pack("<I", 0)
seeds = {
    "features": call(APP_FEATURES, SIDE, struct.pack("<IHH", 8, 1, 0), 0)
                + call(APP_FEATURES, SIDE, struct.pack("<IHH", 8, 3, 0x1102), 18),
    "batch": call(SETTINGS_LOCK, 0x1, b"\x00\x00", 0) + call(SET_SETTINGS, 0x1, bytes(5848), 0)
             + call(SETTINGS_LOCK, 0x1, b"\x01\x00", 0),
    "headers": call(SET_JOB_HEADERS, 0x1, table, 0),
    "annotation": call(SET_ANNOTATION, SIDE, b"u\x00" * 384, 0) + call(GET_ANNOTATION, SIDE, b"", 768),
    "overlay": call(OVERLAY_QUERY, SIDE, struct.pack("<I", 1), 44),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
