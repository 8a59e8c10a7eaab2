#!/bin/bash
# How "ombrelc -c" grows with the size of a program, per shape of program; a report, never a gate.
#
# Each shape is generated at three sizes and compiled with "ombrelc FILE -c" under a wall-clock limit, an
# address-space limit and a file-size limit (LIMIT_S seconds, default 60; LIMIT_MB megabytes, default
# 4096; FILE_LIMIT_MB for the C file, default 2048). A compile that reaches a limit is reported as "over
# limit" and the larger sizes of its shape are skipped. For each compile: the time, the compiler's peak
# resident set (from wait4), the bytes of C written, and for each the ratio to the size below.
#
# Shapes:
#   ring       N functions, each calling the next once, the last calling the first (a state machine)
#   chain      N functions, each calling the one before once
#   double     N functions, each calling the one before twice
#   lambdas    N nested immediate lambdas ((lambda (x0) ((lambda (x1) ...) 1)) 0)
#   begin      N one-line functions, each called once from one (begin (f0 1) (f1 1) ...)
#   list       one (list 0 1 ... N-1)
#   list-calls N one-line functions, all called in one (list (f0 1) (f1 1) ...)
#   record     one record literal {a0=0 ... } of N fields and one read
#   values     N top-level values, each the one before through a call of a function (+ 1)
#   value-chain N values, then N functions, each adding its value and calling the one before, and one
#              value init calling the last (each call certainly reads a value, all defined before it)
#   value-ring N values, then N functions, each adding its value to a call of the next, the last calling
#              the first, and one value init calling the first (compiled only: it never returns)
#   group-chain N functions, each holding a group in a lambda applied on the spot whose init calls the
#              one before, and one value init calling the last
#   helper-groups one function holding N groups in sequence, each in a lambda applied on the spot, called
#              by N functions, each called by one value init
#   nested-unread N letrec bindings nested in one value init, none read, the innermost init reading a
#              value defined before that init
#   vector-literals N recursive functions, each returning a list that holds a vector literal #(()),
#              whose element type stays one type while each function is generalised
#   assigned-records N values, each a record {item=(list:nil)}, and an assignment to each one's item
#
# Usage, from anywhere after a build: bash bench/compile_scaling.sh [path/to/ombrelc] [shape ...]
# Exits 1 when a compile fails other than by a limit.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
ombrelc=$(realpath "${1:-$root/build/driver/ombrelc}")
shift $(($# > 0 ? 1 : 0))
limit_s=${LIMIT_S:-60}
limit_mb=${LIMIT_MB:-4096}
file_limit_mb=${FILE_LIMIT_MB:-2048}
bench_name=compile_scaling
. "$root/bench/work_dir.sh"

# The arithmetic every shape uses, as C expressions.
prelude() {
  echo '(defmacro + (_ a b) -> (%%cexp (int int -> int) "%0 + %1" a b))'
  echo '(defmacro - (_ a b) -> (%%cexp (int int -> int) "%0 - %1" a b))'
  echo '(defmacro = (_ a b) -> (%%cexp (int int -> bool) "%0 == %1" a b))'
}

# generate SHAPE N: the program on standard output.
generate() {
  prelude
  awk -v shape="$1" -v n="$2" 'BEGIN {
    if (shape == "ring") {
      for (i = 0; i < n; i++)
        printf "(define (s%d k) (if (= k 0) %d (s%d (- k 1))))\n", i, i, (i + 1) % n
      printf "(s0 %d)\n", 3 * n + 1
    } else if (shape == "chain" || shape == "double") {
      print "(define (f0 x) (+ x 1))"
      for (i = 1; i < n; i++)
        if (shape == "chain") printf "(define (f%d x) (f%d (+ x 1)))\n", i, i - 1
        else printf "(define (f%d x) (+ (f%d x) (f%d x)))\n", i, i - 1, i - 1
      printf "(f%d 0)\n", n - 1
    } else if (shape == "lambdas") {
      for (i = 0; i < n; i++) printf "((lambda (x%d)\n", i
      printf "x%d", n - 1
      for (i = n - 1; i >= 0; i--) printf ")\n %d)", i
      print ""
    } else if (shape == "begin" || shape == "list-calls") {
      for (i = 0; i < n; i++) printf "(define (f%d x) (+ x %d))\n", i, i
      print(shape == "begin" ? "(begin" : "(list")
      for (i = 0; i < n; i++) printf " (f%d 1)\n", i
      print ")"
    } else if (shape == "list") {
      print "(list"
      for (i = 0; i < n; i++) printf " %d\n", i
      print ")"
    } else if (shape == "values") {
      print "(define (next x) (+ x 1))"
      print "(define v0 0)"
      for (i = 1; i < n; i++) printf "(define v%d (next v%d))\n", i, i - 1
      printf "v%d\n", n - 1
    } else if (shape == "value-chain" || shape == "value-ring") {
      for (i = 0; i < n; i++) printf "(define v%d %d)\n", i, i
      if (shape == "value-chain") {
        print "(define (f0 x) (+ x v0))"
        for (i = 1; i < n; i++) printf "(define (f%d x) (f%d (+ x v%d)))\n", i, i - 1, i
        printf "(define r (f%d 0))\n", n - 1
      } else {
        for (i = 0; i < n; i++) printf "(define (s%d k) (+ v%d (s%d k)))\n", i, i, (i + 1) % n
        print "(define r (s0 0))"
      }
      print "r"
    } else if (shape == "group-chain") {
      print "(define (f0 x) ((lambda () (define a (+ x 1)) a)))"
      for (i = 1; i < n; i++) printf "(define (f%d x) ((lambda () (define a (f%d (+ x 1))) a)))\n", i, i - 1
      printf "(define v (f%d 0))\nv\n", n - 1
    } else if (shape == "helper-groups") {
      printf "(define (h x)"
      for (i = 0; i < n; i++) printf "\n ((lambda () (define a (+ x %d)) a))", i
      print ")"
      for (i = 0; i < n; i++) printf "(define (g%d x) (h (+ x %d)))\n", i, i
      for (i = 0; i < n; i++) printf "(define w%d (g%d 0))\n", i, i
      printf "w%d\n", n - 1
    } else if (shape == "nested-unread") {
      # g is defined before v, so the read is in time and the program compiles.
      print "(define g 1)"
      printf "(define v"
      for (i = 1; i <= n; i++) printf "\n (letrec ((t%d", i
      printf " (+ g 1)"
      for (i = n; i >= 1; i--) printf "))\n 5)"
      print ")"
      print "v"
    } else if (shape == "vector-literals") {
      for (i = 0; i < n; i++)
        printf "(define (f%d x y) (if (= x 0) (f%d (- x 1) y) (list:cons y (list:cons #(()) (list:nil)))))\n", i, i
      for (i = 0; i < n; i++) printf "(f%d 1 #(()))\n", i
    } else if (shape == "assigned-records") {
      for (i = 0; i < n; i++) printf "(define r%d {item=(list:nil)})\n", i
      for (i = 0; i < n; i++) printf "(set! r%d.item (list:cons %d (list:nil)))\n", i, i
      print "r0.item"
    } else if (shape == "record") {
      print "(let ((r {"
      for (i = 0; i < n; i++) printf " a%d=%d\n", i, i
      printf "}))\n r.a%d)\n", n - 1
    }
  }'
}

sizes() {
  case $1 in
    ring) echo 10 100 1000 ;;
    chain) echo 100 1000 10000 ;;
    double) echo 10 20 40 ;;
    lambdas) echo 100 1000 10000 ;;
    begin) echo 1000 10000 100000 ;;
    list | list-calls | record) echo 300 1000 3000 ;;
    values) echo 1000 10000 100000 ;;
    value-chain) echo 200 2000 20000 ;;
    value-ring) echo 100 1000 10000 ;;
    group-chain | helper-groups) echo 100 1000 10000 ;;
    nested-unread) echo 1000 3000 10000 ;;
    vector-literals) echo 1000 4000 16000 ;;
    assigned-records) echo 1000 3000 10000 ;;
  esac
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }

shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(ring chain double lambdas begin list list-calls record values value-chain value-ring
  group-chain helper-groups nested-unread vector-literals assigned-records)
failed=0
echo "ombrelc -c, limits ${limit_s} s, ${limit_mb} MB address space, ${file_limit_mb} MB C file;" \
  "ratios to the size below"
printf '%-16s %7s %9s %6s %9s %6s %12s %6s\n' shape size seconds ratio peak-MB ratio C-bytes ratio
for shape in "${shapes[@]}"; do
  if [ -z "$(sizes "$shape")" ]; then
    echo "$shape: no such shape" >&2
    failed=1
    continue
  fi
  prev_t="" prev_m="" prev_b="" over=""
  for size in $(sizes "$shape"); do
    if [ -n "$over" ]; then
      printf '%-16s %7s   skipped: a smaller size was over limit\n' "$shape" "$size"
      continue
    fi
    prog="$shape-$size"
    generate "$shape" "$size" >"$prog.scm"
    (ulimit -f $((file_limit_mb * 1024)) && exec ./measure "$prog.result" "$limit_s" "$limit_mb" \
      "$ombrelc" "$prog.scm" -c) >"$prog.log" 2>&1
    read -r status t kb <"$prog.result"
    if [ "$status" = 14 ] && [ -f "$prog.c" ]; then
      mb=$(awk -v k="$kb" 'BEGIN { printf "%.0f", k / 1024 }')
      bytes=$(stat -c %s "$prog.c")
      r_t="" r_m="" r_b=""
      if [ -n "$prev_t" ]; then
        r_t=$(ratio "$t" "$prev_t") r_m=$(ratio "$kb" "$prev_m") r_b=$(ratio "$bytes" "$prev_b")
      fi
      printf '%-16s %7s %9.2f %6s %9s %6s %12s %6s\n' "$shape" "$size" "$t" "$r_t" "$mb" "$r_m" "$bytes" "$r_b" |
        sed 's/ *$//'
      prev_t=$t prev_m=$kb prev_b=$bytes
    else
      # 153 is SIGXFSZ: the C file reached its limit.
      why=""
      if [ "$status" = timeout ]; then why="${limit_s} s"
      elif grep -q "out of memory" "$prog.log"; then why="out of memory under ${limit_mb} MB"
      elif [ "$status" = 153 ]; then why="C file over ${file_limit_mb} MB"
      fi
      if [ -n "$why" ]; then
        printf '%-16s %7s   over limit: %s (after %.1f s, peak %s MB)\n' "$shape" "$size" "$why" "$t" $((kb / 1024))
        over=1
      else
        printf '%-16s %7s   FAILED: exit %s; the log ends:\n' "$shape" "$size" "$status"
        tail -3 "$prog.log" | sed 's/^/    /'
        failed=1
        over=1
      fi
    fi
    rm -f "$prog.c" "$prog.scm"
  done
done
exit $failed
