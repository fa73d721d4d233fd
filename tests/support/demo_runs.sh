# What the tests of scripts/demo.sh share; sourced with the build folder:
#   . tests/support/demo_runs.sh BUILD_DIR
# Sets root, build, scratch (removed at the end), demo (the demo's folder in
# it) and failed; fail MESSAGE records a failure. demo_run NAME ANSWERS
# [ARGUMENT]... runs the demo on that folder with the answers (a printf
# format) on standard input and demo_env (VARIABLE=VALUE words) added to its
# environment, within 200 s: its status, standard output and standard error
# (each capped at 1 MiB) go to $scratch/NAME.rc, NAME.out and NAME.err.
# holds NAME TEXT fails unless NAME.out holds TEXT (a printf format).
set -uo pipefail
export LC_ALL=C
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
demo=$scratch/demo
failed=0
demo_env=()
fail() { echo "FAIL: $*"; failed=1; }

demo_run() {
  local name=$1 answers=$2
  shift 2
  {
    {
      printf "$answers" |
        env -u DISPLAY -u WAYLAND_DISPLAY ZV_BUILD_DIR="$build" ZV_DEMO_DIR="$demo" "${demo_env[@]}" \
          timeout -s KILL 200 "$root/scripts/demo.sh" "$@"
      echo "${PIPESTATUS[1]}" >"$scratch/$name.rc"
    } 2>&1 >&3 | head -c 1048576 >"$scratch/$name.err"
  } 3>&1 | head -c 1048576 >"$scratch/$name.out"
}

holds() { grep -qF -- "$(printf "$2")" "$scratch/$1.out" || fail "$1: no \"$2\" in the transcript"; }
status_is() { [ "$(cat "$scratch/$1.rc")" = "$2" ] || fail "$1: exit status $(cat "$scratch/$1.rc"), not $2"; }

# Shows each run's output after a failure, and ends with the verdict.
demo_verdict() {
  if [ $failed = 1 ]; then
    for name in "$@"; do
      echo "--- $name"
      cat -v "$scratch/$name.out" | head -80
      cat -v "$scratch/$name.err" | head -20
    done
    exit 1
  fi
}
