#!/usr/bin/env bash
# Writes the twelve members of a small sample release into OUTDIR.
# Usage: make-sample.sh OUTDIR ZV-STAND-IN
# The main program member is the stand-in script, so that an upgrade of the
# installed sample can export its configuration.
set -euo pipefail
out=$1
zv=$2
rm -rf "$out"
mkdir -p "$out"
ff=$'\377'

# Text with DOS line ends, and filler of a given size that compresses badly
# enough to look like a program.
dos_text() { printf '%s\r\n' "$@"; }
filler() { awk -v n="$1" -v seed="$2" 'BEGIN { srand(seed); for (i = 0; i < n; i++) printf "%c", int(rand() * 256) }' LC_ALL=C; }

cp "$zv" "$out/ZV.EXE"
printf '#!/bin/sh\necho "ZVUTIL: nothing to maintain"\n' >"$out/ZVUTIL.EXE"
LC_ALL=C filler 70000 1 >"$out/ZV01${ff}.131"
LC_ALL=C filler 16384 3 >"$out/ZV03${ff}.131"
LC_ALL=C filler 150000 4 >"$out/ZV04${ff}.131"
LC_ALL=C filler 9000 5 >"$out/ZV05${ff}.131"
LC_ALL=C filler 40000 7 >"$out/MCFILES.ZIP"
dos_text 'MCFILES.ZIP   mail compression files' >"$out/MCFILES.LST"
dos_text ';USA-EAST cost table' '1-201 10 5' '1-212 10 5' >"$out/USA-EAST.COS"
dos_text 'Zelvane order form (USA)' '' 'Name: ____________' >"$out/ORDER-ZV.USA"
dos_text ';ZVNET nodelist 045' 'Zone,1,North_America' >"$out/ZVNET.045"
dos_text 'Zelvane help' '' 'Type ZV to start Zelvane.' >"$out/ZVHELP.TXT"
