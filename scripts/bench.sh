#!/usr/bin/env bash
# Measures the driver against Ghostscript like for like, as documents grow. Builds the bench preset, makes the
# documents (the sample's three pages cycled to 1, 10, 100 and 1,000 pages; one page holding the sample's photo at
# 600 x 800, 1200 x 1600 and 2400 x 3200), prints each with the host on the installed sample printer and has
# Ghostscript's pxlcolor device write the same drawing (converted by tools/scriptps) at the same resolution.
#
# Two modes, each against its like: the host's default settings (images uncompressed, setting 330 "none")
# against Ghostscript's default, and the host with JPEG chosen in the printer's preferences (330=2) against
# Ghostscript with -dCompressMode=2 (JPEG).
#
# Each row runs the pair (host, Ghostscript) MIREL_BENCH_RUNS times, interleaved and alternating which goes
# first, so that both sides see the same load; the ratio of each pair is taken and the median of those ratios
# reported with their spread (lowest-highest). Per side: CPU seconds (user + system of the whole process),
# peak resident memory (/usr/bin/time's maximum resident set size) and the bytes of the job, each the median
# of its runs. The host's spread of CPU in a row (max / min) is printed too: a steady cost has it near 1.
#
# Both sides' outputs are checked after each row, a row whose job is not sound fails the run: the host's job is
# listed by jobdump (it must read to the end-of-job with one page start a page of the document) and, with JPEG,
# for documents of at most ten pages drawn by it, every image decoding without a word from the JPEG decoder;
# Ghostscript's output stream is read token by token to its session's end, its pages counted. Job files and the
# spool roots are removed as the run goes and when it ends.
#
#   MIREL_BENCH_RUNS  pairs per row (default 5)
#   MIREL_BENCH_JOBS  build jobs (default: the number of processors)
#   MIREL_BENCH_ROWS  rows to run, space-separated names (default: all; see `rows` below)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

runs=${MIREL_BENCH_RUNS:-5}
jobs=${MIREL_BENCH_JOBS:-$(nproc)}
sample=data/sample_document/sample.script
dpi=600
out="$PWD/build/bench/runs"
bin=build/bench/bin
rows=(${MIREL_BENCH_ROWS:-pages-1 pages-10 pages-100 pages-1000 photo-600x800 photo-1200x1600 photo-2400x3200})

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
# The spool roots and job files run to gigabytes at 1,000 pages: none outlives the run.
cleanup() { rm -rf "$out"/var-* "$out"/*.prn "$out"/*.pxl "$out"/png; }
trap cleanup EXIT

# ---- Documents -------------------------------------------------------------------------------------------------

# The sample's pages cycled to $2 pages into $1: the pages are the runs of lines between the "page" lines, each
# with the drawing state it sets up itself.
cycled_document() {
  awk -v want="$2" '
    BEGIN { n = 0 }
    $0 == "page" { n++; next }
    { body[n] = body[n] $0 "\n" }
    END {
      count = n + 1
      for (i = 0; i < want; i++) {
        if (i > 0) print "page"
        printf "%s", body[i % count]
      }
    }' "$sample" >"$1"
}

# One page with the sample's photo at $2 x $3 pixels into $1, over the same area of the page.
photo_document() {
  printf '# One page: a %s x %s photo-like RGB image over most of the page.\nimage 40 40 556 728 photo %s %s 7\n' \
    "$2" "$3" "$2" "$3" >"$1"
}

document() {
  local name=$1 file="$out/$1.script"
  case $name in
    pages-*) cycled_document "$file" "${name#pages-}" ;;
    photo-*) local size=${name#photo-}; photo_document "$file" "${size%x*}" "${size#*x}" ;;
    *) echo "bench: unknown row $name" >&2; exit 1 ;;
  esac
  "$bin/scriptps" --fontmap "$out/Fontmap" "$file" "$out/$name.ps"
}

# ---- Checking the outputs --------------------------------------------------------------------------------------

# The number of pages of document $1.
pages_of() {
  case $1 in
    pages-*) echo "${1#pages-}" ;;
    *) echo 1 ;;
  esac
}

# The host's job $1 of document $2 in mode $3: listed to its end with one page start (Ec) a page; a JPEG job of at
# most ten pages is drawn, and the JPEG decoder must not say a word (corrupt data is only a warning to it).
check_host() {
  local job=$1 want
  want=$(pages_of "$2")
  local listed
  listed=$("$bin/jobdump" "$job" | awk '$2 == "Ec" { n++ } /@EOJ/ { end = 1 } END { print n + 0, end + 0 }') || {
    echo "bench: jobdump cannot read $job" >&2; exit 1; }
  if [ "$listed" != "$want 1" ]; then
    echo "bench: $job: pages and end-of-job \"$listed\", expected \"$want 1\"" >&2
    exit 1
  fi
  if [ "$3" = jpeg ] && [ "$want" -le 10 ]; then
    rm -rf "$out/png"
    mkdir -p "$out/png"
    if ! "$bin/jobdump" --png "$out/png" --dpi 50 "$job" 2>"$out/png.log" >/dev/null || [ -s "$out/png.log" ]; then
      echo "bench: $job does not draw cleanly:" >&2
      head -5 "$out/png.log" >&2
      exit 1
    fi
    rm -rf "$out/png"
  fi
}

# Ghostscript's output stream $1 of document $2: every token read (data types, arrays, attribute ids, embedded
# data, operators) from the stream header to the session's end, one BeginPage and one EndPage a page.
check_gs() {
  python3 - "$1" "$(pages_of "$2")" <<'PY'
import mmap, re, struct, sys
path, want = sys.argv[1], int(sys.argv[2])
with open(path, "rb") as f:
    data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
# The stream header: a line ") <name>;<protocol>;<revision>..." after the job-language lines.
header = re.search(rb"\) [^;\n]*;\d+;\d+[^\n]*\n", data)
if header is None:
    sys.exit(f"bench: {path}: no stream header")
i = header.end()
size = [1, 2, 4, 2, 4, 4]  # ubyte, uint16, uint32, sint16, sint32, real32
begins = ends = 0
end = len(data)
ended = False
while i < end:
    t = data[i]
    i += 1
    if 0xC0 <= t <= 0xC5:
        i += size[t - 0xC0]
    elif 0xC8 <= t <= 0xCD:
        n_tag = data[i]
        if n_tag == 0xC0:
            n = data[i + 1]; i += 2
        elif n_tag == 0xC1:
            n = struct.unpack_from("<H", data, i + 1)[0]; i += 3
        else:
            sys.exit(f"bench: {path}: bad array length tag at {i}")
        i += n * size[t - 0xC8]
    elif 0xD0 <= t <= 0xD5:
        i += 2 * size[t - 0xD0]
    elif 0xE0 <= t <= 0xE5:
        i += 4 * size[t - 0xE0]
    elif t == 0xF8:
        i += 1
    elif t == 0xF9:
        i += 2
    elif t == 0xFA:
        i += 4 + struct.unpack_from("<I", data, i)[0]
    elif t == 0xFB:
        i += 1 + data[i]
    elif 0x41 <= t <= 0xBF:
        if t == 0x43: begins += 1
        elif t == 0x44: ends += 1
        elif t == 0x42:
            ended = True
            break
    elif t in (0x00, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20):
        pass
    else:
        sys.exit(f"bench: {path}: unknown byte {t:#04x} at {i - 1}")
if not ended or i > end:
    sys.exit(f"bench: {path}: the stream ends before its session does")
if begins != want or ends != want:
    sys.exit(f"bench: {path}: {begins} page starts and {ends} page ends, expected {want}")
PY
}

# ---- Measuring -------------------------------------------------------------------------------------------------

# Runs the command once; prints "CPU-seconds peak-KiB". Its output goes to the log.
measure() {
  local log=$1
  shift
  /usr/bin/time -f "%U %S %M" -o "$out/time.txt" "$@" >"$log" 2>&1 || {
    echo "bench: failed: $*" >&2
    tail -20 "$log" >&2
    exit 1
  }
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$out/time.txt"
}

# The host's and Ghostscript's command lines for document $1 in mode $2 (default or jpeg). The host writes the
# job file without listing it: Ghostscript lists nothing either.
host_cmd() {
  echo "$bin/mirelhost" --no-listing --root "$out/var-$2" --out "$out/$1-$2.prn" --script "$out/$1.script"
}
gs_cmd() {
  local extra=""
  if [ "$2" = jpeg ]; then extra="-dCompressMode=2"; fi
  echo gs -q -dNOPAUSE -dBATCH -dSAFER -sFONTMAP="$out/Fontmap" -sDEVICE=pxlcolor $extra -r"$dpi" \
    -sOutputFile="$out/$1-$2.pxl" "$out/$1.ps"
}

# The printers: one root per mode, installed by a first run that is not measured.
cycled_document "$out/install.script" 1
for mode in default jpeg; do
  "$bin/mirelhost" --root "$out/var-$mode" --out "$out/install.prn" --script "$out/install.script" \
    >"$out/install.log" 2>&1 || { cat "$out/install.log" >&2; exit 1; }
done
"$bin/mirelsetting" --root "$out/var-jpeg" 330=2

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
lowest() { sort -g | head -1; }
highest() { sort -g | tail -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

results="$out/results.txt"
: >"$results"
printf '%-16s %-7s | %8s %8s %9s %12s | %8s %9s %12s | %-16s %-16s %-16s\n' row mode "host s" "max/min" "host MiB" \
  "host bytes" "gs s" "gs MiB" "gs bytes" "CPU ratio" "memory ratio" "bytes ratio"

for row in "${rows[@]}"; do
  document "$row"
  for mode in default jpeg; do
    : >"$out/pairs.txt"
    for i in $(seq "$runs"); do
      # Interleaved, alternating which side goes first.
      if [ $((i % 2)) -eq 1 ]; then
        h=$(measure "$out/host.log" $(host_cmd "$row" "$mode"))
        g=$(measure "$out/gs.log" $(gs_cmd "$row" "$mode"))
      else
        g=$(measure "$out/gs.log" $(gs_cmd "$row" "$mode"))
        h=$(measure "$out/host.log" $(host_cmd "$row" "$mode"))
      fi
      echo "$h $g" >>"$out/pairs.txt"
      # The spool file of each job (a 1,000-page job's is as large as the job).
      rm -f "$out/var-$mode"/spool/jobs/*.spl
    done
    hb=$(stat -c %s "$out/$row-$mode.prn")
    gb=$(stat -c %s "$out/$row-$mode.pxl")
    check_host "$out/$row-$mode.prn" "$row" "$mode"
    check_gs "$out/$row-$mode.pxl" "$row"
    rm -f "$out/$row-$mode.prn" "$out/$row-$mode.pxl"
    col() { awk -v c="$1" '{ print $c }' "$out/pairs.txt"; }
    cpu_ratios=$(awk '{ printf "%.4f\n", ($3 > 0 ? $1 / $3 : 0) }' "$out/pairs.txt")
    mem_ratios=$(awk '{ printf "%.4f\n", $2 / $4 }' "$out/pairs.txt")
    spread() { printf '%.2f (%.2f-%.2f)' "$(median <<<"$1")" "$(lowest <<<"$1")" "$(highest <<<"$1")"; }
    hmin=$(col 1 | lowest)
    hmax=$(col 1 | highest)
    printf '%-16s %-7s | %8.2f %8s %9.1f %12d | %8.2f %9.1f %12d | %-16s %-16s %-16s\n' "$row" "$mode" \
      "$(col 1 | median)" "$(ratio "$hmax" "$hmin")" "$(col 2 | median | awk '{ print $1 / 1024 }')" "$hb" \
      "$(col 3 | median)" "$(col 4 | median | awk '{ print $1 / 1024 }')" "$gb" \
      "$(spread "$cpu_ratios")" "$(spread "$mem_ratios")" "$(ratio "$hb" "$gb")" | tee -a "$results"
  done
done

# ---- Goals -----------------------------------------------------------------------------------------------------

field() { awk -v r="$1" -v m="$2" -v c="$3" '$1 == r && $2 == m { print $c }' "$results"; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r != "" && r <= g ? "meets" : "misses") }'; }
for pages in 100 1000; do
  grep -q "^pages-$pages " "$results" || continue
  echo
  printf 'goals at %-5s pages                                  result   goal\n' "$pages"
  for mode in default jpeg; do
    r=$(field "pages-$pages" "$mode" 13)
    printf '  host CPU / Ghostscript CPU, %-8s               %6s  <= 1.0   %s\n' "$mode" "$r" "$(verdict "$r" 1.0)"
  done
  for mode in default jpeg; do
    r=$(field "pages-$pages" "$mode" 15)
    printf '  host peak memory / Ghostscript, %-8s           %6s  <= 1.0   %s\n' "$mode" "$r" "$(verdict "$r" 1.0)"
  done
  if [ "$pages" = 100 ]; then
    # The one-page row is the text page alone; the photo page is the heaviest of the cycle.
    for mode in default jpeg; do
      if grep -q '^photo-1200x1600 ' "$results"; then
        r=$(ratio "$(field pages-100 "$mode" 6)" "$(field photo-1200x1600 "$mode" 6)")
        printf '  host peak memory 100 pages / photo page, %-8s  %6s  <= 1.25  %s\n' "$mode" "$r" "$(verdict "$r" 1.25)"
      fi
    done
    r=$(field pages-100 jpeg 5)
    printf '  host CPU max / min over the JPEG runs               %6s  <  1.5   %s\n' "$r" "$(verdict "$r" 1.49)"
  elif grep -q '^pages-100 ' "$results"; then
    # Flat in the job's length: a thousand pages take no more memory than a hundred.
    for mode in default jpeg; do
      r=$(ratio "$(field pages-1000 "$mode" 6)" "$(field pages-100 "$mode" 6)")
      printf '  host peak memory 1,000 pages / 100 pages, %-8s %6s  <= 1.05  %s\n' "$mode" "$r" "$(verdict "$r" 1.05)"
    done
  fi
done
