#!/usr/bin/env bash
# Seeds for fax_job_file_fuzz: send lists of 0, 1 and 3 recipients, one whose count runs past its bytes and one
# with a wrong tag; then lists whose entries reach every part of the destination line: each kind (a number with
# each dial prefix, an abbreviated code and a range of codes, an address), a box with its code, a code list,
# both extra texts and each send option, and the damage the line refuses (a kind of its own, an empty number,
# letters in a code, a brace, an unended field).
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
def wide(text, units):
    return text.encode("utf-16-le").ljust(units * 2, b"\0")[: units * 2]
def header(count):
    return wide("FDRL001", 8) + struct.pack("<H", count) + wide("Title", 41) + wide("Comment", 671)
def entry(kind=0, number="0311110000", prefix=2, name="Recipient", send=0, box=0, box_number=0, box_code="",
          list_number=0, list_option=0, codes="", extra1="", extra2=""):
    body = (struct.pack("<H", kind) + wide(number, 129) + struct.pack("<H", prefix) + wide(name, 41) +
            wide("Company", 83) + struct.pack("<HHH", send, box, box_number) + wide(box_code, 5) + b"\0" * 8 +
            struct.pack("<HH", list_number, list_option) + wide(codes, 60) + wide(extra1, 21) + wide(extra2, 21))
    assert len(body) == 742, len(body)
    return body
def recipient(n):
    return entry(number="03111100%02d" % n, name="Recipient %d" % n)
def listing(*entries):
    return header(len(entries)) + b"".join(entries)
seeds = {
    "empty_list": header(0),
    "one": listing(recipient(0)),
    "three": listing(*(recipient(n) for n in range(3))),
    "count_past_bytes": header(5) + recipient(0),
    "wrong_tag": b"X" + header(1)[1:] + recipient(0),
    "each_kind": listing(entry(prefix=2), entry(prefix=1, send=1), entry(prefix=0, send=2),
                         entry(kind=1, number="123"), entry(kind=1, number="12*"), entry(kind=1, number="0050"),
                         entry(kind=2, number="fax@example.jp")),
    "box_and_texts": listing(entry(box=1, box_number=12, box_code="1234", extra1="note", extra2="secret"),
                             entry(box=2, list_number=7, list_option=1, codes="1,23,4"),
                             entry(kind=2, number="sip:fax@example.jp", box=1, box_number=9999, box_code="ABCD")),
    "refused": listing(entry(kind=3), entry(kind=0xFFFF), entry(number=""), entry(kind=1, number="ABC"),
                       entry(number="03{1}"), entry(box=2, codes="1,234"), entry(send=7),
                       entry(extra1="a}b"), entry(number="5" * 129)),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
