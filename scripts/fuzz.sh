#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for a bounded time (seconds, default 20),
# starting from the seed corpora under fuzz/corpus/<target> and fuzz/seeds_<target>.sh; fails on any finding.
# MIREL_FUZZ_CMAKE_ARGS adds configuration arguments, MIREL_JOBS sets the build's parallelism (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIREL_FUZZ=ON \
  -DMIREL_TESTS=OFF -DMIREL_WITH32=OFF -DMIREL_SANITIZE=ON ${MIREL_FUZZ_CMAKE_ARGS:-} >/dev/null
targets=$(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')
# The seeds are built by the data tools of the same build (the sample model pair).
cmake --build "$build" --target $targets sample_model -j "${MIREL_JOBS:-2}"
status=0
for t in $targets; do
  work="$build/fuzz-work/$t"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  if [ -d "fuzz/corpus/$t" ]; then cp -r "fuzz/corpus/$t/." "$work/corpus/"; fi
  if [ -x "fuzz/seeds_$t.sh" ]; then bash "fuzz/seeds_$t.sh" "$build" "$work/corpus"; fi
  echo "fuzzing $t for ${seconds}s"
  if ! "$build/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log.txt" 2>&1; then
    echo "fuzz target $t found a problem:"
    tail -n 60 "$work/log.txt"
    status=1
  fi
done
exit $status
