#!/bin/sh
# Fuzzes the release reader for SECONDS: fuzz_release of the sanitized build
# in SANITIZED_DIR on its corpus and seeds. An input that fails is kept in
# ARTIFACTS (default: the current directory). CTest and
# scripts/robustness.sh both fuzz through this, so their runs differ in
# length only.
#   fuzz.sh SANITIZED_DIR SECONDS [ARTIFACTS]
set -eu
dir=$1
seconds=$2
artifacts=${3:-.}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir/fuzz-corpus" "$artifacts"
exec sh "$here/../sanitized/run.sh" "$dir/fuzz_release" -max_total_time="$seconds" -max_len=131072 \
  -timeout=30 -rss_limit_mb=4096 -use_value_profile=1 -print_final_stats=1 -artifact_prefix="$artifacts/" \
  "$dir/fuzz-corpus" "$dir/fuzz-seeds"
