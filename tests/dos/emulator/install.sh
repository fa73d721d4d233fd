#!/usr/bin/env bash
# Installs DOSBox-X for the DOS tests: the npm package emulators at the
# version package-lock.json pins, into node_modules/ beside this script
# (never committed). Does nothing when that version is already there.
set -euo pipefail
cd "$(dirname "$0")"
wanted=$(sed -n 's/.*"emulators": "\([0-9.]*\)".*/\1/p' package.json)
if [ -f node_modules/emulators/package.json ] &&
   grep -q "\"version\": \"$wanted\"" node_modules/emulators/package.json; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "npm is needed to install DOSBox-X (npm package emulators $wanted) for the DOS tests" >&2
  exit 1
fi
echo "Installing DOSBox-X (npm package emulators $wanted)"
# npm's own errors are shown (a registry it cannot reach, a certificate it
# does not trust), its notices not.
if ! npm ci --no-audit --no-fund --loglevel=error; then
  echo "npm could not install DOSBox-X (npm package emulators $wanted); its error is above" >&2
  exit 1
fi
