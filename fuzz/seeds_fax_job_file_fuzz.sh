#!/usr/bin/env bash
# Seeds for fax_job_file_fuzz: send lists of 0, 1 and 3 recipients, one whose count runs past its bytes, and
# one with a wrong tag.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def header(count):
    tag = "FDRL001\0".encode("utf-16-le")
    title = "Title".encode("utf-16-le").ljust(82, b"\0")
    comment = "Comment".encode("utf-16-le").ljust(1342, b"\0")
    return tag + struct.pack("<H", count) + title + comment
def recipient(n):
    number = ("03111100%02d" % n).encode("utf-16-le").ljust(258, b"\0")
    name = ("Recipient %d" % n).encode("utf-16-le").ljust(82, b"\0")
    body = struct.pack("<H", 0) + number + struct.pack("<H", 2) + name
    return body.ljust(742, b"\0")
seeds = {
    "empty_list": header(0),
    "one": header(1) + recipient(0),
    "three": header(3) + b"".join(recipient(n) for n in range(3)),
    "count_past_bytes": header(5) + recipient(0),
    "wrong_tag": b"X" + header(1)[1:] + recipient(0),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
