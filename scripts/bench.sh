#!/usr/bin/env bash
# Measures the driver against Ghostscript like for like, as documents grow. Builds the bench preset, makes the
# documents (1, 10, 100 and 1,000 varied pages of the sample's three kinds from a fixed seed, each photo page with
# a photo of its own; one page holding the sample's photo at 600 x 800, 1200 x 1600 and 2400 x 3200), prints each with the host on the installed sample printer and has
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
dpi=600
out="$PWD/build/bench/runs"
bin=build/bench/bin
# The documents' photos, kept from run to run.
photos="$PWD/build/bench/photos"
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

# $2 pages of the sample's three kinds in turn into $1, each page of its own: text pages of varied lines, sizes
# and colours; pages of rectangles in varied grids, sizes and colours, filled or stroked; photo pages each with a
# photo of its own (a BMP made once by mirelphotos, of one of several sizes, upright or across) and a line of
# Japanese. The pages come from a fixed seed: a document of n pages is the first n pages of a longer one. The
# photos the document needs are listed in $1.photos ("FILE WIDTH HEIGHT SEED").
varied_document() {
  awk -v want="$2" -v photos="$photos" -v list="$1.photos" '
    function pick(n) { return int(rand() * n) }
    function colour(   r, g, b) { r = pick(256); g = pick(256); b = pick(256); return r " " g " " b }
    function word() { return words[1 + pick(nwords)] }
    function sentence(   n, i, s) {
      n = 6 + pick(9)
      s = word()
      s = toupper(substr(s, 1, 1)) substr(s, 2)
      for (i = 1; i < n; i++) s = s " " word()
      return s "."
    }
    function text_page(   size, step, y, dark) {
      size = 9 + pick(3)
      step = size * 1.05
      print "font \"Sans\" " size
      # Most text is black; a page in four has coloured text, which makes the page a colour one.
      dark = pick(4) == 0 ? pick(100) " " pick(100) " " (100 + pick(100)) : "0 0 0"
      print "textcolor " dark
      print "align left baseline"
      print "bkmode transparent"
      for (y = 60; y < 790; y += step) printf "text %d %.1f \"%s\"\n", 50 + pick(12), y, sentence()
    }
    function rect_page(   blocks, b, top, columns, rows, w, h, gap) {
      blocks = 2 + pick(3)
      top = 50
      for (b = 0; b < blocks; b++) {
        columns = 25 + pick(16); rows = int((760 / blocks) / 16); w = 6 + pick(6); h = 6 + pick(6); gap = 2 + pick(4)
        if ((w + gap) * columns > 500) columns = int(500 / (w + gap))
        print "save"
        if (pick(2) == 0) { print "pen none"; print "brush solid " colour() }
        else { printf "pen %.1f %s\n", 0.3 + pick(6) / 10, colour(); print "brush none" }
        printf "repeat %d %d %d %d rect %d %d %d %d\n", columns, rows, w + gap, h + gap, 48, top, 48 + w, top + h
        print "restore"
        top += rows * (h + gap) + 8
        if (top > 780) break
      }
    }
    function photo_page(   k, w, h, file) {
      k = pick(nsizes) + 1
      w = widths[k]; h = heights[k]
      seed = 1000 + photo++
      file = photos "/photo-" w "x" h "-" seed ".bmp"
      print file, w, h, seed > list
      # Upright photos over most of the page, those across over its upper half.
      if (h >= w) printf "image %d %d %d %d bmp %s\n", 40, 40, 556, 40 + int(516 * h / w), file
      else printf "image %d %d %d %d bmp %s\n", 40, 60, 556, 60 + int(516 * h / w), file
      print "font \"Mirel Gothic\" " (12 + pick(4))
      print "textcolor 0 0 0"
      print "align left baseline"
      print "bkmode transparent"
      print "text 40 760 \"日本語のテキスト（プリンターのゴシック体で印刷）\""
    }
    BEGIN {
      srand(20261218)
      nwords = split("a and before colour device document driver each finishing first forms hands header " \
                     "interface into job keeps modes of operators over page paper printer reads resolutions " \
                     "settings spooler stapling starts stream that the trailer travel trays turns user while with", words, " ")
      nsizes = split("1200 1600 900 1000 1280", widths, " ")
      split("1600 1200 1200 750 960", heights, " ")
      photo = 0
      printf "" > list
      for (i = 0; i < want; i++) {
        if (i > 0) print "page"
        if (i % 3 == 0) text_page(); else if (i % 3 == 1) rect_page(); else photo_page()
      }
    }' >"$1"
  # The photos are made once and kept for later runs (their names say what they hold).
  mkdir -p "$photos"
  local bmp w h seed
  while read -r bmp w h seed; do
    [ -s "$bmp" ] || "$bin/mirelphotos" make "$bmp" "$w" "$h" "$seed"
  done <"$1.photos"
}

# One page with the sample's photo at $2 x $3 pixels into $1, over the same area of the page.
photo_document() {
  local bmp="$photos/photo-$2x$3-7.bmp"
  mkdir -p "$photos"
  [ -s "$bmp" ] || "$bin/mirelphotos" make "$bmp" "$2" "$3" 7
  echo "$bmp $2 $3 7" >"$1.photos"
  printf '# One page: a %s x %s photo-like RGB image over most of the page.\nimage 40 40 556 728 bmp %s\n' \
    "$2" "$3" "$bmp" >"$1"
}

document() {
  local name=$1 file="$out/$1.script"
  case $name in
    pages-*) varied_document "$file" "${name#pages-}" ;;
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

# Runs the command once; prints "CPU-seconds peak-KiB system-seconds". Its output goes to the log.
measure() {
  local log=$1
  shift
  /usr/bin/time -f "%U %S %M" -o "$out/time.txt" "$@" >"$log" 2>&1 || {
    echo "bench: failed: $*" >&2
    tail -20 "$log" >&2
    exit 1
  }
  awk '{ printf "%.2f %d %.2f\n", $1 + $2, $3, $2 }' "$out/time.txt"
}

# The floors the host is held to, each measured right after the host's run of the pair: the kernel's time to
# copy the job file once (cat), and the driver's JPEG coder alone on the document's photos (mirelphotos).
copy_seconds() {
  /usr/bin/time -f "%S" -o "$out/time.txt" cat "$1" >"$out/copy.prn"
  rm -f "$out/copy.prn"
  awk '{ printf "%.2f\n", $1 }' "$out/time.txt"
}
coder_seconds() {
  local files
  files=$(awk '{ print $1 }' "$out/$1.script.photos")
  if [ -z "$files" ]; then echo 0; return; fi
  "$bin/mirelphotos" code $files | awk '{ print $4 }'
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
varied_document "$out/install.script" 1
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
floors="$out/floors.txt"
: >"$results"
: >"$floors"
printf '%-16s %-7s | %8s %8s %9s %12s | %8s %9s %12s | %-16s %-16s %-16s\n' row mode "host s" "max/min" "host MiB" \
  "host bytes" "gs s" "gs MiB" "gs bytes" "CPU ratio" "memory ratio" "bytes ratio"

for row in "${rows[@]}"; do
  document "$row"
  for mode in default jpeg; do
    : >"$out/pairs.txt"
    for i in $(seq "$runs"); do
      # A job file of the run before is removed first, so that neither side pays for freeing the last one.
      rm -f "$out/$row-$mode.prn" "$out/$row-$mode.pxl"
      # Interleaved, alternating which side goes first.
      if [ $((i % 2)) -eq 1 ]; then
        h=$(measure "$out/host.log" $(host_cmd "$row" "$mode"))
        g=$(measure "$out/gs.log" $(gs_cmd "$row" "$mode"))
      else
        g=$(measure "$out/gs.log" $(gs_cmd "$row" "$mode"))
        h=$(measure "$out/host.log" $(host_cmd "$row" "$mode"))
      fi
      if [ "$mode" = default ]; then f=$(copy_seconds "$out/$row-$mode.prn"); else f=$(coder_seconds "$row"); fi
      echo "$h $g $f" >>"$out/pairs.txt"
      # The spool file of each job (a 1,000-page job's is as large as the job).
      rm -f "$out/var-$mode"/spool/jobs/*.spl
    done
    hb=$(stat -c %s "$out/$row-$mode.prn")
    gb=$(stat -c %s "$out/$row-$mode.pxl")
    check_host "$out/$row-$mode.prn" "$row" "$mode"
    check_gs "$out/$row-$mode.pxl" "$row"
    rm -f "$out/$row-$mode.prn" "$out/$row-$mode.pxl"
    # pairs.txt: host CPU, peak KiB, system s; Ghostscript's the same; the floor (copy system s or coder CPU s).
    col() { awk -v c="$1" '{ print $c }' "$out/pairs.txt"; }
    cpu_ratios=$(awk '{ printf "%.4f\n", ($4 > 0 ? $1 / $4 : 0) }' "$out/pairs.txt")
    mem_ratios=$(awk '{ printf "%.4f\n", $2 / $5 }' "$out/pairs.txt")
    spread() { printf '%.2f (%.2f-%.2f)' "$(median <<<"$1")" "$(lowest <<<"$1")" "$(highest <<<"$1")"; }
    hmin=$(col 1 | lowest)
    hmax=$(col 1 | highest)
    printf '%-16s %-7s | %8.2f %8s %9.1f %12d | %8.2f %9.1f %12d | %-16s %-16s %-16s\n' "$row" "$mode" \
      "$(col 1 | median)" "$(ratio "$hmax" "$hmin")" "$(col 2 | median | awk '{ print $1 / 1024 }')" "$hb" \
      "$(col 4 | median)" "$(col 5 | median | awk '{ print $1 / 1024 }')" "$gb" \
      "$(spread "$cpu_ratios")" "$(spread "$mem_ratios")" "$(ratio "$hb" "$gb")" | tee -a "$results"
    # Against the floors: the host's system time against one copy of its job file (default), its whole CPU
    # against the coder alone on the same photos (JPEG).
    if [ "$mode" = default ]; then
      floor_ratios=$(awk '{ printf "%.4f\n", ($7 > 0 ? $3 / $7 : 0) }' "$out/pairs.txt")
      printf '%-16s %-7s %-22s %6.2f s  copy of the job %6.2f s  ratio %s\n' "$row" "$mode" "host system time" \
        "$(col 3 | median)" "$(col 7 | median)" "$(spread "$floor_ratios")" >>"$floors"
    elif [ "$(col 7 | median)" != 0 ]; then
      floor_ratios=$(awk '{ printf "%.4f\n", ($7 > 0 ? $1 / $7 : 0) }' "$out/pairs.txt")
      printf '%-16s %-7s %-22s %6.2f s  coder alone     %6.2f s  ratio %s\n' "$row" "$mode" "host CPU" \
        "$(col 1 | median)" "$(col 7 | median)" "$(spread "$floor_ratios")" >>"$floors"
    fi
  done
done

echo
echo "floors (median of the pairs' ratios, lowest-highest)"
cat "$floors"

# ---- Goals -----------------------------------------------------------------------------------------------------

field() { awk -v r="$1" -v m="$2" -v c="$3" '$1 == r && $2 == m { print $c }' "$results"; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r != "" && r <= g ? "meets" : "misses") }'; }
for pages in 100 1000; do
  grep -q "^pages-$pages " "$results" || continue
  echo
  printf 'goals at %-5s pages                                  result   goal\n' "$pages"
  for mode in default jpeg; do
    r=$(field "pages-$pages" "$mode" 13)
    goal=0.35
    if [ "$mode" = jpeg ]; then goal=0.75; fi
    printf '  host CPU / Ghostscript CPU, %-8s               %6s  <= %-5s %s\n' "$mode" "$r" "$goal" "$(verdict "$r" "$goal")"
  done
  # The floors: a default job's kernel time against one copy of its job file, a JPEG job's CPU against its
  # photos' coding alone.
  r=$(awk -v r="pages-$pages" '$1 == r && $2 == "default" { print $(NF - 1) }' "$floors")
  printf '  host system time / one copy of the job file         %6s  <= 1.2   %s\n' "$r" "$(verdict "$r" 1.2)"
  r=$(awk -v r="pages-$pages" '$1 == r && $2 == "jpeg" { print $(NF - 1) }' "$floors")
  printf '  host CPU / the JPEG coder alone on its photos       %6s  <= 1.4   %s\n' "$r" "$(verdict "$r" 1.4)"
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
