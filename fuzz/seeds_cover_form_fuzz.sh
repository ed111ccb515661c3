#!/usr/bin/env bash
# Seeds for cover_form_fuzz: the sample model's cover form, and the same form cut in its last operator.
set -euo pipefail
build="$1"
corpus="$2"
here="$(cd "$(dirname "$0")" && pwd)"
form="$here/../data/sample_model/MIRELCVR.FRM"
cp "$form" "$corpus/sample"
head -c $(( $(stat -c %s "$form") - 3 )) "$form" >"$corpus/cut"
