#!/usr/bin/env bash
# The sample release as the DOS program: packed with the DOS installer and
# the DOS ZV stand-in as its main program, copied into the scratch
# directory demo-dos/ beside the sources (or $ZV_DEMO_DIR), which is C:,
# with the DOS stand-ins on D: and the PATH.
#
#   dos-demo.sh            in DOSBox 0.74, C: the directory itself
#   dos-demo.sh --image    in DOSBox-X, C: a FAT image of the directory
#
# DOSBox 0.74 opens a window at C:\> where there is a display (DISPLAY or
# WAYLAND_DISPLAY), for the user to type ZV-1057B. Without one, from a
# terminal, the installer's console is COM1 (COMCON), which DOSBox joins to
# a local socket and socat to the terminal: the questions come as they are
# asked, typed lines and Ctrl-C reach the program. From a pipe or file, it
# runs on the answers read there and prints the transcript. After a
# complete installation ZV starts once, as the user would, and writes its
# version into ZELVANE.PRM; then DIR and ATTRIB list C:. The exit status is
# the installer's.
#
# --image runs the same on answers from standard input, on a FAT image in
# DOSBox-X, which keeps the date stamps that DOSBox 0.74 drops, and copies
# the files back into the directory with mtools, their dates kept.
# Run it a second time on the same directory for the upgrade menu.
#
# Code page 437 (the sharp s of release \341 1057, the blank-looking byte
# 0xFF of four member names) reaches a terminal as UTF-8 through the
# build's zv-cp437, in both directions on COM1; a pipe or a file gets the
# bytes themselves. Expects a finished build (scripts/demo.sh --dos makes
# it first).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZV_BUILD_DIR:-$root/build}
demo=${ZV_DEMO_DIR:-$root/demo-dos}
image=0
case $# in
  0) ;;
  1) [ "$1" = --image ] || { echo "usage: dos-demo.sh [--image]" >&2; exit 2; }; image=1 ;;
  *) echo "usage: dos-demo.sh [--image]" >&2; exit 2 ;;
esac
cp437=$build/dosbin/zv-cp437
# The longest a session without a user may take, the longest one with a
# user may wait, and the most a transcript may print.
limit=120
patience=3600
cap=1048576

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/members" "$work/bin" "$work/io" "$work/home" "$demo"
cp "$build"/sample/* "$work/members/"
cp "$build/dos/standins/ZV.EXE" "$work/members/ZV.EXE"
cp "$build/dos/standins/PKZIP.EXE" "$build/dos/standins/ZV.EXE" "$build/dos/standins/COMCON.EXE" "$work/bin/"
"$build/zv-release" pack -o "$work/ZV-1057B.EXE" --installer "$build/dos/ZVINST.EXE" "$work/members" >/dev/null

if [ ! -e "$demo/ZELVANE.PRM" ]; then
  # What Zelvane's first start would leave, so that a later upgrade has a
  # configuration to save.
  printf 'Zelvane 1.31 Single-line\r\nnode 1:201/1\r\n' >"$demo/ZELVANE.PRM"
  printf 'session 1\r\n' >"$demo/ZVNODE1.DSI"
fi
cp "$work/ZV-1057B.EXE" "$demo/ZV-1057B.EXE"

route=answers
if [ $image = 1 ]; then route=image
elif [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then route=window
elif [ -t 0 ] && [ -t 1 ]; then route=serial
fi

# The batch of a session: the installer's command line, ZV's first start
# after a complete installation and DIR with the redirection more, the exit
# code in RC.TXT on the drive io. "if errorlevel N" holds for N and above.
session_batch() {
  local io=$1 command=$2 more=$3
  printf '%s\r\n' '@echo off' "$command" \
    'if errorlevel 255 goto e255' 'if errorlevel 200 goto e200' 'if errorlevel 1 goto other' \
    "echo 0 > $io\\RC.TXT" "ZV $more" 'goto end' \
    ":e255" "echo 255 > $io\\RC.TXT" 'goto end' ":e200" "echo 200 > $io\\RC.TXT" 'goto end' \
    ":other" "echo other > $io\\RC.TXT" ':end' "echo. $more" "dir $more" "attrib $more"
}

# A transcript, at most cap bytes of it: as UTF-8 for a terminal.
show() {
  if [ -t 1 ]; then head -c "$cap" "$1" | "$cp437" --to-utf8; else head -c "$cap" "$1"; fi
}

# The answers from standard input, each line ended as DOS reads it; typed
# at a terminal, they are UTF-8 and become code page 437. At a terminal the
# user is told what to type: what the installer will ask depends on
# whether Zelvane is installed there.
answers() {
  if [ -t 0 ]; then
    if [ -e "$demo/ZV.EXE" ]; then
      echo "Type the answers, one a line, then Ctrl-D: the backup level (1, 2 or 3), then y to upgrade." >&2
    else
      echo "Type the answers, one a line, then Ctrl-D: y for a new installation." >&2
    fi
    "$cp437" --from-utf8 | sed 's/\r*$/\r/'
  else
    sed 's/\r*$/\r/'
  fi
}

# The installer's exit code as the batch left it, and the line that says it.
finish() {
  local code
  code=$(tr -dc '0-9a-z' <"$1/RC.TXT")
  echo "[ZV-1057B ended with exit code $code in $2; C: is $demo]"
  [ "$code" = other ] && exit 1
  exit "$code"
}

if [ $route = image ]; then
  runner=$root/tests/dos/emulator/run.js
  if [ ! -e "$root/tests/dos/emulator/node_modules/emulators/dist/wdosbox-x.wasm" ]; then
    echo "DOSBox-X is not installed: run tests/dos/emulator/install.sh (scripts/setup.sh does)" >&2
    exit 1
  fi
  x=$work/x
  mkdir -p "$x/in/BIN"
  # 2.88 MB: room for the release, the installation and three backups.
  export MTOOLS_NO_VFAT=1 LC_ALL=C.UTF-8
  PATH=$PATH:/usr/sbin:/sbin mkfs.fat -C "$x/in/c.img" 2880 >/dev/null
  # mtools name byte 0xFF by the locale's U+00A0, both ways: in UTF-8 the
  # bytes C2 A0, written as bytes (a \u escape would take the locale that
  # was in force when bash read this block, before LC_ALL above).
  nbsp=$'\302\240'
  for file in "$demo"/*; do
    name=$(basename "$file")
    mcopy -s -m -i "$x/in/c.img" "$file" "::${name//$'\377'/$nbsp}"
  done
  cp "$work/bin"/*.EXE "$x/in/BIN/"
  echo "DOSBox-X runs ZV-1057B on a FAT image of $demo as C:, on the answers from standard input."
  echo
  answers >"$x/in/ANS.TXT"
  session_batch D: 'ZV-1057B < D:\ANS.TXT > D:\OUT.TXT' '>> D:\OUT.TXT' >"$x/in/T.BAT"
  # DOSBox-X takes the date with slashes; the image is unmounted so that
  # every write has reached it.
  printf '%s\n' '[dosbox]' 'memsize=16' '[cpu]' 'core=normal' 'cycles=max' '[mixer]' 'nosound=true' \
    '[speaker]' 'pcspeaker=false' '[dos]' 'keyboardlayout=none' '[autoexec]' 'mount d .' \
    'imgmount c d:\c.img -t floppy' "date $(date +%m/%d/%Y)" "time $(date +%H:%M:%S)" 'set PATH=Z:\;D:\BIN' \
    'c:' 'call d:\t.bat' 'imgmount -u c' 'echo done > d:\DONE.TXT' >"$x/dosbox.conf"
  status=0
  timeout -s KILL "$limit" node "$runner" "$x" >"$work/dosbox.log" 2>&1 || status=$?
  if [ $status != 0 ] || [ ! -e "$x/out/RC.TXT" ]; then
    echo "ZV-1057B did not run in DOSBox-X (status $status):" >&2
    head -c "$cap" "$work/dosbox.log" >&2
    exit 1
  fi
  show "$x/out/OUT.TXT"
  # The directory becomes what C: holds, dates kept.
  rm -rf "${demo:?}"/*
  mcopy -s -m -n -i "$x/out/c.img" '::*' "$demo/"
  for file in "$demo"/*"$nbsp"*; do
    [ -e "$file" ] && mv "$file" "${file//$nbsp/$'\377'}"
  done
  finish "$x/out" DOSBox-X
fi

# The installer starts PKZIP and ZV through COMSPEC, here DOSBox's own shell.
dosbox_conf() {
  printf '[sdl]\noutput=surface\n[dosbox]\nmemsize=16\n'
  printf '[cpu]\ncore=dynamic\ncycles=fixed 1000000\n'
  printf '[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[dos]\nkeyboardlayout=none\n'
  [ -n "${1:-}" ] && printf '[serial]\nserial1=nullmodem server:127.0.0.1 port:%s transparent:1\n' "$1"
  printf '[autoexec]\n'
  printf 'mount c "%s"\nmount d "%s"\n' "$demo" "$work/bin"
  printf 'set PATH=Z:\\;D:\\\nset COMSPEC=Z:\\COMMAND.COM\n'
  if [ $route = window ]; then
    printf 'c:\necho Type ZV-1057B to install the sample release; EXIT closes DOSBox.\n'
  else
    printf 'mount e "%s"\nc:\ncall e:\\run.bat\nexit\n' "$work/io"
  fi
}
export HOME="$work/home" SDL_AUDIODRIVER=dummy
stamps="DOSBox 0.74 keeps no date stamps on C: (DIR shows today's) and lists no attributes; scripts/demo.sh --dos --image shows both."

if [ $route = window ]; then
  dosbox_conf >"$work/dosbox.conf"
  echo "DOSBox opens with the sample release in $demo as C:"
  dosbox -conf "$work/dosbox.conf"
  exit
fi

if [ $route = serial ]; then
  # Everything this script says is said before the terminal goes raw, where
  # a line feed alone would not return to the first column.
  echo "DOSBox 0.74 runs ZV-1057B with C: as $demo and its console on COM1, joined to this terminal (Ctrl-] leaves)."
  echo
  # The bridge: socat puts the terminal in raw mode (Ctrl-] leaves) and runs
  # zv-cp437, which listens on a free local port for DOSBox's COM1 and
  # converts between code page 437 and UTF-8 both ways. Without job
  # control a job in the background reads /dev/null, unless told
  # otherwise: socat gets the terminal as 3. (socat splits its command at
  # blanks, so it gets the converter under a name without them.)
  # The log exists before socat starts, so that it can be read at once.
  exec 3<&0
  ln -s "$cp437" "$work/cp437"
  : >"$work/bridge.log"
  socat STDIO,raw,echo=0,escape=0x1d EXEC:"$work/cp437 --serve" <&3 2>>"$work/bridge.log" &
  bridge=$!
  port=
  for wait in $(seq 100); do
    port=$(sed -n 's/^zv-cp437: listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$work/bridge.log" || true)
    [ -n "$port" ] && break
    kill -0 "$bridge" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$port" ]; then
    kill "$bridge" 2>/dev/null || true
    wait "$bridge" 2>/dev/null || true
    echo "no local port for DOSBox's COM1:" >&2
    cat "$work/bridge.log" >&2
    exit 1
  fi
  dosbox_conf "$port" >"$work/dosbox.conf"
  # The whole session runs under COMCON, so that it sends every byte
  # before DOSBox closes the line. This shell puts the console back after a
  # redirection, so each command after the first names COM1 again.
  session_batch E: ZV-1057B '> COM1' >"$work/io/SESSION.BAT"
  printf '%s\r\n' '@echo off' 'D:\COMCON Z:\COMMAND.COM /C E:\SESSION.BAT > COM1' >"$work/io/RUN.BAT"
  # DOSBox runs in the script's own process group, so that whoever stops
  # the demo stops it too.
  SDL_VIDEODRIVER=dummy dosbox -conf "$work/dosbox.conf" -exit </dev/null >"$work/dosbox.log" 2>&1 &
  emulator=$!
  # Whichever ends first: DOSBox closes the line and socat follows it, or
  # the user leaves with Ctrl-] and DOSBox is stopped; or the user has
  # left the terminal for longer than anyone waits at a question.
  started=$SECONDS
  while kill -0 "$bridge" 2>/dev/null && kill -0 "$emulator" 2>/dev/null &&
        [ $((SECONDS - started)) -lt "$patience" ]; do
    sleep 0.1
  done
  kill -KILL "$emulator" 2>/dev/null || true
  wait "$emulator" 2>/dev/null || true
  # socat is given two seconds for the last bytes, and is then stopped
  # too, in good order, so that it puts the terminal back as it was.
  for wait in $(seq 20); do
    kill -0 "$bridge" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$bridge" 2>/dev/null || true
  wait "$bridge" 2>/dev/null || true
  echo
  if [ ! -e "$work/io/RC.TXT" ]; then
    echo "ZV-1057B did not finish: the session was left, or DOSBox ended early" >&2
    exit 1
  fi
  echo "$stamps"
  finish "$work/io" DOSBox
fi

dosbox_conf >"$work/dosbox.conf"
echo "DOSBox 0.74 runs ZV-1057B with C: as $demo, on the answers from standard input."
echo
answers >"$work/io/ANS.TXT"
session_batch E: 'ZV-1057B < E:\ANS.TXT > E:\OUT.TXT' '>> E:\OUT.TXT' >"$work/io/RUN.BAT"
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
show "$work/io/OUT.TXT"
echo "$stamps"
finish "$work/io" DOSBox
