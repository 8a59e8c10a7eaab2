#!/bin/sh
# Programs whose inlining used to grow without bound, generated here at their size: rings of functions
# (a state machine counting down through its states), chains of one-line functions, a chain calling the
# one below twice, immediate lambdas nested deep (left as calls of a function operator once the round's
# budget is spent). The small ones are built and run; the big ones go through ombrelc -c only, which
# must succeed with a C file under 50 MB. A program too big for a 100 MB address space ends with the
# compiler's "out of memory" report, not a signal. Arguments: ombrelc, the project root, and "asan" for
# a sanitizer build (whose shadow memory no address-space limit admits).
set -u
ombrelc=$1
root=$2
sanitized=${3:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/../support/run_dir.sh"
lay_run_dir "$root" "$dir"
cd "$dir" || exit 1
failed=0

# ring N START: f_k counts n down and moves to state k+1 (the last to f0); the program prints the state
# where n reaches 0.
ring() {
  awk -v n="$1" -v start="$2" 'BEGIN {
    for (k = 0; k < n; k++)
      printf "(define (f%d n) (if (%%%%cexp (int int -> bool) \"%%0 == %%1\" n 0) %d (f%d (%%%%cexp (int -> int) \"%%0 - 1\" n))))\n", k, k, (k + 1) % n
    printf "(f0 %d)\n", start }'
}
# chain N: f_k adds k and calls f_(k-1); (f_N 0) is the sum 1 + ... + N.
chain() {
  awk -v n="$1" 'BEGIN {
    print "(define (f0 x) x)"
    for (k = 1; k <= n; k++) printf "(define (f%d x) (f%d (%%%%cexp (int int -> int) \"%%0 + %%1\" x %d)))\n", k, k - 1, k
    printf "(f%d 0)\n", n }'
}
# double N: f_k calls f_(k-1) twice on its own result; (f_N 0) is 2^N.
double() {
  awk -v n="$1" 'BEGIN {
    print "(define (f0 x) (%%cexp (int int -> int) \"%0 + %1\" x 1))"
    for (k = 1; k <= n; k++) printf "(define (f%d x) (f%d (f%d x)))\n", k, k - 1, k - 1
    printf "(f%d 0)\n", n }'
}
# lambdas N: ((lambda (x0) ((lambda (x1) ... x_(N-1)) 1)) 0), whose value is N - 1.
lambdas() {
  awk -v n="$1" 'BEGIN {
    for (k = 0; k < n; k++) printf "((lambda (x%d) ", k
    printf "x%d", n - 1
    for (k = n - 1; k >= 0; k--) printf ") %d)", k
    print "" }'
}
# flat N: N one-line functions, each called once from one begin.
flat() {
  awk -v n="$1" 'BEGIN {
    for (k = 0; k < n; k++) printf "(define (f%d x) (%%%%cexp (int int -> int) \"%%0 + %%1\" x %d))\n", k, k
    printf "(begin"
    for (k = 0; k < n; k++) printf " (f%d 1)", k
    print ")" }'
}

fail() {
  echo "$1"
  [ -f log ] && tail -n 5 log
  failed=1
}

# Built and run: the shape, its size and start, the program's output.
while read -r shape size start expected; do
  name="$shape$size"
  $shape "$size" "$start" >"$name.scm"
  "$ombrelc" "$name.scm" >log 2>&1
  status=$?
  if [ "$status" != 14 ]; then fail "$name: ombrelc exit $status"; continue; fi
  out=$("./$name" 2>/dev/null)
  [ "$out" = "$expected" ] || fail "$name: printed $out, expected $expected"
done <<'CASES'
ring 7 23 2
ring 50 1234 34
chain 300 - 45150
lambdas 400 - 399
CASES

# ombrelc -c only: exit 14 and a C file under 50 MB.
while read -r shape size; do
  name="$shape$size"
  $shape "$size" 1 >"$name.scm"
  "$ombrelc" "$name.scm" -c >log 2>&1
  status=$?
  if [ "$status" != 14 ]; then fail "$name: ombrelc exit $status"; continue; fi
  bytes=$(wc -c <"$name.c")
  [ "$bytes" -lt 52428800 ] || fail "$name: C file of $bytes bytes"
  rm -f "$name.c"
done <<'CASES'
chain 10000
ring 1000
CASES

# The double chain of 30 compiles, or ends with a report; never with a signal.
double 30 >double30.scm
"$ombrelc" double30.scm -c >log 2>&1
status=$?
if [ "$status" -gt 128 ]; then
  fail "double30: ended by signal $((status - 128))"
elif [ "$status" != 14 ] && ! grep -q "^Runtime Error, halting: " log; then
  fail "double30: exit $status without a report"
fi

# Too big for a 100 MB address space: the report, exit 1.
if [ "$sanitized" != asan ]; then
  flat 100000 >flat.scm
  (ulimit -v 102400 && exec "$ombrelc" flat.scm -c) >log 2>&1
  status=$?
  if [ "$status" != 1 ] || ! grep -q '^Runtime Error, halting: "out of memory"$' log; then
    fail "flat100000 under 100 MB: exit $status"
  fi
fi
exit $failed
