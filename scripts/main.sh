#!/usr/bin/env bash
# Sets up, builds the release driver and runs the main job: the document sheets of the sample printer closed with
# OK give the job's DEVMODE (out/devmode.bin), and the sample document is printed with it and built-in stamp 1
# through the driver's document events and renderer. The job asks for two copies with per-copy job headers
# (setting 1333, which the sample printer leaves off), so that the user interface writes each copy's PJL header
# and the renderer prints with them.
# What comes out: the spool job (out/job.prn), its listing (out/job.txt) and its pages as PNG (out/pages/); the
# terminal gets a short summary. The settings that differ from the defaults are the job's PJL settings that a
# job printed with the printer's defaults (out/defaults/) does not have.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
bin=./build/release/bin
mkdir -p out
rm -rf out/pages out/defaults
mkdir -p out/pages out/defaults

"$bin/mirelhost" sheets document --root out/var --actions data/sample_document/sheets.actions \
  --devmode out/devmode.bin >out/sheets.txt
"$bin/mirelhost" --root out/var --out out/job.prn --script data/sample_document/sample.script \
  --job-devmode out/devmode.bin --stamp 1 \
  --set 1333=1 --set 12=2 "$@" >out/job.txt
"$bin/jobdump" --png out/pages out/job.prn 2>out/pages/jobdump.txt || true
"$bin/mirelhost" --root out/var --out out/defaults/job.prn --script data/sample_document/sample.script \
  >out/defaults/job.txt

# The job's PJL settings, one "NAME=VALUE" a line, without the listing's offsets.
pjl_settings() {
  grep -o '@PJL SET [^"]*' "$1" | sed 's/^@PJL SET //; s/ *= */=/' | sort -u
}

pages=$(find out/pages -name 'page-*.png' | wc -l)
bytes=$(stat -c %s out/job.prn)
echo
echo "main job: ${pages} page(s), ${bytes} bytes"
echo "settings that differ from the defaults (PJL):"
changed=$(comm -23 <(pjl_settings out/job.txt) <(pjl_settings out/defaults/job.txt))
if [ -n "$changed" ]; then
  sed 's/^/  /' <<<"$changed"
else
  echo "  (none)"
fi
echo "asked of the driver: built-in stamp 1, setting 1333=1 (per-copy job headers), 12=2 (two copies)${*:+, $*}"
if grep -q 'fault' out/sheets.txt; then
  echo "the sheets reported faults: see out/sheets.txt"
fi
if [ -s out/pages/jobdump.txt ]; then
  echo "the job reader noted: $(head -1 out/pages/jobdump.txt) (all in out/pages/jobdump.txt)"
fi
echo "files:"
echo "  out/devmode.bin   the DEVMODE the document sheets wrote after OK (their messages: out/sheets.txt)"
echo "  out/job.prn       the spool job"
echo "  out/job.txt       its listing: PJL lines and operators with their byte offsets"
echo "  out/pages/        its pages as PNG (page-NNN.png)"
