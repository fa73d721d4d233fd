#!/usr/bin/env bash
# scripts/demo.sh, the README's first command, from a built tree: --help
# prints the usage, a wrong argument is refused with the usage and exit
# code 2 before anything is built or made; then the Linux demo from a pipe,
# a new installation and an upgrade at level 3 on the same directory.
#   demo_test.sh BUILD_DIR
set -uo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
demo=$scratch/demo
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Runs the demo with the answers and arguments given: status, standard
# output and error (capped) in $scratch/out, err and rc.
run() {
  local answers=$1
  shift
  printf "$answers" | env ZV_BUILD_DIR="$build" ZV_DEMO_DIR="$demo" "${extra[@]}" \
    timeout -s KILL 120 "$root/scripts/demo.sh" "$@" 2>"$scratch/err" | head -c 1048576 >"$scratch/out"
  echo "${PIPESTATUS[1]}" >"$scratch/rc"
}
usage='usage: scripts/demo.sh [--dos [--image]]'

# Asking for help builds nothing either.
extra=()
for help in --help -h; do
  run '' "$help"
  [ "$(cat "$scratch/rc")" = 0 ] || fail "$help: exit status $(cat "$scratch/rc")"
  grep -qxF "$usage" "$scratch/out" || fail "$help: no usage on standard output"
done
[ -e "$demo" ] && fail "--help made $demo"

# Each refusal: exit 2, the argument and the usage on standard error,
# nothing built (no ZV_DEMO_NO_BUILD here) and no directory made.
refusals=('--image' '--dos --imagex' '--dos --image extra' '--image --dos' 'demo')
for refusal in "${refusals[@]}"; do
  read -ra words <<<"$refusal"
  run '' "${words[@]}"
  [ "$(cat "$scratch/rc")" = 2 ] || fail "$refusal: exit status $(cat "$scratch/rc"), not 2"
  grep -qF "demo.sh: unknown arguments: $refusal" "$scratch/err" || fail "$refusal: not named on standard error"
  grep -qxF "$usage" "$scratch/err" || fail "$refusal: no usage on standard error"
  [ -s "$scratch/out" ] && fail "$refusal: wrote to standard output: $(head -c 200 "$scratch/out")"
  [ -e "$demo" ] && fail "$refusal: made $demo"
done

extra=(ZV_DEMO_NO_BUILD=1)
run 'y\n'
[ "$(cat "$scratch/rc")" = 0 ] || fail "new installation: exit status $(cat "$scratch/rc")"
grep -qF "$(printf 'Type "ZV" to start Zelvane\r')" "$scratch/out" || fail "new installation: no closing line"
# Through a pipe the sharp s stays code page 437's byte 0xE1.
grep -qF "$(printf 'Zelvane \3411057 Single-line: ZELVANE.PRM now names this version\r')" "$scratch/out" ||
  fail "new installation: ZV's first start did not name its version"
run '3\ny\n'
[ "$(cat "$scratch/rc")" = 0 ] || fail "upgrade: exit status $(cat "$scratch/rc")"
grep -qF "$(printf 'PHASE 2 - Install Zelvane \3411057\r')" "$scratch/out" || fail "upgrade: no PHASE 2 line"
for archive in OLD-CFG.ZIP OLD-SOFT.ZIP OLD-DATA.ZIP; do
  unzip -tq "$demo/$archive" >/dev/null 2>&1 || fail "upgrade: $archive does not pass unzip -t"
done

if [ $failed = 1 ]; then
  echo "--- the last run's output"; cat -v "$scratch/out" | head -60; cat -v "$scratch/err" | head -20
  exit 1
fi
echo "usage, refusals and both runs as expected"
