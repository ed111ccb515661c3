#!/usr/bin/env bash
# Seeds for favorites_file_fuzz: export files of the sample model, with settings, margins and an SPInfo block.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, sys
corpus = sys.argv[1]
head = ("[Header]\r\nModel Name=Mirel C4520 MFP\r\nDRVVersion=8656\r\nDDMVersion={ddm}\r\nDDDVersion=33619968\r\n"
        "FavoriteFileVersion=100\r\nLang=1033\r\nSel Name=Trip\r\n"
        "[Sel Comment]\r\nSize=16\r\nString1=one\r\nString2=two\r\nString3=three\r\nNum=3\r\n")
seeds = {
    "plain": head.format(ddm=21016).encode(),
    "settings": (head.format(ddm=21016) + "[387]\r\nData=1\r\n[16]\r\nData=3\r\n"
                 "[Paper Margin]\r\n256=L50,R46,T46,B60\r\n").encode(),
    "old_keys": (head.format(ddm=20482) + "[449]\r\nData=1\r\n").encode(),
    "binary": (head.format(ddm=21016) + "[BinarySize]\r\nSPInfo=4\r\n").encode() + b"[Binary]\r\nSPD\x01",
}
for name, data in seeds.items():
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
PY
