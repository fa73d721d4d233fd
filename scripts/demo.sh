#!/usr/bin/env bash
# Builds everything and installs the sample release, interactively, in a
# scratch directory (demo/ beside the sources, or $ZV_DEMO_DIR); after a
# complete installation Zelvane starts once, as the user would, and names
# its version in ZELVANE.PRM. Run it a second time on the same directory to
# see the upgrade menu; remove the directory to start over. With --dos
# (and --image), the DOS program in DOSBox instead (scripts/dos-demo.sh).
# --help prints the usage; other arguments are refused with exit code 2.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_BUILD_DIR:-$root/build}

usage() {
  cat <<'USAGE'
usage: scripts/demo.sh [--dos [--image]]

  scripts/demo.sh                 the Linux installer in demo/ (or $ZV_DEMO_DIR)
  scripts/demo.sh --dos           the DOS program in DOSBox 0.74, demo-dos/ as C:
  scripts/demo.sh --dos --image   the same in DOSBox-X on a FAT image of demo-dos/,
                                  whose files keep the release's date stamps

Builds everything first (scripts/setup.sh installs what the build needs).
Run again on the same directory for the upgrade menu; remove it to start over.
Without a terminal the answers come from standard input, one a line:
  printf 'y\n' | scripts/demo.sh       a new installation
  printf '3\ny\n' | scripts/demo.sh    then an upgrade with a level-3 backup
USAGE
}
case "$#:$*" in
  0: | '1:--dos' | '2:--dos --image') ;;
  1:-h | 1:--help) usage; exit 0 ;;
  *) echo "demo.sh: unknown arguments: $*" >&2; usage >&2; exit 2 ;;
esac
if [ "${ZV_DEMO_NO_BUILD:-}" != 1 ]; then
  "$root/scripts/setup.sh"
  # Quietly: the build's lines would bury the installer's own. The
  # presets are read from the current folder.
  mkdir -p "$root/build"
  log=$root/build/demo-build.log
  echo "Building (the log goes to ${log#"$root"/})"
  if ! (cd "$root" && cmake --preset default && cmake --build --preset default) >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "The build failed; the whole log is in $log" >&2
    exit 1
  fi
fi
if [ "${1:-}" = --dos ]; then
  shift
  exec "$root/scripts/dos-demo.sh" "$@"
fi
demo=${ZV_DEMO_DIR:-$root/demo}

mkdir -p "$demo"
if [ ! -e "$demo/ZELVANE.PRM" ]; then
  # What Zelvane's first start would leave: its parameters and a node file,
  # so that a later upgrade has a configuration to save.
  printf 'Zelvane 1.31 Single-line\r\nnode 1:201/1\r\n' >"$demo/ZELVANE.PRM"
  printf 'session 1\r\n' >"$demo/ZVNODE1.DSI"
fi
cp "$build/ZV-1057B.EXE" "$demo/ZV-1057B.EXE"

echo "Installing the sample release in $demo"
echo
cd "$demo"
# The installer runs PKZIP and Zelvane through the command interpreter that
# COMSPEC names; PATH leads that interpreter to the PKZIP stand-in.
export COMSPEC="$build/zv-command"
export PATH="$build/dosbin:$PATH"
status=0
./ZV-1057B.EXE || status=$?
# As the closing line says: Zelvane's first start.
if [ $status = 0 ]; then "$COMSPEC" /c ZV; fi
exit $status
