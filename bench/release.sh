#!/usr/bin/env bash
# zv-release benchmark: pack, list, verify and extract of a release of
# 2,147,418,111 bytes (the largest a new installation can take) against cat
# of the same bytes to /dev/null, with the peak resident memory of each.
# cp of the members, run right after pack, shows what writing the same
# bytes costs by itself; pack's time is also given as a multiple of cp's.
# Not part of the tests (nothing here asserts a time); start it by hand:
#   bench/release.sh [--runs N] [--update-docs]
# --update-docs writes the table into docs/performance.md. Needs about
# 9 GiB free beside the build.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_BENCH_BUILD:-$root/build-bench}
runs=5
update_docs=0
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=${2:?--runs wants a number}; shift 2 ;;
    --update-docs) update_docs=1; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/release.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
  esac
done
case $runs in ''|*[!0-9]*|0) echo "bench/release.sh: --runs wants a whole number above 0" >&2; exit 2 ;; esac

mkdir -p "$build/bench"
log=$build/bench/release-build.log
{ [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" --target zv-install zv-release; } >"$log" 2>&1 ||
  { cat "$log" >&2; echo "bench/release.sh: the build failed" >&2; exit 1; }
measure=$build/bench/measure
gcc -O2 -Wall -Wextra -static -o "$measure" "$root/bench/measure.c"
tool=$build/zv-release

work=$(mktemp -d "$build/release-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
need=$((9 << 30))
avail=$(df --output=avail -B1 "$work" | tail -1)
[ "$avail" -ge "$need" ] || { echo "bench/release.sh: $avail bytes free in $work, $need needed" >&2; exit 1; }

# Member 1 takes all but 4 KiB per other member, so that the release has
# exactly 2,147,418,111 bytes.
size=2147418111
names=(ZV.EXE ZVUTIL.EXE $'ZV01\xff.131' $'ZV03\xff.131' $'ZV04\xff.131' $'ZV05\xff.131'
       MCFILES.ZIP MCFILES.LST USA-EAST.COS ORDER-ZV.USA ZVNET.045 ZVHELP.TXT)
mkdir "$work/members"
for name in "${names[@]:1}"; do head -c 4096 /dev/urandom >"$work/members/$name"; done
head -c $((size - 28256 - 11 * 4096)) /dev/urandom >"$work/members/ZV.EXE"
touch "$work/empty"
release=$work/ZV-1057B.EXE

steps=(cat-members pack cp cat-release verify verify-dir list extract)
# Sets cmd for STEP and clears what the step would find in its way.
prepare() {
  case $1 in
    cat-members) cmd=(cat "${names[@]/#/members/}") ;;
    pack) rm -f "$release"
          cmd=("$tool" pack -o "$release" --installer "$build/zv-install" members) ;;
    cp) rm -rf "$work/copy"; cmd=(cp -r members copy) ;;
    cat-release) cmd=(cat "$release") ;;
    verify) cmd=("$tool" verify "$release") ;;
    verify-dir) cmd=("$tool" verify "$release" members) ;;
    list) cmd=("$tool" list "$release") ;;
    extract) rm -rf "$work/out"; cmd=("$tool" extract "$release" out) ;;
  esac
}

results=$build/bench/release-times.tsv
: >"$results"
echo "timing ${#steps[@]} steps, 1 warm-up round and $runs counted, in $work" >&2
for round in $(seq 0 "$runs"); do
  for step in "${steps[@]}"; do
    prepare "$step"
    sync
    result=$("$measure" "$work" "$work/empty" /dev/null "${cmd[@]}") ||
      { echo "bench/release.sh: $step failed" >&2; exit 1; }
    [ "$round" = 0 ] || echo "$round $step $result" >>"$results"
  done
done
"$tool" verify "$release" "$work/members" >/dev/null
cmp -s "$work/members/ZV.EXE" "$work/out/ZV.EXE"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
times_of() { awk -v s="$1" '$2 == s { print $3 }' "$results"; }
# Time against another step, round by round: the step's time over the other's.
times_over() {
  awk -v s="$1" -v c="$2" '$2 == s { t[$1] = $3 } $2 == c { b[$1] = $3 }
    END { for (r in t) print t[r] / b[r] }' "$results"
}
# Speed against cat, round by round: cat's time over the step's.
ratios_of() {
  awk -v s="$1" -v c="$2" '$2 == s { t[$1] = $3 } $2 == c { b[$1] = $3 }
    END { for (r in t) print b[r] / t[r] }' "$results"
}
table=$build/bench/release-table.md
{
  echo "Last run: $(date -u +%Y-%m-%d), $runs runs of each step after a warm-up,"
  echo "$(uname -sr), $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'),"
  echo "$(df --output=fstype "$work" | tail -1) file system, page cache warm, release of $size bytes."
  echo
  echo "| step | median s | min–max s | MiB/s | speed of cat, pair by pair | peak RSS KiB |"
  echo "|---|---:|---:|---:|---:|---:|"
  for step in "${steps[@]}"; do
    case $step in
      cat-members) label='`cat` of the members to /dev/null'; base= ;;
      pack) label='`zv-release pack`'; base=cat-members ;;
      cp) label='`cp -r` of the members (writing alone)'; base=cat-members ;;
      cat-release) label='`cat` of the release to /dev/null'; base= ;;
      verify) label='`zv-release verify`'; base=cat-release ;;
      verify-dir) label='`zv-release verify` with DIR'; base=cat-release ;;
      list) label='`zv-release list`'; base=cat-release ;;
      extract) label='`zv-release extract`'; base=cat-release ;;
    esac
    med=$(times_of "$step" | median)
    low=$(times_of "$step" | sort -g | head -1)
    high=$(times_of "$step" | sort -g | tail -1)
    peak=$(awk -v s="$step" '$2 == s && $4 > p { p = $4 } END { print p }' "$results")
    ratio=1
    [ -z "$base" ] || ratio=$(ratios_of "$step" "$base" | median)
    printf '| %s | %.3f | %.3f–%.3f | %.0f | %.2f | %s |\n' "$label" "$med" "$low" "$high" \
      "$(awk -v s="$med" -v b="$size" 'BEGIN { print b / 1048576 / s }')" "$ratio" "$peak"
  done
  echo
  printf -- '- `pack` takes %.2f × the time of `cp -r` of the same members, pair by pair (median).\n' \
    "$(times_over pack cp | median)"
  printf -- '- `verify` takes %.2f × the time of `cat` of the release to /dev/null, pair by pair (median).\n' \
    "$(times_over verify cat-release | median)"
} >"$table"
cat "$table"

if [ "$update_docs" = 1 ]; then
  doc=$root/docs/performance.md
  awk -v table="$table" '
    /<!-- release-bench:begin -->/ { print; while ((getline line < table) > 0) print line; skip = 1; next }
    /<!-- release-bench:end -->/ { skip = 0 }
    !skip { print }' "$doc" >"$doc.new" && mv "$doc.new" "$doc"
  echo "updated $doc" >&2
fi
