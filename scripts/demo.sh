#!/usr/bin/env bash
# Builds everything and installs the sample release, interactively, in a
# scratch directory (demo/ beside the sources, or $ZV_DEMO_DIR). Run it a
# second time on the same directory to see the upgrade menu; remove the
# directory to start over. With --dos, the DOS program in DOSBox instead
# (scripts/dos-demo.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${ZV_DEMO_NO_BUILD:-}" != 1 ]; then
  "$root/scripts/setup.sh"
  # The presets are read from the current folder.
  (cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default)
fi
if [ "${1:-}" = --dos ]; then
  exec "$root/scripts/dos-demo.sh"
fi
build=${ZV_BUILD_DIR:-$root/build}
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
exec ./ZV-1057B.EXE
