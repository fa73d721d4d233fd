#!/usr/bin/env bash
# scripts/demo.sh --dos without a display: a new installation, then on the
# same directory an upgrade at level 3, each run headless in DOSBox with its
# answers on standard input and its transcript printed, ZV's first start
# and DIR of C: included.
#   demo_test.sh BUILD_DIR
. "$(dirname "$0")/../support/demo_runs.sh" "$1"
demo_env=(ZV_DEMO_NO_BUILD=1)

demo_run new 'y\n' --dos
status_is new 0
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

demo_run upgrade '3\ny\n' --dos
status_is upgrade 0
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

demo_verdict new upgrade
echo "both runs as expected"
