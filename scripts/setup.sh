#!/usr/bin/env bash
# Installs whatever the build and the tests need that this machine lacks.
# As root it runs apt-get; otherwise it prints the apt-get line and stops.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

missing=()
while read -r package; do
  case "$package" in ''|'#'*) continue ;; esac
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done <"$here/apt-packages.txt"
# DOSBox-X comes from npm. Debian's nodejs does not bring npm, other
# builds of Node.js (NodeSource's) do, and their npm is left alone.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q "${missing[@]}" >/dev/null
fi

# DOSBox-X for the DOS tests comes from npm, pinned by its lock file.
"$here/../tests/dos/emulator/install.sh"
