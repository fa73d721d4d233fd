#!/bin/sh
# Runs a test program as the unprivileged user nobody, when started as
# root; exit code 77 tells CTest that there was no other user to become.
#
#   unprivileged.sh [VARIABLE=PROGRAM]... TEST_PROGRAM [ARGUMENT]...
#
# The build may lie where nobody cannot enter (root's home, say), so the
# test program, and each PROGRAM that it runs (named to it by the
# environment VARIABLE), are copied into a scratch folder that nobody can
# enter; that folder is also the working directory, and its tmp/ the TMPDIR.
[ "$(id -u)" = 0 ] || { echo "not root: the ordinary run is the unprivileged one"; exit 77; }
command -v setpriv >/dev/null 2>&1 || { echo "setpriv is missing"; exit 77; }
user=65534
as_user() { setpriv --reuid=$user --regid=$user --clear-groups -- "$@"; }

# A TMPDIR that nobody cannot pass through gives way to /tmp.
parent=${TMPDIR:-/tmp}
as_user test -x "$parent" || parent=/tmp
scratch=$(mktemp -d "$parent/zv-unprivileged.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' HUP INT TERM
chmod 755 "$scratch"
mkdir "$scratch/bin" "$scratch/tmp" && chown $user:$user "$scratch/tmp" || exit 1

while [ $# -gt 0 ]; do
  case $1 in
    *=*) ;;
    *) break ;;
  esac
  variable=${1%%=*}
  program=${1#*=}
  cp "$program" "$scratch/bin/" || exit 1
  export "$variable=$scratch/bin/${program##*/}"
  shift
done
[ $# -gt 0 ] || { echo "usage: unprivileged.sh [VARIABLE=PROGRAM]... TEST_PROGRAM [ARGUMENT]..." >&2; exit 2; }
cp "$1" "$scratch/bin/" || exit 1
test_program=$scratch/bin/${1##*/}
shift

cd "$scratch" || exit 1
TMPDIR=$scratch/tmp as_user "$test_program" "$@"
