#!/usr/bin/env bash
# Sets up, builds the release driver and runs the main job: the document sheets of the sample printer closed with
# OK give the job's DEVMODE (out/devmode.bin), and the sample document is printed with it and built-in stamp 1
# through the driver's document events and renderer; its spool job is copied to out/job.prn and listed on stdout.
# The job asks for two copies with per-copy job headers (setting 1333, which the sample printer leaves off), so
# that the user interface writes each copy's PJL header and the renderer prints with them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
mkdir -p out
./build/release/bin/mirelhost sheets document --root out/var --actions data/sample_document/sheets.actions \
  --devmode out/devmode.bin
./build/release/bin/mirelhost --root out/var --out out/job.prn --script data/sample_document/sample.script \
  --job-devmode out/devmode.bin --stamp 1 \
  --set 1333=1 --set 12=2 "$@"
