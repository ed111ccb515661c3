#!/usr/bin/env bash
# Draws the sample printer's dialogs for a person to look at, one PNG each, named by template, under out/gallery/:
#   out/gallery/<build>/<sheets>/TEMPLATE.png  every page of the document and device sheets of the print and fax
#                                               builds, as the driver shows it (current values selected), and the
#                                               sub-dialogs a script scripts/gallery/<build>-<sheets>.actions opens
#                                               with "click ID" and "snapshot" lines, when there is one
#   out/gallery/templates/TEMPLATE.png         every dialog template of the resource file laid out alone (the
#                                               sub-dialogs among them, without values)
# The sheets' messages and faults go to out/gallery/<build>-<sheets>.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
bin=./build/release/bin
root=out/gallery/var
rm -rf out/gallery
mkdir -p out/gallery

# Every page, then what the sheet's own script in scripts/gallery/ (if any) opens and draws, then cancel.
for build in print fax; do
  for sheets in document device; do
    folder=out/gallery/$build/$sheets
    actions=out/gallery/$build-$sheets.actions
    {
      if [ "$sheets" = document ]; then echo "answer ok  # the start-up warning, when the sample shows one"; fi
      echo "snapshot pages"
      if [ -f "scripts/gallery/$build-$sheets.actions" ]; then cat "scripts/gallery/$build-$sheets.actions"; fi
      echo "cancel"
    } >"$actions"
    "$bin/mirelhost" sheets "$sheets" --interface "$build" --root "$root" --actions "$actions" \
      --snapshot "$folder" --devmode out/gallery/devmode.bin >"out/gallery/$build-$sheets.txt" 2>&1 || true
  done
done
"$bin/mirelhost" templates --root "$root" --snapshot out/gallery/templates >out/gallery/templates.txt 2>&1 || true

count=$(find out/gallery -name '*.png' | wc -l)
echo "gallery: $count pictures under out/gallery/ (sheets by build, every template alone in out/gallery/templates/)"
for log in out/gallery/*.txt; do
  faults=$(grep -c '^fault' "$log" || true)
  if [ "$faults" -gt 0 ]; then echo "  $log: $faults fault line(s)"; fi
done
