#!/usr/bin/env bash
# Draws the sample printer's dialogs for a person to look at, one PNG each, named by template, under out/gallery/:
#   out/gallery/<build>/<sheets>/TEMPLATE.png  every page of the document and device sheets of the print and fax
#                                               builds, as the driver shows it (current values selected), and every
#                                               sub-dialog, which scripts/gallery/<build>-<sheets>.actions opens from
#                                               its page, draws with its values and closes (a template drawn
#                                               again in the same run is TEMPLATE-2.png, -3 ...)
#   out/gallery/templates/TEMPLATE.png         every dialog template of the resource file laid out alone (the
#                                               sub-dialogs among them, without values)
# The sheets' messages, faults and layout findings (overlaps and cut texts as shown) go to
# out/gallery/<build>-<sheets>.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
bin=./build/release/bin
root=out/gallery/var
rm -rf out/gallery
mkdir -p out/gallery

# Every page drawn and checked, then the sub-dialogs of scripts/gallery/, then cancel.
for build in print fax; do
  for sheets in document device; do
    folder=out/gallery/$build/$sheets
    actions=out/gallery/$build-$sheets.actions
    {
      echo "snapshot pages"
      echo "layout pages"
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
  findings=$(grep -c '^layout' "$log" || true)
  if [ "$findings" -gt 0 ]; then echo "  $log: $findings layout finding(s)"; fi
done
