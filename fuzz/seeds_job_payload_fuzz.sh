#!/usr/bin/env bash
# Seeds for job_payload_fuzz: stored job files of the three kinds, with a line of 1024 bytes before the
# language switch and a final UEL near the 1024-byte edge of the file's end.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, sys
corpus = sys.argv[1]
uel = b"\x1b%-12345X"
head = uel + b"@PJL JOB NAME=\"stored\"\r\n@PJL SET RESOLUTION=600\r\n"
trailer = uel + b"@PJL EOJ\r\n" + uel
info = uel + b"@PJL COMMENT QVJOBINFO START\n@PJL COMMENT PAGES=1\n@PJL COMMENT QVJOBINFO END\n@PJL EOJ\n" + uel
seeds = {
    "pl_switch": head + b"@PL>PCLXL\n" + b"P" * 64 + trailer,
    "enter_language": head + b"@PJL ENTER LANGUAGE=PCLXL\r\n" + b"P" * 64 + trailer,
    "job_information": head + b"@PJL ENTER LANGUAGE=PCLXL\n" + b"P" * 64 + info,
    "long_line": head + b"@PJL COMMENT " + b"c" * 1011 + b"\r\n@PL>X\n" + b"P" * 8 + trailer,
    "uel_at_the_edge": head + b"@PL>X\n" + b"P" * 8 + uel + b"x" * (1024 - len(uel)),
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
