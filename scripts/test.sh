#!/usr/bin/env bash
# Sets up, builds the test configuration (sanitizers on, warnings as errors) and runs every test; then prints the
# twenty slowest tests, so that where the time goes stays in sight.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset test >/dev/null
cmake --build --preset test
junit=build/test/ctest-results.xml
rm -f "$junit"
status=0
ctest --preset test -j "$(nproc)" --output-junit "$PWD/$junit" || status=$?
if [ -s "$junit" ]; then
  python3 - "$junit" <<'PY'
import sys
import xml.etree.ElementTree as ET
cases = [(float(c.get("time") or 0), c.get("name")) for c in ET.parse(sys.argv[1]).iter("testcase")]
cases.sort(reverse=True)
print(f"The twenty slowest of {len(cases)} tests ({sum(t for t, _ in cases):.0f} s in all):")
for seconds, name in cases[:20]:
    print(f"{seconds:8.2f} s  {name}")
PY
fi
exit $status
