#!/usr/bin/env bash
# Seeds for printer_store_fuzz, in its record form (u8 name, u8 type, u16 size, bytes): a whole chunked printer
# data record (size and seven zero chunks of 768 bytes and the eighth of 64), a font table in two chunks whose
# size disagrees with them, a fax list size alone, and per-user blocks with their sizes.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
BINARY, DWORD, SZ = 0, 1, 2
def rec(name, kind, data):
    return struct.pack("<BBH", name, kind, len(data)) + data
def dword(v):
    return struct.pack("<I", v)
# Names by their index in the target's list; the chunks 3-6 of PrinterData are not in it, so the whole record
# is written under the names it has and reads back as missing chunks.
table = "Arial\0Device A\0Times\0Device B\0\0".encode("utf-16-le")
seeds = {
    "printer_data": rec(5, DWORD, dword(5440)) + rec(6, BINARY, bytes(768)) + rec(7, BINARY, bytes(768))
                    + rec(8, BINARY, bytes(768)) + rec(9, BINARY, bytes(64)),
    "font_table": rec(0, DWORD, dword(len(table) + 10)) + rec(1, BINARY, table[:40]) + rec(2, BINARY, table[40:]),
    "fax_size": rec(15, DWORD, dword(76032)) + rec(16, BINARY, b"FDRL001\0" + bytes(100)),
    "user_blocks": rec(33, DWORD, dword(24)) + rec(34, BINARY, bytes(24)) + rec(35, DWORD, dword(8))
                   + rec(36, BINARY, b"TMBINFO\0") + rec(32, BINARY, struct.pack("<H", 4) + bytes(982)),
}
for n, data in seeds.items():
    open(os.path.join(corpus, n), "wb").write(data)
PY
