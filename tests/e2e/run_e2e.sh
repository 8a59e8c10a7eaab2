#!/bin/sh
# Compiles one program with ombrelc from a throw-away run directory laid out like the project root, runs
# the executable and compares: its standard output with NAME.out, its exit status with NAME.status (when
# present; a heap object's word depends on its address) and its standard error against the text of
# NAME.err (when present, which must occur in it). The compiler must succeed (14), and the C file must
# name no register -1 and draw no error from gcc -Wall.
set -u
ombrelc=$1
root=$2
program=$3
base=${program%.scm}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/../support/run_dir.sh"
lay_run_dir "$root" "$dir"
cp "$program" "$dir/prog.scm"
cd "$dir" || exit 1
"$ombrelc" prog.scm >compile.log 2>&1
compiled=$?
if [ "$compiled" != 14 ]; then
  echo "ombrelc exit $compiled"
  cat compile.log
  exit 1
fi
if grep -n "r-1" prog.c; then
  echo "prog.c names register -1"
  exit 1
fi
gcc -Wall -I. -fsyntax-only prog.c >wall.log 2>&1
if grep -n "error" wall.log; then
  exit 1
fi
./prog >out 2>err
status=$?
failed=0
diff -u "$base.out" out || failed=1
if [ -f "$base.status" ] && [ "$(cat "$base.status")" != "$status" ]; then
  echo "exit status $status, expected $(cat "$base.status")"
  failed=1
fi
if [ -f "$base.err" ] && ! grep -qF "$(cat "$base.err")" err; then
  echo "standard error lacks: $(cat "$base.err")"
  cat err
  failed=1
fi
exit $failed
