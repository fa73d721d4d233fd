#!/usr/bin/env bash
# scripts/demo.sh --dos without a display: a new installation, then on the
# same directory an upgrade at level 3, each run headless in DOSBox with its
# answers on standard input and its transcript printed, ZV's first start
# and DIR of C: included.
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

# Runs the demo with the answers given; its status and transcript (capped)
# go to $scratch/NAME.rc and NAME.txt.
run() {
  printf "$2" | env -u DISPLAY -u WAYLAND_DISPLAY ZV_DEMO_NO_BUILD=1 ZV_BUILD_DIR="$build" ZV_DEMO_DIR="$demo" \
    timeout -s KILL 200 "$root/scripts/demo.sh" --dos 2>&1 | head -c 1048576 >"$scratch/$1.txt"
  echo "${PIPESTATUS[1]}" >"$scratch/$1.rc"
}
# The transcript holds the text, CR LF ends included.
holds() { grep -qF -- "$(printf "$2")" "$scratch/$1.txt" || fail "$1: no \"$2\" in the transcript"; }
status() { [ "$(cat "$scratch/$1.rc")" = 0 ] || fail "$1: exit status $(cat "$scratch/$1.rc")"; }

run new 'y\n'
status new
holds new 'No Zelvane files found - is this a new installation? '
holds new 'Type "ZV" to start Zelvane\r'
holds new 'Zelvane \341'"1057 Single-line: ZELVANE.PRM now names this version\r"
holds new 'ZV04\377    131            150,000 '
holds new 'DOSBox 0.74 keeps no date stamps on C:'
holds new '[ZV-1057B ended with exit code 0 in DOSBox'
for member in "$build"/sample/*; do
  name=$(basename "$member")
  [ "$name" = ZV.EXE ] && member=$build/dos/standins/ZV.EXE
  cmp -s "$member" "$demo/$name" || fail "new: $name not installed as packed"
done
[ -e "$demo/ZV-1057B.EXE" ] && fail "new: the release file is left"

run upgrade '3\ny\n'
status upgrade
holds upgrade 'Zelvane "Zelvane \341'"1057 Single-line\" already installed.\r"
holds upgrade 'PHASE 1 - Creating level 3 backup\r'
holds upgrade 'PHASE 2 - Install Zelvane \341'"1057\r"
for archive in OLD-CFG.ZIP OLD-SOFT.ZIP OLD-DATA.ZIP; do
  unzip -tq "$demo/$archive" >/dev/null 2>&1 || fail "upgrade: $archive does not pass unzip -t"
done
# Listed whole before the search: grep -q would stop reading early, and with
# pipefail unzip's broken pipe would count as a missing entry.
entries=$(unzip -Z1 "$demo/OLD-SOFT.ZIP" 2>/dev/null)
grep -qx 'ZV\.EXE' <<<"$entries" || fail "upgrade: OLD-SOFT.ZIP lacks ZV.EXE"

if [ $failed = 1 ]; then
  for name in new upgrade; do echo "--- $name"; cat -v "$scratch/$name.txt" | head -80; done
  exit 1
fi
echo "both runs as expected"
