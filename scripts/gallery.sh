#!/usr/bin/env bash
# Draws the sample printer's dialogs for a person to look at, one PNG each, named by template, under out/gallery/:
#   out/gallery/<build>/<sheets>/TEMPLATE.png  every page of the document and device sheets of the print and fax
#                                               builds, as the driver shows it (current values selected), and every
#                                               sub-dialog, which scripts/gallery/<build>-<sheets>.actions opens from
#                                               its page, draws with its values and closes (a template drawn
#                                               again in the same run is TEMPLATE-2.png, -3 ...)
#   out/gallery/<build>-<variant>/<sheets>/    the same for a model the sample is not: scripts/gallery/NAME.variant
#                                               changes a few header items or records of the sample's source, and
#                                               scripts/gallery/<build>-<sheets>.NAME.actions opens the sub-dialogs
#                                               only that model has
#   out/gallery/print/job/TEMPLATE.png         the dialogs the start of a printed document shows
#                                               (scripts/gallery/print-job.actions)
#   out/gallery/templates/TEMPLATE.png         every dialog template of the resource file laid out alone (the
#                                               sub-dialogs among them, without values)
# The sheets' messages, faults and layout findings (what the layout check sees as broken on the dialogs as shown)
# go to out/gallery/<build>-<sheets>.txt (<build>-<variant>-<sheets>.txt, print-job.txt); a fault or a finding
# that tests/ui/dialog_layout_allow.txt does not list fails the script after every picture is drawn.
# MIREL_GALLERY_BUILD=build/test draws with a build folder already built instead of building the release.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${MIREL_GALLERY_BUILD:-}
if [ -z "$build_dir" ]; then
  bash scripts/setup.sh
  cmake --preset release >/dev/null
  cmake --build --preset release
  build_dir=./build/release
fi
bin=$build_dir/bin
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

# Every variant model built into a copy of the driver folder (linked where the file system allows), then the
# sheets its actions name drawn as above, each on a printer of its own.
driver=$PWD/out/gallery/driver
mkdir -p "$driver" out/gallery/variants
for file in "$build_dir"/driver/*; do
  if [ -f "$file" ]; then ln -f "$file" "$driver/" 2>/dev/null || cp "$file" "$driver/"; fi
done
for variant_file in scripts/gallery/*.variant; do
  variant=$(basename "$variant_file" .variant)
  python3 scripts/gallery/model_variant.py data/sample_model/MIRELSMP.json "$variant_file" \
    "out/gallery/variants/$variant.json" data/sample_model/MIRELSMP.pictures "out/gallery/variants/$variant.pictures"
  "$bin/mdbbuild" --pictures "out/gallery/variants/$variant.pictures" "out/gallery/variants/$variant.json" "$driver" \
    out/gallery/variants
  model=$(sed -n 's/^file "\(.*\)"$/\1/p' "$variant_file")
  strings=$(sed -n 's/^strings "\(.*\)"$/\1/p' "$variant_file")
  if [ -n "$strings" ]; then "$bin/rescomp" -o "$driver/$strings" "out/gallery/variants/$strings.rcs"; fi
  for build_kind in print fax; do
    for sheets in document device; do
      source_actions=scripts/gallery/$build_kind-$sheets.$variant.actions
      if [ ! -f "$source_actions" ]; then continue; fi
      actions=out/gallery/$build_kind-$variant-$sheets.actions
      { echo "snapshot pages"; echo "layout pages"; cat "$source_actions"; echo "cancel"; } >"$actions"
      "$bin/mirelhost" sheets "$sheets" --interface "$build_kind" --root "$root" --driver "$driver" \
        --model "$model" --printer "Mirel $variant" --actions "$actions" \
        --snapshot "out/gallery/$build_kind-$variant/$sheets" \
        >"out/gallery/$build_kind-$variant-$sheets.txt" 2>&1 || true
    done
  done
done

# The print-time authentication dialog, which the start of a printed document opens when the job asks for it.
"$bin/mirelhost" --root "$root" --script data/sample_document/sample.script --set 5203=1 --set 5164=1 \
  --actions scripts/gallery/print-job.actions --snapshot out/gallery/print/job --out out/gallery/print-job.prn \
  --no-listing >out/gallery/print-job.txt 2>&1 || true
"$bin/mirelhost" templates --root "$root" --snapshot out/gallery/templates >out/gallery/templates.txt 2>&1 || true

count=$(find out/gallery -name '*.png' | wc -l)
echo "gallery: $count pictures under out/gallery/ (sheets by build, every template alone in out/gallery/templates/)"
# A finding the reviewed allow-list (tests/ui/dialog_layout_allow.txt, "<template> <kind> <ids>") does not name,
# or a fault (a dialog that did not open, a control not found), fails the gallery.
allowed=$(sed -e 's/#.*//' -e 's/^live //' -e 's/ *$//' tests/ui/dialog_layout_allow.txt | grep -v '^$' || true)
failed=0
for log in out/gallery/*.txt; do
  faults=$(grep -c '^fault' "$log" || true)
  if [ "$faults" -gt 0 ]; then
    echo "  $log: $faults fault line(s)"
    grep '^fault' "$log" | sed 's/^/    /'
    failed=1
  fi
  while IFS= read -r finding; do
    key=${finding#layout }
    key=${key%%:*}
    if ! grep -qxF -- "$key" <<<"$allowed"; then
      echo "  $log: $finding"
      failed=1
    fi
  done < <(grep '^layout ' "$log" || true)
done
if [ "$failed" -ne 0 ]; then
  echo "gallery: the pages and dialogs above show what a person would see as broken" >&2
  exit 1
fi
