#!/bin/sh
# Compiles one program that includes the library with ombrelc from a throw-away run directory laid out
# like the project root (runtime, prelude, lib/), runs it there and compares its standard output with
# NAME.out and its exit status with NAME.status (14 when absent; "object" for the address byte of a heap
# object, neither 0 nor 14); when NAME.err is present, its text must occur in standard error. A first
# line "; cflags: ..." gives the C compiler flags (CFLAGS) of the build; words after the program are
# flags for ombrelc (as -O). The run directory also holds bytes.bin: the byte 0xFF, then 39,999 bytes "a".
#   run_lib.sh OMBRELC ROOT PROGRAM [OMBRELC-FLAG...]
set -u
ombrelc=$1
root=$2
program=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
shift 3
base=${program%.scm}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/../support/run_dir.sh"
lay_run_dir "$root" "$dir"
cp "$program" "$dir/prog.scm"
cd "$dir" || exit 1
{ printf '\377'; head -c 39999 /dev/zero | tr '\0' a; } >bytes.bin
if head -n 1 prog.scm | grep -q '^; cflags:'; then
  CFLAGS=$(sed -n '1s/^; cflags: *//p' prog.scm)
  export CFLAGS
fi
"$ombrelc" prog.scm "$@" >compile.log 2>&1
compiled=$?
if [ "$compiled" != 14 ] || [ ! -x prog ]; then
  echo "ombrelc exit $compiled"
  cat compile.log
  exit 1
fi
# Descriptors the harness holds open are closed, so that the program's first open gives 3.
./prog >out 2>err 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-
status=$?
failed=0
diff -u "$base.out" out || failed=1
expected=14
[ -f "$base.status" ] && expected=$(cat "$base.status")
case "$expected" in
  object) [ "$status" != 0 ] && [ "$status" != 14 ] || { echo "exit status $status, expected an address byte"; failed=1; } ;;
  *) [ "$status" = "$expected" ] || { echo "exit status $status, expected $expected"; failed=1; } ;;
esac
if [ -f "$base.err" ] && ! grep -qF "$(cat "$base.err")" err; then
  echo "standard error lacks: $(cat "$base.err")"
  cat err
  failed=1
fi
exit $failed
