#!/usr/bin/env bash
# Sets up, builds the release driver and runs the main job: the sample document printed through the driver on
# the sample printer, its spool job copied to out/job.prn and listed on stdout.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
mkdir -p out
./build/release/bin/mirelhost --root out/var --out out/job.prn --script data/sample_document/sample.script "$@"
