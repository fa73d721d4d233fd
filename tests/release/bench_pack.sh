#!/usr/bin/env bash
# Benchmark of zv-release: packs, lists and verifies a release with one
# large member (256 MiB unless told) and reports time and peak memory of
# each step. Not part of the test run; start it by hand:
#   tests/release/bench_pack.sh BUILD_DIR [MIB]
set -euo pipefail
build=${1:?usage: bench_pack.sh BUILD_DIR [MIB]}
mib=${2:-256}
tool="$build/zv-release"
work=$(mktemp -d "${TMPDIR:-/tmp}/zv-release-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/members"
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/members/ZV.EXE"
for name in ZVUTIL.EXE $'ZV01\xff.131' $'ZV03\xff.131' $'ZV04\xff.131' $'ZV05\xff.131' \
            MCFILES.ZIP MCFILES.LST USA-EAST.COS ORDER-ZV.USA ZVNET.045 ZVHELP.TXT; do
  head -c 4096 /dev/urandom >"$work/members/$name"
done
head -c 16384 /dev/urandom >"$work/installer"

measure() {
  local label=$1; shift
  /usr/bin/time -f "$label: %e s elapsed, %M KiB peak resident" "$@" >/dev/null
}
measure pack "$tool" pack -o "$work/ZV-1057B.EXE" --installer "$work/installer" "$work/members"
measure list "$tool" list "$work/ZV-1057B.EXE"
measure "verify" "$tool" verify "$work/ZV-1057B.EXE"
measure "verify DIR" "$tool" verify "$work/ZV-1057B.EXE" "$work/members"
