#!/usr/bin/env bash
# Seeds for address_book_import_fuzz: counts of 0, 2 and beyond the room with two recipients in the library's
# form (one with every send option), and a negative count.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]

def field(text, size):
    return text.encode("ascii")[: size - 1].ljust(size, b"\0")

def recipient(kind, number, name, option):
    return (struct.pack("<H", kind) + field(number, 129) + struct.pack("<H", 2) + field(name, 41) +
            field("Fendral", 83) + struct.pack("<HHH", option, 1, 7) + field("1234", 5) + b"\0" * 4 +
            struct.pack("<HH", 3, 1) + field("1,2", 60) + field("x", 21) + field("y", 21))

two = recipient(0, "0312345678", "Sato", 2) + recipient(1, "012", "Code", 1)
seeds = {"empty": struct.pack("<i", 0) + two, "two": struct.pack("<i", 2) + two,
         "beyond": struct.pack("<i", 9999) + two, "negative": struct.pack("<i", -3) + two}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
