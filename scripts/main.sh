#!/usr/bin/env bash
# Sets up, builds the release driver and runs the main job: the sample document printed with the sample
# model into a job file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
mkdir -p out
./build/release/bin/mirelhost --root out/var --out out/job.prn "$@"
