#!/usr/bin/env bash
# Seeds for createdc_devmode_fuzz: the DEVMODEs of devmode_merge_fuzz (every origin and accepted size).
set -euo pipefail
bash "$(cd "$(dirname "$0")" && pwd)/seeds_devmode_merge_fuzz.sh" "$@"
