#!/usr/bin/env bash
# Seeds for host_script_fuzz: the sample document's first lines, and short scripts that use every command.
set -euo pipefail
corpus="$2"
here="$(cd "$(dirname "$0")" && pwd)"
head -n 12 "$here/../data/sample_document/sample.script" >"$corpus/sample_head"
cat >"$corpus/objects" <<'SCRIPT'
pen 0.5 20 40 160 dash square bevel
brush hatch 3 0 128 0
font "Sans" 12 bold italic
textcolor 10 20 30
bkcolor 255 255 255
bkmode opaque
rop2 13
align center bottom
text 20 30 "Mixed \"quoted\" text"
SCRIPT
cat >"$corpus/shapes" <<'SCRIPT'
save
clip 5 5 100 100
line 0 0 50 60
polyline 1 2 30 40 50 10
polygon 10 10 40 10 25 40
bezier 0 0 10 20 30 40 50 50
rect 10 10 40 40
ellipse 20 20 60 50
patblt 0 0 10 10
fillrect 5 5 15 15
restore
moveto 3 3
lineto 40 5
SCRIPT
cat >"$corpus/paths" <<'SCRIPT'
beginpath
moveto 10 10
lineto 50 10
lineto 30 40
closefigure
endpath
strokeandfillpath
beginpath
rect 5 5 25 25
endpath
clippath
fillpath
strokepath
SCRIPT
cat >"$corpus/images" <<'SCRIPT'
image 10 10 60 60 ppm a.ppm
image 0 0 40 30 photo 32 24 7
escape 4096 0a0b0c0d
repeat 3 2 12.5 14 rect 1 1 5 5
page
SCRIPT
