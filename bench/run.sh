#!/usr/bin/env bash
# The benchmark, paired: in one run, each program beside the floor it is
# measured against, every tool once a round, the rounds interleaved:
#   - the host installer's whole new installation of a 256 MiB release, with
#     the CRC record and without, against dd bs=16384 of the members plus rm
#     of the release (the floor);
#   - the check alone (a release with its last byte flipped, read whole and
#     refused) against dd bs=1M of the release to /dev/null and cksum of it;
#   - zv-release pack and extract of twelve members of 1 GiB in all against
#     dd bs=256K of the same bytes and cp -r of the members;
#   - the CRC-32 methods in memory against zlib (bench/crc.cpp).
# It records the processor's features and the machine's load, and rewrites
# the table between the markers of docs/performance.md and the plot
# docs/performance.svg. Nothing here asserts a time; start it by hand:
#   bench/run.sh [--runs N] [--no-docs]
# Results also go to BUILD/bench-results/ (BUILD: build-bench/ or
# $ZV_BENCH_BUILD); the scratch files (about 5 GiB) go beside it.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_BENCH_BUILD:-$root/build-bench}
runs=7
update_docs=1
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=${2:?--runs wants a number}; shift 2 ;;
    --no-docs) update_docs=0; shift ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/run.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
done
case $runs in ''|*[!0-9]*) echo "bench/run.sh: --runs wants a whole number" >&2; exit 2 ;; esac
if [ "$runs" -lt 5 ]; then echo "bench/run.sh: --runs must be at least 5" >&2; exit 2; fi
fail() { echo "bench/run.sh: $*" >&2; exit 1; }

# --- what the benchmark needs --------------------------------------------
# command -> Debian package; the static C library is only needed to link
# the timer, so it is looked for as a file.
declare -A package_of=(
  [cmake]=cmake [ninja]=ninja-build [g++]=g++ [gcc]=gcc [strace]=strace [dd]=coreutils
  [gnuplot]=gnuplot-nox [cmp]=diffutils [python3]=python3
)
missing=()
for command in "${!package_of[@]}"; do
  command -v "$command" >/dev/null || missing+=("${package_of[$command]}")
done
[ -e /usr/lib/x86_64-linux-gnu/libc.a ] || [ -n "$(gcc -print-file-name=libc.a 2>/dev/null | grep /)" ] ||
  missing+=(libc6-dev)
[ -e /usr/include/zlib.h ] || missing+=(zlib1g-dev)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    { apt-get install -y -q "${missing[@]}" || { apt-get update -q && apt-get install -y -q "${missing[@]}"; }; } >&2
  else
    fail "needs: sudo apt-get install -y ${missing[*]}"
  fi
fi

# --- build -----------------------------------------------------------------
mkdir -p "$build/bench"
log=$build/bench/build.log
{ [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" --target zv-install zv-release zvcore; } >"$log" 2>&1 ||
  { cat "$log" >&2; fail "the build failed"; }
measure=$build/bench/measure
heapcount=$build/bench/heapcount.so
crcbench=$build/bench/crc
# A child's peak resident size includes what it had before exec, so the
# timer is linked statically to keep that small.
gcc -O2 -Wall -Wextra -static -o "$measure" "$root/bench/measure.c"
gcc -O2 -Wall -Wextra -shared -fPIC -o "$heapcount" "$root/bench/heapcount.c" -ldl
g++ -O2 -Wall -Wextra -std=c++17 -I"$root" -o "$crcbench" "$root/bench/crc.cpp" "$build/libzvcore.a" -lz

# The counter has to see a program's own calls, or its zero would say nothing.
printf '%s\n' '#include <stdlib.h>' \
  'int main(void) { void* a = malloc(10); void* b = calloc(2, 8); a = realloc(a, 99);' \
  '  free(a); free(b); return 0; }' >"$build/bench/probe.c"
gcc -O0 -o "$build/bench/probe" "$build/bench/probe.c"
rm -f "$build/bench/probe.heap"
"$measure" -e "LD_PRELOAD=$heapcount" -e "HEAPCOUNT_FILE=$build/bench/probe.heap" \
  "$build/bench" /dev/null /dev/null ./probe >/dev/null
grep -q ' sites=program:3$' "$build/bench/probe.heap" || fail "the heap counter missed the probe's three allocations"

results=$build/bench-results
mkdir -p "$results"
work=$(mktemp -d "$build/bench-work.XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
[ "$free_kib" -ge $((5 * 1024 * 1024)) ] || fail "needs 5 GiB free beside $build"

# --- the machine -------------------------------------------------------------
cpu_busy() { awk '/^cpu / { print $2 + $3 + $4 + $7 + $8, $2 + $3 + $4 + $5 + $6 + $7 + $8 }' /proc/stat; }
read -r busy_start total_start < <(cpu_busy)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
cores=$(nproc)
model=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
flags=$(awk -F': ' '/^flags/ { print " " $2 " "; exit }' /proc/cpuinfo)
features=()
for flag in pclmulqdq vpclmulqdq avx2 avx512f sse4_2; do
  case $flags in *" $flag "*) features+=("$flag") ;; esac
done
l2=$(getconf LEVEL2_CACHE_SIZE 2>/dev/null || echo 0)
picked=$("$crcbench" 0 2>/dev/null | awk '/^# picked/ { print $NF; exit }' || true)

# --- inputs ----------------------------------------------------------------
names=(ZV.EXE ZVUTIL.EXE $'ZV01\xff.131' $'ZV03\xff.131' $'ZV04\xff.131' $'ZV05\xff.131'
       MCFILES.ZIP MCFILES.LST USA-EAST.COS ORDER-ZV.USA ZVNET.045 ZVHELP.TXT)
# Eight members share the data in these 256ths, the last four have the
# fixed sizes of the progress line's edge cases; member 1 gives up what
# they take, so a set of M MiB has M MiB of member data.
shares=(108 64 40 24 12 5 2 1)
fixed=(16385 16384 1 0)
sizes_for() { # MIB -> twelve sizes
  local total=$(($1 * 1024 * 1024)) small=0 s out=()
  for s in "${fixed[@]}"; do small=$((small + s)); done
  for s in "${shares[@]}"; do out+=($((total / 256 * s))); done
  out[0]=$((out[0] - small))
  echo "${out[@]}" "${fixed[@]}"
}
make_set() { # NAME MIB -> $work/NAME/{members/,ZV-1057B.EXE,offsets}
  local dir=$work/$1 n=0 size
  mkdir -p "$dir/members"
  for size in $(sizes_for "$2"); do
    head -c "$size" /dev/urandom >"$dir/members/${names[$n]}"
    n=$((n + 1))
  done
  "$build/zv-release" pack -o "$dir/ZV-1057B.EXE" --installer "$build/zv-install" --seed 1 \
    "$dir/members" >/dev/null
  "$build/zv-release" list "$dir/ZV-1057B.EXE" | awk '$1 ~ /^[0-9]+$/ { print $3, $4 }' >"$dir/offsets"
}
echo "making the inputs in $work" >&2
make_set install 256
make_set pack 1024
install=$work/install
# Without the record (its magic and version made zero through the key
# run), as another producer's release: the installation without the check.
cp "$install/ZV-1057B.EXE" "$install/unrecorded.exe"
dd if="$install/ZV-1057B.EXE" of="$install/unrecorded.exe" bs=1 skip=27748 seek=28004 count=8 \
  conv=notrunc status=none
# Its last byte flipped: the check reads everything, then refuses.
cp "$install/ZV-1057B.EXE" "$install/damaged.exe"
size=$(stat -c %s "$install/damaged.exe")
last=$(tail -c 1 "$install/damaged.exe" | od -An -tu1 | tr -d ' ')
printf "\\$(printf %03o $((last ^ 1)))" | dd of="$install/damaged.exe" bs=1 seek=$((size - 1)) conv=notrunc status=none
printf 'y\r\n' >"$work/answers"
install_bytes=$((256 * 1024 * 1024))
pack_bytes=$((1024 * 1024 * 1024))

# --- one timed run -----------------------------------------------------------
run_dir=$work/run
# Sets cmd to the argument list that measure runs for TOOL.
command_for() {
  local tool=$1 n=0 offset length set=$install
  cmd=()
  case $tool in
    pack|dd-pack|cp|extract|dd-extract) set=$work/pack ;;
  esac
  case $tool in
    installer|unrecorded|quiet|check) cmd=(./ZV-1057B.EXE) ;;
    rm) cmd=(rm ZV-1057B.EXE) ;;
    dd-members|dd-extract)
      local bs=16384; [ "$tool" = dd-extract ] && bs=262144
      while read -r offset length; do
        [ $n -gt 0 ] && cmd+=(---)
        cmd+=(dd "if=$set/ZV-1057B.EXE" "of=${names[$n]}" "bs=$bs" iflag=skip_bytes,count_bytes
              "skip=$offset" "count=$length" status=none)
        n=$((n + 1))
      done <"$set/offsets"
      ;;
    dd-release) cmd=(dd "if=$set/ZV-1057B.EXE" of=/dev/null bs=1M status=none) ;;
    cksum) cmd=(cksum "$set/ZV-1057B.EXE") ;;
    pack) cmd=("$build/zv-release" pack -o out.exe --installer "$build/zv-install" --seed 1 "$set/members") ;;
    dd-pack)
      for n in "${!names[@]}"; do
        [ $n -gt 0 ] && cmd+=(---)
        cmd+=(dd "if=$set/members/${names[$n]}" of=out.exe bs=262144 oflag=append conv=notrunc status=none)
      done
      ;;
    cp) cmd=(cp -r "$set/members" members) ;;
    extract) cmd=("$build/zv-release" extract "$set/ZV-1057B.EXE" .) ;;
  esac
}

# A fresh directory with what TOOL starts from, everything written so far
# on disk, so that no run pays for the previous one's writeback, and its
# inputs read through once: on a machine that others use, the page cache
# may have let go of part of them since the last round.
prepare() {
  rm -rf "$run_dir"
  mkdir "$run_dir"
  case $1 in
    installer|rm) cp "$install/ZV-1057B.EXE" "$run_dir/ZV-1057B.EXE" ;;
    unrecorded|quiet) cp "$install/unrecorded.exe" "$run_dir/ZV-1057B.EXE" ;;
    check) cp "$install/damaged.exe" "$run_dir/ZV-1057B.EXE" ;;
    dd-members|dd-release|cksum) cat "$install/ZV-1057B.EXE" >/dev/null ;;
    pack|dd-pack|cp) cat "$work/pack/members/"* >/dev/null ;;
    extract|dd-extract) cat "$work/pack/ZV-1057B.EXE" >/dev/null ;;
  esac
  sync
}

# What each tool must leave behind.
check() {
  local tool=$1 n=0 size set=$install
  case $tool in
    pack|dd-pack|cp|extract|dd-extract) set=$work/pack ;;
  esac
  case $tool in
    rm) [ -z "$(ls -A "$run_dir")" ] || fail "rm left files" ;;
    check) [ "$(ls -A "$run_dir")" = ZV-1057B.EXE ] && [ "$(cat "$work/out.$tool")" = $'Release file invalid\r' ] ||
             fail "the damaged release was not refused as it should be" ;;
    dd-release|cksum) ;;
    pack) cmp -s "$run_dir/out.exe" "$set/ZV-1057B.EXE" || fail "pack made another release" ;;
    dd-pack) [ "$(stat -c %s "$run_dir/out.exe")" = $(($(stat -c %s "$set/ZV-1057B.EXE") - 28256)) ] ||
               fail "dd wrote the wrong number of bytes" ;;
    cp) for name in "${names[@]}"; do cmp -s "$run_dir/members/$name" "$set/members/$name" || fail "cp copied $name wrong"; done ;;
    *)
      [ "$(ls -A "$run_dir" | wc -l)" = 12 ] || fail "$tool left $(ls -A "$run_dir" | wc -l) files, not 12"
      for size in $(sizes_for $([ "$set" = "$install" ] && echo 256 || echo 1024)); do
        local name=${names[$n]}
        if [ "${tool#dd}" != "$tool" ]; then
          [ "$(stat -c %s "$run_dir/$name")" = "$size" ] || fail "$tool wrote a wrong $name"
        else
          cmp -s "$run_dir/$name" "$set/members/$name" || fail "$tool wrote a wrong $name"
        fi
        n=$((n + 1))
      done
      ;;
  esac
}

times=$results/times.tsv
: >"$times"
# quiet: the release without a record, its output (the progress lines)
# going where writing costs next to nothing.
tools=(installer unrecorded quiet dd-members rm check dd-release cksum pack dd-pack cp extract dd-extract)
# Every tool once per round, after one warm-up round that is not counted,
# each round starting one tool further on: "TOOL ROUND SECONDS KIB CPU LOAD".
for round in $(seq 0 "$runs"); do
  count=${#tools[@]}
  for i in $(seq 0 $((count - 1))); do
    tool=${tools[$(((i + round) % count))]}
    command_for "$tool"
    prepare "$tool"
    expect=(); [ "$tool" = check ] && expect=(-x 200)
    load=$(cut -d' ' -f1 /proc/loadavg)
    out=$work/out.$tool; [ "$tool" = quiet ] && out=/dev/null
    result=$("$measure" "${expect[@]}" "$run_dir" "$work/answers" "$out" "${cmd[@]}") ||
      fail "$tool failed"
    check "$tool"
    [ "$round" -gt 0 ] && echo "$tool $round $result $load" >>"$times"
  done
  echo "  round $round of $runs done" >&2
done

# --- the CRC-32 in memory, system calls and heap -----------------------------
echo "the CRC-32 methods in memory" >&2
"$crcbench" "$runs" >"$results/crc.tsv"

# strace -c prefixed to the command; "calls" is the fourth field of the
# total line whether or not the errors column is filled.
syscalls_of() {
  command_for "$1"
  prepare "$1"
  local expect=(); [ "$1" = check ] && expect=(-x 200)
  "$measure" "${expect[@]}" "$run_dir" "$work/answers" "$work/out.$1" strace -f -c -o "$work/strace.$1" "${cmd[@]}" >/dev/null
  awk '$NF == "total" { print $4 }' "$work/strace.$1"
}
echo "counting system calls and heap allocations" >&2
counts=$results/counts.tsv
: >"$counts"
for tool in installer unrecorded check dd-members; do
  echo "$tool $(syscalls_of "$tool")" >>"$counts"
done
command_for installer
prepare installer
rm -f "$work/heap"
"$measure" -e "LD_PRELOAD=$heapcount" -e "HEAPCOUNT_FILE=$work/heap" \
  "$run_dir" "$work/answers" "$work/out.heap" "${cmd[@]}" >/dev/null
heap=$(awk '{ for (f = 2; f <= NF; ++f) { split($f, kv, "="); v[kv[1]] += kv[2] } s = substr($5, 7) }
  END { print v["before-main"] + 0, v["from-main"] + 0, (s == "" ? "-" : s) }' "$work/heap")

read -r busy_end total_end < <(cpu_busy)
load_end=$(cut -d' ' -f1-3 /proc/loadavg)
busy_cores=$(awk -v b="$((busy_end - busy_start))" -v t="$((total_end - total_start))" -v c="$cores" \
  'BEGIN { printf "%.1f", (t > 0 ? b / t * c : 0) }')

# --- table and plot ----------------------------------------------------------
python3 "$root/bench/report.py" --times "$times" --crc "$results/crc.tsv" --counts "$counts" \
  --out "$results" --install-bytes "$install_bytes" --pack-bytes "$pack_bytes" --runs "$runs" \
  --machine "$model" --cores "$cores" --l2 "$l2" --features "${features[*]}" --picked "${picked:-?}" \
  --kernel "$(uname -r)" --filesystem "$(findmnt -n -o FSTYPE -T "$work" 2>/dev/null || stat -f -c %T "$work")" \
  --load-start "$load_start" --load-end "$load_end" --busy-cores "$busy_cores" --heap "$heap"
(cd "$results" && gnuplot plot.gp)

cat "$results/table.md"
echo >&2
echo "results in $results (times.tsv, crc.tsv, counts.tsv, table.md, performance.svg)" >&2

if [ "$update_docs" = 1 ]; then
  doc=$root/docs/performance.md
  cp "$results/performance.svg" "$root/docs/performance.svg"
  grep -q '<!-- bench:begin -->' "$doc" || fail "docs/performance.md has no bench markers"
  awk -v table="$results/table.md" '
    /<!-- bench:begin -->/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
    /<!-- bench:end -->/ { skip = 0 }
    !skip' "$doc" >"$doc.new" && mv "$doc.new" "$doc"
  echo "updated docs/performance.md and docs/performance.svg" >&2
fi
