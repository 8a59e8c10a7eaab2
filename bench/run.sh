#!/bin/bash
# Timings of generated code and of the compiler; a report, never a gate.
#
# Generated code: every bench/programs/NAME.scm is compiled by ombrelc with CFLAGS="-I. -O2" and its
# hand-written NAME.c by gcc -O2; both must print the same result. Each is timed with hyperfine when it is
# installed, else as the median of RUNS runs; the line per program gives both times and the ratio
# Ombrel/C (the goal: within 2x).
#
# Compiler: programs of N, 10N and 100N small functions, each calling the one before, compiled with
# "ombrelc -c" (the compiler's own work) and then gcc on the C file with the compiler's own default flags,
# timed apart, with the ratios of each
# size to the one below (near 10 for near-linear passes).
#
# Usage, from the project root after a build: bash bench/run.sh [path/to/ombrelc]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
ombrelc=$(realpath "${1:-$root/build/driver/ombrelc}")
runs=${RUNS:-5}
n=${BENCH_N:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in header.c zolt.h gc.c rdtsc.h; do ln -s "$root/runtime/$f" "$work/$f"; done
mkdir "$work/self"
ln -s "$root/self/selfmac.scm" "$work/self/selfmac.scm"
cd "$work" || exit 1

now() { date +%s.%N; }
# Seconds taken by the command, median of $runs runs (hyperfine's median when installed).
seconds() {
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 1 --runs "$runs" --export-json t.json "$*" >/dev/null 2>&1 &&
      python3 -c 'import json; print("%.4f" % json.load(open("t.json"))["results"][0]["median"])'
    return
  fi
  local times=() i start
  for ((i = 0; i < runs; i++)); do
    start=$(now)
    "$@" >/dev/null 2>&1
    times+=("$(echo "$(now) - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { printf "%.4f\n", t[int((NR + 1) / 2)] }'
}
ratio() { echo "scale=2; $1 / $2" | bc -l; }

echo "generated code (median of $runs runs, seconds)"
printf '%-10s %10s %10s %8s\n' program ombrel c ratio
for scm in "$root"/bench/programs/*.scm; do
  name=$(basename "$scm" .scm)
  cp "$scm" "$name.scm"
  CFLAGS="-I. -O2" "$ombrelc" "$name.scm" >"$name.log" 2>&1
  # The compiler's success status is 14.
  if [ $? != 14 ] || [ ! -x "$name" ]; then
    echo "$name: ombrelc failed"
    tail -5 "$name.log"
    continue
  fi
  gcc -O2 "$root/bench/programs/$name.c" -o "$name-c" || { echo "$name: gcc failed"; continue; }
  a=$(./"$name" 2>/dev/null)
  b=$(./"$name-c")
  if [ "$a" != "$b" ]; then
    echo "$name: results differ: ombrel $a, c $b"
    continue
  fi
  t_o=$(seconds ./"$name")
  t_c=$(seconds ./"$name-c")
  printf '%-10s %10s %10s %8s   (result %s)\n' "$name" "$t_o" "$t_c" "$(ratio "$t_o" "$t_c")" "$a"
done

# N functions f0 .. f(N-1), each calling the one before, and a body that calls the last.
generate() {
  local count=$1 i
  echo '(define (f0 x) (%%cexp (int -> int) "%0 + 1" x))'
  for ((i = 1; i < count; i++)); do
    echo "(define (f$i x) (f$((i - 1)) (%%cexp (int -> int) \"%0 + 1\" x)))"
  done
  echo "(f$((count - 1)) 0)"
}

echo
echo "compiler (seconds; ratio to the size below)"
printf '%-8s %10s %8s %10s %8s\n' functions ombrelc-c ratio gcc ratio
prev_c="" prev_g=""
for size in "$n" $((n * 10)) $((n * 100)); do
  generate "$size" >"gen$size.scm"
  start=$(now)
  "$ombrelc" "gen$size.scm" -c >"gen$size.log" 2>&1
  t_c=$(echo "$(now) - $start" | bc -l)
  if [ ! -f "gen$size.c" ]; then
    echo "$size: ombrelc failed"
    tail -5 "gen$size.log"
    continue
  fi
  start=$(now)
  gcc -I. "gen$size.c" -o "gen$size" >/dev/null 2>&1
  t_g=$(echo "$(now) - $start" | bc -l)
  r_c="" r_g=""
  [ -n "$prev_c" ] && r_c=$(ratio "$t_c" "$prev_c") && r_g=$(ratio "$t_g" "$prev_g")
  printf '%-8s %10.3f %8s %10.3f %8s\n' "$size" "$t_c" "$r_c" "$t_g" "$r_g"
  prev_c=$t_c prev_g=$t_g
done
