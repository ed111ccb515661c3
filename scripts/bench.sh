#!/usr/bin/env bash
# Measures the driver against Ghostscript on the sample document. Builds the bench preset, prints the sample
# with the host on the installed sample printer, converts the same drawing script into an equivalent
# PostScript program (tools/scriptps) and has Ghostscript's pxlcolor device write it at the same resolution.
# Both are measured in the same run: CPU seconds (user + system) of the printing process, best of several runs,
# and the bytes of each job. Then prints the ratios, with the JPEG ratio (cmp_CompressJpeg against plain
# libjpeg-turbo on the sample's photo) from the image benchmark.
#
# The sample printer prints images uncompressed by default (its image-compression setting 330 is "none"); the
# host is measured with that default and again with JPEG chosen in the printer's preferences.
#
#   MIREL_BENCH_RUNS  runs of each measurement, the best counts (default 5)
#   MIREL_BENCH_JOBS  build jobs (default: the number of processors)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

runs=${MIREL_BENCH_RUNS:-5}
jobs=${MIREL_BENCH_JOBS:-$(nproc)}
script=data/sample_document/sample.script
dpi=600
out="$PWD/build/bench/sample"
bin=build/bench/bin

# Ghostscript from the distribution, for this measurement only.
if ! command -v gs >/dev/null 2>&1; then
  echo "bench: installing ghostscript" >&2
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends ghostscript
fi

# The benchmarks need no 32-bit library.
cmake --preset bench -DMIREL_WITH32=OFF >/dev/null
cmake --build --preset bench -j "$jobs"

rm -rf "$out"
mkdir -p "$out"

# CPU seconds (user + system) of one run of the command; its output goes to the log.
cpu_seconds() {
  local log=$1
  shift
  /usr/bin/time -f "%U %S" -o "$out/time.txt" "$@" >"$log" 2>&1 || {
    echo "bench: failed: $*" >&2
    cat "$log" >&2
    exit 1
  }
  awk '{ printf "%.3f\n", $1 + $2 }' "$out/time.txt"
}

# The best (smallest) of `runs` runs.
best_cpu() {
  local log=$1 best="" t
  shift
  for _ in $(seq "$runs"); do
    t=$(cpu_seconds "$log" "$@")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

# The host's command line printing the sample into $out/NAME.prn.
host() {
  echo "$bin/mirelhost" --root "$out/var" --out "$out/$1.prn" --script "$script"
}

# The first run installs the printer and stores its settings; it is not measured.
$(host default) >"$out/install.log" 2>&1 || { cat "$out/install.log" >&2; exit 1; }
host_default_cpu=$(best_cpu "$out/host-default.log" $(host default))
host_default_bytes=$(stat -c %s "$out/default.prn")

# The same printer with JPEG image compression chosen.
"$bin/mirelsetting" --root "$out/var" 330=2
host_jpeg_cpu=$(best_cpu "$out/host-jpeg.log" $(host jpeg))
host_jpeg_bytes=$(stat -c %s "$out/jpeg.prn")
grep -m1 ' Cq ' "$out/host-jpeg.log" | sed 's/^/bench: page 3 with JPEG chosen: /' >&2 || true

# The same document as PostScript, its fonts found through a font map of the same TrueType files.
"$bin/scriptps" --fontmap "$out/Fontmap" "$script" "$out/sample.ps"
gs_cpu=$(best_cpu "$out/gs.log" gs -q -dNOPAUSE -dBATCH -dSAFER -sFONTMAP="$out/Fontmap" -sDEVICE=pxlcolor \
  -r"$dpi" -sOutputFile="$out/sample.pxl" "$out/sample.ps")
gs_bytes=$(stat -c %s "$out/sample.pxl")

# The JPEG path: mean CPU time of each benchmark over the repetitions.
"$bin/image_paths_bench" --benchmark_filter='BM_CompressJpegMemoryStore|BM_PlainLibjpegTurbo' \
  --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true --benchmark_format=json \
  >"$out/jpeg.json" 2>"$out/jpeg.log"
read -r driver_jpeg plain_jpeg < <(python3 - "$out/jpeg.json" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
def mean(name):
    return next(b["cpu_time"] for b in runs if b["run_name"] == name and b.get("aggregate_name") == "mean")
print(mean("BM_CompressJpegMemoryStore"), mean("BM_PlainLibjpegTurbo"))
EOF
)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g ? "meets" : "misses") }'; }

echo
echo "sample document at $dpi dpi, best of $runs runs"
printf '  %-40s %10s %12s\n' "" "CPU s" "job bytes"
printf '  %-40s %10s %12s\n' "host, default settings (no compression)" "$host_default_cpu" "$host_default_bytes"
printf '  %-40s %10s %12s\n' "host, JPEG image compression" "$host_jpeg_cpu" "$host_jpeg_bytes"
printf '  %-40s %10s %12s\n' "Ghostscript $(gs --version) pxlcolor" "$gs_cpu" "$gs_bytes"
printf '  JPEG of the 1200 x 1600 photo: cmp_CompressJpeg %.2f ms, plain libjpeg-turbo %.2f ms\n' "$driver_jpeg" "$plain_jpeg"
echo
r_cpu=$(ratio "$host_jpeg_cpu" "$gs_cpu")
r_bytes=$(ratio "$host_jpeg_bytes" "$gs_bytes")
r_jpeg=$(ratio "$driver_jpeg" "$plain_jpeg")
echo "ratios (JPEG chosen)                 goal    result"
printf '  host CPU / Ghostscript CPU    %6s  <= 1.0  %s\n' "$r_cpu" "$(verdict "$r_cpu" 1.0)"
printf '  host bytes / Ghostscript bytes %5s  <= 0.3  %s\n' "$r_bytes" "$(verdict "$r_bytes" 0.3)"
printf '  cmp_CompressJpeg / libjpeg    %6s  <= 1.2  %s\n' "$r_jpeg" "$(verdict "$r_jpeg" 1.2)"
printf '  (default settings: CPU %s, bytes %s)\n' "$(ratio "$host_default_cpu" "$gs_cpu")" \
  "$(ratio "$host_default_bytes" "$gs_bytes")"
