#!/usr/bin/env bash
# Extraction benchmark: a whole new installation of a 256 MiB release timed
# against dd bs=16384, cp, unzip and tar on the same member bytes, plus the
# installer and dd at 1, 16 and 256 MiB for a plot of time against size.
# Not part of the tests (nothing here asserts a time); start it by hand:
#   bench/run.sh [--runs N] [--update-docs]
# --update-docs writes the table and the plot into docs/performance.md and
# docs/performance.svg. Results also go to BUILD/bench-results/.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_BENCH_BUILD:-$root/build-bench}
runs=7
update_docs=0
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=${2:?--runs wants a number}; shift 2 ;;
    --update-docs) update_docs=1; shift ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/run.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
done
case $runs in ''|*[!0-9]*) echo "bench/run.sh: --runs wants a whole number" >&2; exit 2 ;; esac
if [ "$runs" -lt 5 ]; then echo "bench/run.sh: --runs must be at least 5" >&2; exit 2; fi

# --- what the benchmark needs --------------------------------------------
# command -> Debian package; the static C library is only needed to link
# the timer, so it is looked for as a file.
declare -A package_of=(
  [cmake]=cmake [ninja]=ninja-build [g++]=g++ [gcc]=gcc [strace]=strace [zip]=zip
  [unzip]=unzip [tar]=tar [dd]=coreutils [gnuplot]=gnuplot-nox [cmp]=diffutils
)
missing=()
for command in "${!package_of[@]}"; do
  command -v "$command" >/dev/null || missing+=("${package_of[$command]}")
done
[ -e /usr/lib/x86_64-linux-gnu/libc.a ] || [ -n "$(gcc -print-file-name=libc.a 2>/dev/null | grep /)" ] ||
  missing+=(libc6-dev)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y "${missing[@]}" || { apt-get update && apt-get install -y "${missing[@]}"; }
  else
    echo "bench/run.sh needs: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

# --- build -----------------------------------------------------------------
mkdir -p "$build/bench"
log=$build/bench/build.log
{ [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" --target zv-install zv-release; } >"$log" 2>&1 ||
  { cat "$log" >&2; echo "bench/run.sh: the build failed" >&2; exit 1; }
measure=$build/bench/measure
heapcount=$build/bench/heapcount.so
# A child's peak resident size includes what it had before exec, so the
# timer is linked statically to keep that small.
gcc -O2 -Wall -Wextra -static -o "$measure" "$root/bench/measure.c"
gcc -O2 -Wall -Wextra -shared -fPIC -o "$heapcount" "$root/bench/heapcount.c" -ldl

# The counter has to see a program's own calls, or its zero would say nothing.
printf '%s\n' '#include <stdlib.h>' \
  'int main(void) { void* a = malloc(10); void* b = calloc(2, 8); a = realloc(a, 99);' \
  '  free(a); free(b); return 0; }' >"$build/bench/probe.c"
gcc -O0 -o "$build/bench/probe" "$build/bench/probe.c"
rm -f "$build/bench/probe.heap"
"$measure" -e "LD_PRELOAD=$heapcount" -e "HEAPCOUNT_FILE=$build/bench/probe.heap" \
  "$build/bench" /dev/null /dev/null ./probe >/dev/null
grep -q ' sites=program:3$' "$build/bench/probe.heap" ||
  { echo "bench/run.sh: the heap counter missed the probe's three allocations" >&2; exit 1; }

results=$build/bench-results
mkdir -p "$results"
work=$(mktemp -d "$build/bench-work.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $((2 * 1024 * 1024)) ]; then
  echo "bench/run.sh: needs 2 GiB free beside $build" >&2
  exit 1
fi

# --- releases ----------------------------------------------------------------
names=(ZV.EXE ZVUTIL.EXE $'ZV01\xff.131' $'ZV03\xff.131' $'ZV04\xff.131' $'ZV05\xff.131'
       MCFILES.ZIP MCFILES.LST USA-EAST.COS ORDER-ZV.USA ZVNET.045 ZVHELP.TXT)
# Eight members share the release in these 256ths, the last four have the
# fixed sizes of the progress line's edge cases; member 1 gives up what
# they take, so a release of M MiB has M MiB of member data.
shares=(108 64 40 24 12 5 2 1)
fixed=(16385 16384 1 0)

sizes_for() { # MIB -> twelve sizes
  local total=$(($1 * 1024 * 1024)) small=0 s out=()
  for s in "${fixed[@]}"; do small=$((small + s)); done
  for s in "${shares[@]}"; do out+=($((total / 256 * s))); done
  out[0]=$((out[0] - small))
  echo "${out[@]}" "${fixed[@]}"
}

make_release() { # MIB -> $work/MIB/{members/,ZV-1057B.EXE,offsets}
  local mib=$1 dir=$work/$1 n=0 size
  mkdir -p "$dir/members"
  for size in $(sizes_for "$mib"); do
    head -c "$size" /dev/urandom >"$dir/members/${names[$n]}"
    n=$((n + 1))
  done
  "$build/zv-release" pack -o "$dir/ZV-1057B.EXE" --installer "$build/zv-install" --seed 1 \
    "$dir/members" >/dev/null
  "$build/zv-release" list "$dir/ZV-1057B.EXE" | awk '$1 ~ /^[0-9]+$/ { print $3, $4 }' \
    >"$dir/offsets"
  # Without the record (its magic and version made zero through the key
  # run), as another producer's release: the installation before the check.
  cp "$dir/ZV-1057B.EXE" "$dir/unrecorded.exe"
  dd if="$dir/ZV-1057B.EXE" of="$dir/unrecorded.exe" bs=1 skip=27748 seek=28004 count=8 \
    conv=notrunc status=none
  # Its last byte flipped: the check reads everything, then refuses.
  cp "$dir/ZV-1057B.EXE" "$dir/damaged.exe"
  local size last
  size=$(stat -c %s "$dir/damaged.exe")
  last=$(tail -c 1 "$dir/damaged.exe" | od -An -tu1 | tr -d ' ')
  printf "\\$(printf %03o $((last ^ 1)))" |
    dd of="$dir/damaged.exe" bs=1 seek=$((size - 1)) conv=notrunc status=none
}

echo "building releases of 1, 16 and 256 MiB in $work" >&2
for mib in 1 16 256; do make_release "$mib"; done
(cd "$work/256/members" && zip -0 -q -X "$work/256/members.zip" -- "${names[@]}")
tar -cf "$work/256/members.tar" -C "$work/256/members" -- "${names[@]}"
printf 'y\r\n' >"$work/answers"

# --- one timed run -----------------------------------------------------------
run_dir=$work/run
# Sets cmd to the argument list that measure runs for TOOL on release MIB.
command_for() {
  local tool=$1 mib=$2 dir=$work/$2 n=0 offset length
  cmd=()
  case $tool in
    installer|installer-kept|installer-quiet|installer-unrecorded|check-alone) cmd=(./ZV-1057B.EXE) ;;
    rm-release) cmd=(rm ZV-1057B.EXE) ;;
    dd)
      while read -r offset length; do
        [ $n -gt 0 ] && cmd+=(---)
        cmd+=(dd "if=$dir/ZV-1057B.EXE" "of=${names[$n]}" bs=16384 iflag=skip_bytes,count_bytes
              "skip=$offset" "count=$length" status=none)
        n=$((n + 1))
      done <"$dir/offsets"
      ;;
    cp) cmd=(cp --); for n in "${!names[@]}"; do cmd+=("$dir/members/${names[$n]}"); done; cmd+=(.) ;;
    unzip) cmd=(unzip -q "$dir/members.zip") ;;
    tar) cmd=(tar -xf "$dir/members.tar") ;;
  esac
}

# A fresh directory with what TOOL starts from, everything written so far
# on disk, so that no run pays for the previous one's writeback.
prepare() {
  local tool=$1 mib=$2
  rm -rf "$run_dir" "$work/kept.exe"
  mkdir "$run_dir"
  case $tool in
    installer-unrecorded) cp "$work/$mib/unrecorded.exe" "$run_dir/ZV-1057B.EXE" ;;
    check-alone) cp "$work/$mib/damaged.exe" "$run_dir/ZV-1057B.EXE" ;;
    installer*|rm-release) cp "$work/$mib/ZV-1057B.EXE" "$run_dir/ZV-1057B.EXE" ;;
  esac
  # A second name keeps the release's data alive, so that the installer's
  # deletion of its release file frees nothing: the loop alone is timed.
  case $tool in
    installer-kept|installer-quiet) ln "$run_dir/ZV-1057B.EXE" "$work/kept.exe" ;;
  esac
  sync
}

# Every tool must leave exactly the twelve members (dd the scrambled ones,
# so only their sizes are compared).
check() {
  local tool=$1 mib=$2 n=0 size
  [ "$tool" = rm-release ] && { [ -z "$(ls -A "$run_dir")" ] || fail "$tool left files"; return; }
  if [ "$tool" = check-alone ]; then
    [ "$(ls -A "$run_dir")" = ZV-1057B.EXE ] && [ "$(cat "$work/out.$tool")" = $'Release file invalid\r' ] ||
      fail "the damaged release was not refused as it should be"
    return
  fi
  [ "$(ls -A "$run_dir" | wc -l)" = 12 ] || fail "$tool left $(ls -A "$run_dir" | wc -l) files, not 12"
  for size in $(sizes_for "$mib"); do
    local name=${names[$n]} source=$work/$mib/members/${names[$n]}
    # Debian's unzip drops the byte 0xFF from names it cannot convert.
    [ "$tool" = unzip ] && name=${name//$'\xff'/}
    if [ "$tool" = dd ]; then
      [ "$(stat -c %s "$run_dir/$name")" = "$size" ] || fail "$tool wrote a wrong $name"
    else
      cmp -s "$run_dir/$name" "$source" || fail "$tool wrote a wrong $name"
    fi
    n=$((n + 1))
  done
}

fail() { echo "bench/run.sh: $*" >&2; exit 1; }

times=$results/times.tsv
: >"$times"
# Runs TOOLS in turn for ROUNDS rounds after one warm-up round, starting
# each round one tool further on, and appends "MIB TOOL ROUND SECONDS KIB".
rounds() {
  local mib=$1; shift
  local tools=("$@") count=$# round i tool result out
  for round in $(seq 0 "$runs"); do
    for i in $(seq 0 $((count - 1))); do
      tool=${tools[$(((i + round) % count))]}
      command_for "$tool" "$mib"
      prepare "$tool" "$mib"
      # The quiet run sends its progress lines where writing costs nothing.
      out=$work/out.$tool
      [ "$tool" = installer-quiet ] && out=/dev/null
      expect=(); [ "$tool" = check-alone ] && expect=(-x 200)
      result=$("$measure" "${expect[@]}" "$run_dir" "$work/answers" "$out" "${cmd[@]}") ||
        fail "$tool failed on the $mib MiB release"
      check "$tool" "$mib"
      [ "$round" -gt 0 ] && echo "$mib $tool $round $result" >>"$times"
    done
    echo "  $mib MiB: round $round of $runs done" >&2
  done
}

main_tools=(installer dd cp unzip tar installer-kept installer-quiet rm-release installer-unrecorded check-alone)
echo "timing at 256 MiB: ${main_tools[*]}" >&2
rounds 256 "${main_tools[@]}"
for mib in 1 16; do
  echo "timing at $mib MiB: installer dd" >&2
  rounds "$mib" installer dd
done

# --- system calls and heap, one run each at 256 MiB ---------------------------
# strace -c prefixed to each command; "calls" is the fourth field of the
# total line whether or not the errors column is filled.
syscalls_of() {
  local tool=$1 k=0 part traced=()
  command_for "$tool" 256
  traced=(strace -f -c -o "$work/strace.$tool.0")
  for part in "${cmd[@]}"; do
    if [ "$part" = --- ]; then
      k=$((k + 1))
      traced+=(--- strace -f -c -o "$work/strace.$tool.$k")
    else
      traced+=("$part")
    fi
  done
  prepare "$tool" 256
  "$measure" "$run_dir" "$work/answers" "$work/out.$tool" "${traced[@]}" >/dev/null
  cat "$work/strace.$tool".* | awk '$NF == "total" { calls += $4 } END { print calls }'
}

heap_of() {
  local tool=$1
  command_for "$tool" 256
  prepare "$tool" 256
  rm -f "$work/heap.$tool"
  "$measure" -e "LD_PRELOAD=$heapcount" -e "HEAPCOUNT_FILE=$work/heap.$tool" \
    "$run_dir" "$work/answers" "$work/out.$tool" "${cmd[@]}" >/dev/null
  cat "$work/heap.$tool"
}

counts=$results/counts.tsv
: >"$counts"
echo "counting system calls and heap allocations" >&2
for tool in installer dd cp unzip tar; do
  echo "$tool $(syscalls_of "$tool") $(heap_of "$tool" | awk '
    { for (f = 2; f <= NF; ++f) { split($f, kv, "="); v[kv[1]] += kv[2] }
      if ($5 != "sites=") sites = sites (sites == "" ? "" : ",") substr($5, 7) }
    END { print v["before-main"] + 0, v["from-main"] + 0, (sites == "" ? "-" : sites) }')" >>"$counts"
done

# --- table -------------------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_of() { awk -v m="$1" -v t="$2" -v f="$3" '$1 == m && $2 == t { print $f }' "$times"; }
# Ratios pair by pair: each run of TOOL over dd's run in the same round.
ratios_of() {
  awk -v m="$1" -v t="$2" '$1 == m && $2 == "dd" { dd[$3] = $4 } $1 == m && $2 == t { v[$3] = $4 }
    END { for (r in v) if (r in dd) print v[r] / dd[r] }' "$times"
}

table=$results/table.md
{
  echo "Last run: $(date -u +%Y-%m-%d), $runs alternating runs of each after a warm-up,"
  echo "Linux $(uname -r), $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo),"
  echo "$(findmnt -n -o FSTYPE -T "$work" 2>/dev/null || stat -f -c %T "$work") file system," \
    "page cache warm, each run in a fresh directory."
  echo
  echo "| tool (256 MiB, twelve members) | median s | min–max s | MiB/s | × dd, pair by pair | peak RSS KiB | system calls per MiB | heap allocations |"
  echo "|---|---:|---:|---:|---:|---:|---:|---|"
  for tool in "${main_tools[@]}"; do
    values=$(column_of 256 "$tool" 4 | sort -g)
    med=$(echo "$values" | median)
    low=$(echo "$values" | head -1)
    high=$(echo "$values" | tail -1)
    peak=$(column_of 256 "$tool" 5 | sort -n | tail -1)
    ratio=$(ratios_of 256 "$tool" | median)
    rlow=$(ratios_of 256 "$tool" | sort -g | head -1)
    rhigh=$(ratios_of 256 "$tool" | sort -g | tail -1)
    read -r calls before after sites < <(awk -v t="$tool" '$1 == t { print $2, $3, $4, $5 }' "$counts") || true
    case $tool in
      installer) label='installer, whole new installation' ;;
      dd) label='`dd bs=16384`, member by member' ;;
      cp) label='`cp` of the twelve files' ;;
      unzip) label='`unzip -q` of a `zip -0` archive' ;;
      tar) label='`tar -xf`' ;;
      installer-kept) label='installer, release kept by a second link (diagnostic)' ;;
      installer-quiet) label='installer, release kept, output to /dev/null (diagnostic)' ;;
      rm-release) label='`rm` of the release file alone (diagnostic)' ;;
      installer-unrecorded) label='installer, release without a record: no check (diagnostic)' ;;
      check-alone) label='the check alone: release with its last byte flipped, refused (diagnostic)' ;;
    esac
    if [ -n "${calls:-}" ]; then
      per_mib=$(awk -v c="$calls" 'BEGIN { printf "%.0f", c / 256 }')
      heap="$after from main on, $before before"
    else
      per_mib='—'; heap='—'
    fi
    if [ "$tool" = rm-release ]; then rate='—'; else rate=$(awk -v s="$med" 'BEGIN { printf "%.0f", 256 / s }'); fi
    if [ "$tool" = dd ]; then ratio_text='1'; else ratio_text=$(printf '%.2f (%.2f–%.2f)' "$ratio" "$rlow" "$rhigh"); fi
    printf '| %s | %.3f | %.3f–%.3f | %s | %s | %s | %s | %s |\n' "$label" "$med" "$low" "$high" \
      "$rate" "$ratio_text" "$peak" "$per_mib" "$heap"
    unset calls before after sites
  done
  echo
  # The floor of a whole installation: dd's copy and rm's deletion, taken
  # in the same round as the installer's run.
  floor_ratios() {
    awk -v t="$1" '$1 == 256 && $2 == "dd" { dd[$3] = $4 } $1 == 256 && $2 == "rm-release" { rm[$3] = $4 }
      $1 == 256 && $2 == t { v[$3] = $4 }
      END { for (r in v) if ((r in dd) && (r in rm)) print v[r] / (dd[r] + rm[r]) }' "$times"
  }
  floor=$(awk '$1 == 256 && ($2 == "dd" || $2 == "rm-release") { s[$3] += $4 } END { for (r in s) print s[r] }' "$times" | median)
  printf 'Floor (`dd` + `rm` of the release, pair by pair): median %.3f s. The installer with the check %.2f × that floor (%.2f–%.2f), without a record %.2f ×; the check alone %.2f × `dd` (%.2f–%.2f).\n' \
    "$floor" "$(floor_ratios installer | median)" "$(floor_ratios installer | sort -g | head -1)" \
    "$(floor_ratios installer | sort -g | tail -1)" "$(floor_ratios installer-unrecorded | median)" \
    "$(ratios_of 256 check-alone | median)" "$(ratios_of 256 check-alone | sort -g | head -1)" \
    "$(ratios_of 256 check-alone | sort -g | tail -1)"
  echo
  sites=$(awk '$1 == "installer" { print $5 }' "$counts")
  own=$(echo "$sites" | tr , '\n' | awk -F: '$1 == "program" { n += $2 } END { print n + 0 }')
  echo "Heap allocations during the installer's run: $own by its own code (direct calls of"
  echo "the malloc family), the rest inside the C library functions it called: \`${sites//,/, }\`."
  echo
  echo "| MiB | installer median s | dd median s | × dd, pair by pair | installer MiB/s | dd MiB/s |"
  echo "|---:|---:|---:|---:|---:|---:|"
  for mib in 1 16 256; do
    im=$(column_of "$mib" installer 4 | median)
    dm=$(column_of "$mib" dd 4 | median)
    rm_=$(ratios_of "$mib" installer | median)
    printf '| %d | %.4f | %.4f | %.2f | %.0f | %.0f |\n' "$mib" "$im" "$dm" "$rm_" \
      "$(awk -v s="$im" -v m="$mib" 'BEGIN { print m / s }')" "$(awk -v s="$dm" -v m="$mib" 'BEGIN { print m / s }')"
  done
} >"$table"

# --- plot ---------------------------------------------------------------------
plot_data=$results/sizes.tsv
for mib in 1 16 256; do
  row="$mib"
  for tool in installer dd; do
    values=$(column_of "$mib" "$tool" 4 | sort -g)
    row="$row $(echo "$values" | median) $(echo "$values" | head -1) $(echo "$values" | tail -1)"
  done
  echo "$row"
done >"$plot_data"
gnuplot <<EOF
set terminal svg size 640,420 font "sans,12" background "white"
set output "$results/performance.svg"
set title "Whole new installation and dd bs=16384: time against release size"
set xlabel "member data, MiB"
set ylabel "seconds (median, bars min–max)"
set logscale xy
set xrange [0.7:360]
set xtics ("1" 1, "16" 16, "256" 256)
set key top left
set grid
# Dashed: time proportional to size, through each tool's 256 MiB median.
plot "$plot_data" using 1:2:3:4 with yerrorlines lw 2 pt 7 lc rgb "#1f77b4" title "installer", \
     "$plot_data" using 1:5:6:7 with yerrorlines lw 2 pt 5 lc rgb "#d62728" title "dd bs=16384", \
     $(awk '$1 == 256 { print $2 / 256 }' "$plot_data") * x with lines dt 2 lc rgb "#1f77b4" title "proportional to size", \
     $(awk '$1 == 256 { print $5 / 256 }' "$plot_data") * x with lines dt 2 lc rgb "#d62728" notitle
EOF

cat "$table"
echo >&2
echo "results in $results (times.tsv, counts.tsv, table.md, performance.svg)" >&2

if [ "$update_docs" = 1 ]; then
  doc=$root/docs/performance.md
  cp "$results/performance.svg" "$root/docs/performance.svg"
  if [ -f "$doc" ] && grep -q '<!-- bench:begin -->' "$doc"; then
    awk -v table="$table" '
      /<!-- bench:begin -->/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
      /<!-- bench:end -->/ { skip = 0 }
      !skip' "$doc" >"$doc.new" && mv "$doc.new" "$doc"
    echo "updated docs/performance.md and docs/performance.svg" >&2
  else
    echo "docs/performance.md has no bench markers; wrote docs/performance.svg only" >&2
  fi
fi
