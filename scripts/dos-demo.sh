#!/usr/bin/env bash
# The sample release as the DOS program, in DOSBox: packed with the DOS
# installer and the DOS ZV stand-in as its main program, copied into the
# scratch directory demo-dos/ beside the sources (or $ZV_DEMO_DIR), which
# DOSBox mounts as C:, with the DOS stand-ins on D: and the PATH.
#
# With a display, DOSBox opens a window at C:\> for the user to type
# ZV-1057B; without one (neither DISPLAY nor WAYLAND_DISPLAY set), the
# release runs headless with the answers read from standard input, and the
# transcript is printed. The exit status is then the installer's. Run it a
# second time on the same directory for the upgrade menu.
# Expects a finished build (scripts/demo.sh --dos makes it first).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_BUILD_DIR:-$root/build}
demo=${ZV_DEMO_DIR:-$root/demo-dos}
# The longest the headless session may take, and the most it may print.
limit=120
cap=1048576

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/members" "$work/bin" "$work/io" "$work/home" "$demo"
cp "$build"/sample/* "$work/members/"
cp "$build/dos/standins/ZV.EXE" "$work/members/ZV.EXE"
cp "$build/dos/standins/PKZIP.EXE" "$build/dos/standins/ZV.EXE" "$work/bin/"
"$build/zv-release" pack -o "$work/ZV-1057B.EXE" --installer "$build/dos/ZVINST.EXE" "$work/members" >/dev/null

if [ ! -e "$demo/ZELVANE.PRM" ]; then
  # What Zelvane's first start would leave, so that a later upgrade has a
  # configuration to save.
  printf 'Zelvane 1.31 Single-line\r\nnode 1:201/1\r\n' >"$demo/ZELVANE.PRM"
  printf 'session 1\r\n' >"$demo/ZVNODE1.DSI"
fi
cp "$work/ZV-1057B.EXE" "$demo/ZV-1057B.EXE"

headless=1
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && headless=0

# The installer starts PKZIP and ZV through COMSPEC, here DOSBox's own shell.
{
  printf '[sdl]\noutput=surface\n[dosbox]\nmemsize=16\n'
  printf '[cpu]\ncore=dynamic\ncycles=fixed 1000000\n'
  printf '[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[dos]\nkeyboardlayout=none\n'
  printf '[autoexec]\n'
  printf 'mount c "%s"\nmount d "%s"\n' "$demo" "$work/bin"
  printf 'set PATH=Z:\\;D:\\\nset COMSPEC=Z:\\COMMAND.COM\n'
  if [ $headless = 1 ]; then
    printf 'mount e "%s"\nc:\ncall e:\\run.bat\nexit\n' "$work/io"
  else
    printf 'c:\necho Type ZV-1057B to install the sample release; EXIT closes DOSBox.\n'
  fi
} >"$work/dosbox.conf"
export HOME="$work/home" SDL_AUDIODRIVER=dummy

if [ $headless = 0 ]; then
  echo "DOSBox opens with the sample release in $demo as C:"
  dosbox -conf "$work/dosbox.conf"
  exit
fi

[ -t 0 ] && echo "No display: type the answers, one a line, then Ctrl-D." >&2
# DOS reads an answer up to its carriage return.
sed 's/\r*$/\r/' >"$work/io/ANS.TXT"
# "if errorlevel N" holds for N and above.
printf '%s\r\n' '@echo off' 'ZV-1057B < E:\ANS.TXT > E:\OUT.TXT' \
  'if errorlevel 255 goto e255' 'if errorlevel 200 goto e200' 'if errorlevel 1 goto other' \
  'echo 0 > E:\RC.TXT' 'goto end' ':e255' 'echo 255 > E:\RC.TXT' 'goto end' \
  ':e200' 'echo 200 > E:\RC.TXT' 'goto end' ':other' 'echo other > E:\RC.TXT' ':end' >"$work/io/RUN.BAT"
status=0
SDL_VIDEODRIVER=dummy \
  timeout -s KILL "$limit" dosbox -conf "$work/dosbox.conf" -exit >"$work/dosbox.log" 2>&1 || status=$?
if [ $status = 137 ]; then
  echo "DOSBox did not finish within $limit s" >&2
  exit 1
fi
if [ ! -e "$work/io/RC.TXT" ]; then
  echo "ZV-1057B did not run in DOSBox:" >&2
  head -c "$cap" "$work/dosbox.log" >&2
  exit 1
fi
head -c "$cap" "$work/io/OUT.TXT"
code=$(tr -dc '0-9a-z' <"$work/io/RC.TXT")
echo "[ZV-1057B ended with exit code $code in DOSBox; C: is $demo]"
[ "$code" = other ] && exit 1
exit "$code"
