#!/bin/sh
# Runs a program of the sanitized build with the options every such run
# uses: leaks are reported, string functions are checked over the whole
# string, and the first undefined behaviour ends the run with its stack.
#   run.sh PROGRAM [ARGUMENTS...]
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec "$@"
