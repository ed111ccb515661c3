#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for a fixed number of inputs (default
# 20000; the seed corpora under fuzz/corpus/<target> and fuzz/seeds_<target>.sh first, with fuzz/<target>.dict as
# its dictionary when there is one), MIREL_FUZZ_JOBS targets at a time (default 2); fails on any finding. A fixed count gives every target the same work however busy the
# machine; MIREL_FUZZ_MAX_SECONDS (default 20) still bounds a slow target, so no step takes longer than before.
# MIREL_FUZZ_CMAKE_ARGS adds configuration arguments, MIREL_JOBS sets the build's parallelism (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-20000}"
build=build/fuzz
# Line tables are all the sanitizers' reports need; -O1 is the usual level of fuzzing builds. Both keep the
# objects small and quick to build.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIREL_FUZZ=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DMIREL_TESTS=OFF -DMIREL_WITH32=OFF -DMIREL_SANITIZE=ON ${MIREL_FUZZ_CMAKE_ARGS:-} >/dev/null
targets=$(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')
# The seeds are built by the data tools of the same build (the sample model pair, the resource file's glyph set).
cmake --build "$build" --target $targets sample_model mirelres -j "${MIREL_JOBS:-2}"

# Targets whose inputs cost far more than the others' (a whole device enabled, stores written and read, a file
# loaded as a module) run fewer inputs, so that each takes about ten seconds of one core at the default count;
# the numbers scale with the count asked for.
slow_runs="createdc_devmode_fuzz=70 printer_store_fuzz=400 model_config_fuzz=1000
  resource_container_fuzz=4000 cover_form_fuzz=2000 host_script_fuzz=4000 ppm_image_fuzz=6000"
runs_of() {
  local entry
  for entry in $slow_runs; do
    if [ "${entry%%=*}" = "$1" ]; then
      echo $(( (${entry#*=} * runs + 19999) / 20000 ))
      return
    fi
  done
  echo "$runs"
}

# Runs one target in build/fuzz/fuzz-work/<target>; its log is log.txt there, "failed" marks a finding.
fuzz_one() {
  local t="$1" work="$build/fuzz-work/$1" count
  count=$(runs_of "$t")
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  if [ -d "fuzz/corpus/$t" ]; then cp -r "fuzz/corpus/$t/." "$work/corpus/"; fi
  if [ -x "fuzz/seeds_$t.sh" ]; then bash "fuzz/seeds_$t.sh" "$build" "$work/corpus"; fi
  echo "fuzzing $t for $count runs"
  # A target's dictionary (fuzz/<target>.dict) gives the mutations the words of its format.
  local dict=()
  if [ -f "fuzz/$t.dict" ]; then dict=(-dict="fuzz/$t.dict"); fi
  if ! "$build/bin/$t" -runs="$count" -max_total_time="${MIREL_FUZZ_MAX_SECONDS:-20}" -timeout=10 "${dict[@]}" \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" \
      >"$work/log.txt" 2>&1; then
    touch "$work/failed"
  fi
}
export build runs slow_runs
export -f fuzz_one runs_of
printf '%s\n' $targets | xargs -P "${MIREL_FUZZ_JOBS:-2}" -I{} bash -c 'set -euo pipefail; fuzz_one "$1"' _ {} || true

status=0
for t in $targets; do
  work="$build/fuzz-work/$t"
  if [ -e "$work/failed" ] || [ ! -e "$work/log.txt" ]; then
    echo "fuzz target $t found a problem (or could not run):"
    tail -n 60 "$work/log.txt" 2>/dev/null || true
    status=1
  else
    # The executions and the time each target took, from libFuzzer's final statistics.
    runs_done=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt")
    seconds=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$work/log.txt" | grep -o 'in [0-9]*' | tr -dc 0-9 || true)
    echo "$t: ${runs_done:-?} runs in ${seconds:-?} s"
  fi
done
exit $status
