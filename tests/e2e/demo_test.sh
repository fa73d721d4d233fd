#!/usr/bin/env bash
# scripts/demo.sh, the README's first command, from a built tree: --help
# prints the usage, a wrong argument is refused with the usage and exit
# code 2 before anything is built or made; then the Linux demo from a pipe,
# a new installation and an upgrade at level 3 on the same directory.
#   demo_test.sh BUILD_DIR
. "$(dirname "$0")/../support/demo_runs.sh" "$1"
usage='usage: scripts/demo.sh [--dos [--image]]'

# Asking for help builds nothing either.
for help in --help -h; do
  demo_run help '' "$help"
  status_is help 0
  grep -qxF "$usage" "$scratch/help.out" || fail "$help: no usage on standard output"
done
[ -e "$demo" ] && fail "--help made $demo"

# Each refusal: exit 2, the argument and the usage on standard error,
# nothing built (no ZV_DEMO_NO_BUILD here) and no directory made.
for refusal in '--image' '--dos --imagex' '--dos --image extra' '--image --dos' 'demo'; do
  read -ra words <<<"$refusal"
  demo_run refusal '' "${words[@]}"
  status_is refusal 2
  grep -qF "demo.sh: unknown arguments: $refusal" "$scratch/refusal.err" || fail "$refusal: not named on standard error"
  grep -qxF "$usage" "$scratch/refusal.err" || fail "$refusal: no usage on standard error"
  [ -s "$scratch/refusal.out" ] && fail "$refusal: wrote to standard output: $(head -c 200 "$scratch/refusal.out")"
  [ -e "$demo" ] && fail "$refusal: made $demo"
done

demo_env=(ZV_DEMO_NO_BUILD=1)
demo_run new 'y\n'
status_is new 0
holds new 'Type "ZV" to start Zelvane\r'
# Through a pipe the sharp s stays code page 437's byte 0xE1.
holds new 'Zelvane \3411057 Single-line: ZELVANE.PRM now names this version\r'
demo_run upgrade '3\ny\n'
status_is upgrade 0
holds upgrade 'PHASE 2 - Install Zelvane \3411057\r'
for archive in OLD-CFG.ZIP OLD-SOFT.ZIP OLD-DATA.ZIP; do
  unzip -tq "$demo/$archive" >/dev/null 2>&1 || fail "upgrade: $archive does not pass unzip -t"
done

demo_verdict help refusal new upgrade
echo "usage, refusals and both runs as expected"
