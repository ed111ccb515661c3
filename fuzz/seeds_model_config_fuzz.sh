#!/usr/bin/env bash
# Seeds for model_config_fuzz: the sample configuration, and a small file with a [default] section, a group
# switch, display flags and a DEVMODE-emulation section with value pairs.
set -euo pipefail
corpus="$2"
here="$(cd "$(dirname "$0")" && pwd)"
cp "$here/../data/sample_config/MIRELSMP.cfg" "$corpus/sample"
cat >"$corpus/small" <<'CFG'
[default]
COMMENT=other
ColorMode.enforced=mono
duplex.display=dimout
staple.display=hide
USE_SPECIAL1=on
[DME,1]
collate.merge=0
bin.merge=1
bin.WindowsValue=1
bin.DriverValue=7
media.mode=2
fields.remove=0x100
formdb.mode=0
CFG
