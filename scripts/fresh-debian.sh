#!/usr/bin/env bash
# A developer's check that the README's two commands work on a fresh
# Debian 12: makes a minimal bookworm with debootstrap in a temporary
# folder, copies this clone (its tracked and unignored files, as a fresh
# clone holds them, uncommitted changes included) and ../shared into root's
# home there, and runs in it, as root, with nothing else installed:
#
#   printf 'y\n' | scripts/demo.sh     (answers from a pipe, as the README shows)
#   scripts/test.sh
#
# Each step's time and result are printed, the logs kept in the folder
# until the end. Not part of the test run: it takes a network connection to
# a Debian mirror and to the npm registry, and some minutes.
#
#   scripts/fresh-debian.sh [--keep] [--mirror URL]
#
# --keep leaves the folder (and the system in it) in place; --mirror picks
# the Debian mirror (default http://deb.debian.org/debian). Runs as root.
# Exit code 0 when both commands succeed, 1 when one fails, 2 on wrong usage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
keep=0
mirror=http://deb.debian.org/debian
usage() { sed -n '15,19s/^# \{0,1\}//p' "$0"; }
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep=1 ;;
    --mirror) [ $# -ge 2 ] || { usage >&2; exit 2; }; mirror=$2; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "fresh-debian.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-debian.sh runs as root (debootstrap and chroot need it)" >&2
  exit 1
fi
if [ ! -d "$root/../shared" ]; then
  echo "fresh-debian.sh: no ../shared beside the clone" >&2
  exit 1
fi
if ! command -v debootstrap >/dev/null; then
  echo "Installing debootstrap"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/var/tmp}/zv-fresh-debian.XXXXXX")
system=$work/debian
# The system's mounts live in a mount namespace of their own, so nothing
# is left mounted however the run ends, and removing the folder is safe.
finish() {
  if [ $keep = 1 ]; then echo "The system is kept in $system"; else rm -rf "$work"; fi
}
trap finish EXIT

started=$SECONDS
step() { printf '%-36s %s\n' "$1" "$2"; }
elapsed() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

echo "Making a minimal Debian 12 (bookworm) in $system"
from=$SECONDS
if ! debootstrap --variant=minbase bookworm "$system" "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -n 20 "$work/debootstrap.log" >&2
  echo "debootstrap failed; the whole log is in $work/debootstrap.log" >&2
  keep=1
  exit 1
fi
step "debootstrap --variant=minbase" "$(elapsed $((SECONDS - from)))"

# The clone as a fresh clone holds it, and ../shared beside it, in root's
# home (which only root may enter).
mkdir -p "$system/root/zelvane" "$system/root/shared"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' name; do [ -e "$name" ] && printf '%s\0' "$name"; done |
    tar --null -T - -cf -) | tar -xf - -C "$system/root/zelvane"
else
  (cd "$root" && tar --exclude='./build*' --exclude=./demo --exclude=./demo-dos \
    --exclude=node_modules -cf - .) | tar -xf - -C "$system/root/zelvane"
fi
(cd "$root/../shared" && tar -cf - .) | tar -xf - -C "$system/root/shared"
cp /etc/resolv.conf "$system/etc/resolv.conf"
# Its own pseudo-terminals (for the demo's terminal tests), not the host's.
rm -f "$system/dev/ptmx"
ln -s pts/ptmx "$system/dev/ptmx"

# Inside: a login's environment and nothing more but what this network
# asks of every machine on it: its proxy, and the certificate authority
# that Node.js must trust where the network inspects TLS (the file that
# NODE_EXTRA_CA_CERTS names, copied to a place of its own: Debian's
# ca-certificates, which the setup brings, rewrites its own bundle).
environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb)
for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
  if [ -n "${!name:-}" ]; then environment+=("$name=${!name}"); fi
done
if [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f "$NODE_EXTRA_CA_CERTS" ]; then
  mkdir -p "$system/usr/local/share/network"
  cp "$NODE_EXTRA_CA_CERTS" "$system/usr/local/share/network/extra-ca.crt"
  environment+=("NODE_EXTRA_CA_CERTS=/usr/local/share/network/extra-ca.crt")
fi
# The system's root is made a mount point of its own, as a booted system's
# is, so that tests may make their mounts private below it.
inside() {
  unshare --mount --pid --fork bash -c '
    mount --bind "$1" "$1"
    mkdir -p "$1/proc" "$1/dev/pts" "$1/dev/shm"
    mount -t proc proc "$1/proc"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$1/dev/pts"
    mount -t tmpfs -o size=256m,mode=1777 shm "$1/dev/shm"
    system=$1
    shift
    exec chroot "$system" /usr/bin/env -i "$@"' inside "$system" "${environment[@]}" "$@"
}

# Runs a command in /root/zelvane there, its output in $work/LOG; says how
# it went and how long it took; on a failure shows the end of the log.
status=0
run_there() {
  local title=$1 log=$work/$2 command=$3
  echo "Running, in /root/zelvane there: $command"
  local from=$SECONDS
  if inside bash -c "cd /root/zelvane && $command" >"$log" 2>&1; then
    step "$title" "passed in $(elapsed $((SECONDS - from)))"
    return 0
  fi
  status=1
  step "$title" "FAILED after $(elapsed $((SECONDS - from)))"
  if grep -a -q 'tests failed out of' "$log"; then
    sed -n '/tests failed out of/,$p' "$log" | head -n 60
  else
    tail -n 30 "$log"
  fi
}

run_there "scripts/demo.sh (setup, build, demo)" demo.log "printf 'y\\n' | scripts/demo.sh" || true
grep -a 'ended with\|Type "ZV"\|now names this version' "$work/demo.log" || true
run_there "scripts/test.sh" test.log scripts/test.sh || true
grep -a 'tests passed\|tests failed out of\|Total Test time' "$work/test.log" || true
# What CTest skipped, with the reason each test gave.
skips=$(grep -a -c '\*\*\*Skipped' "$work/test.log" || true)
echo "skipped tests: ${skips:-0}"
grep -a '\*\*\*Skipped' "$work/test.log" | sed 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: /  /; s/ \.\.\.*.*//' || true

step "in all" "$(elapsed $((SECONDS - started)))"
if [ $status != 0 ]; then
  keep=1
  echo "The logs are in $work (demo.log, test.log)"
fi
exit $status
