#!/bin/sh
# Runs the platform tests as the unprivileged user nobody, when started as
# root; exit code 77 tells CTest that there was no other user to become.
[ "$(id -u)" = 0 ] || { echo "not root: the ordinary run is the unprivileged one"; exit 77; }
command -v setpriv >/dev/null 2>&1 || { echo "setpriv is missing"; exit 77; }
TMPDIR=${TMPDIR:-/tmp}
export TMPDIR
exec setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
