#!/bin/sh
# Fuzzes for SECONDS: TARGET of the sanitized build in SANITIZED_DIR
# (fuzz_release, the installer's reader, unless told; or fuzz_zv_release,
# the producer's) on its corpus and the seeds both share. An input that
# fails is kept in ARTIFACTS (default: the current directory). CTest and
# scripts/robustness.sh both fuzz through this, so their runs differ in
# length only.
#   fuzz.sh SANITIZED_DIR SECONDS [ARTIFACTS [TARGET]]
set -eu
dir=$1
seconds=$2
artifacts=${3:-.}
target=${4:-fuzz_release}
corpus=$dir/fuzz-corpus
[ "$target" = fuzz_release ] || corpus=$dir/$target-corpus
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$corpus" "$artifacts"
exec sh "$here/../sanitized/run.sh" "$dir/$target" -max_total_time="$seconds" -max_len=131072 \
  -timeout=30 -rss_limit_mb=4096 -use_value_profile=1 -print_final_stats=1 \
  -artifact_prefix="$artifacts/$target-" "$corpus" "$dir/fuzz-seeds"
