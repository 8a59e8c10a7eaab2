#!/bin/bash
# Timings of generated code and of the compiler; a measurement, never a test.
#
# Generated code: every bench/programs/NAME.scm is built by ombrelc three times, at the compiler's default
# C flags, with its "-O" flag and with CFLAGS="-I. -O2", and its hand-written NAME.c by gcc -O2. All four
# must print the same result. Each is timed with "hyperfine -N -i" when hyperfine is installed (-i: every
# Ombrel program exits with its result's word, never 0), else as the median of RUNS runs after one warm-up;
# each line gives the C time, and the Ombrel time and its ratio to C for each build. A second table gives
# the build times (ombrelc and gcc together) of each program and of bench/lib_bench.scm, which carries the
# whole library: the program is one C function, so gcc's optimiser costs most on big programs.
#
# Compiler: bench/compile_scaling.sh (SKIP_COMPILER=1 leaves it out).
#
# Exits 1, naming each program, when a figure is missing, a build fails or a result differs.
# Usage, from anywhere after a build: bash bench/run.sh [path/to/ombrelc]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
ombrelc=$(realpath "${1:-$root/build/driver/ombrelc}")
runs=${RUNS:-5}
bench_name=run.sh
. "$root/bench/work_dir.sh"

failures=()
fail() {
  echo "$1: $2"
  [[ " ${failures[*]} " == *" $1 "* ]] || failures+=("$1")
}

# Wall seconds of one run of the command: the measure helper, with a generous clock limit.
once() {
  ./measure m.result 600 1048576 "$@" >/dev/null 2>&1 || return 1
  local status t
  read -r status t _ <m.result
  [ "$status" != timeout ] && echo "$t"
}

# Median seconds of the command over $runs runs; nothing when a run did not end.
seconds() {
  if command -v hyperfine >/dev/null; then
    rm -f t.csv
    hyperfine -N -i --warmup 1 --runs "$runs" --export-csv t.csv -- "$*" >/dev/null 2>&1 &&
      awk -F, 'NR == 2 && $4 + 0 > 0 { printf "%.4f\n", $4 }' t.csv
    return
  fi
  local times=() i t
  once "$@" >/dev/null || return
  for ((i = 0; i < runs; i++)); do
    t=$(once "$@") || return
    times+=("$t")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ t[NR] = $1 } END { printf "%.4f\n", t[int((NR + 1) / 2)] }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
number() { [[ $1 =~ ^[0-9]+(\.[0-9]+)?$ ]]; }

# build NAME VARIANT: NAME.scm compiled by ombrelc into NAME.VARIANT; its build seconds on standard output.
build() {
  local name=$1 variant=$2 status t
  case $variant in
    default) ./measure b.result 600 1048576 env -u CFLAGS "$ombrelc" "$name.scm" ;;
    O) ./measure b.result 600 1048576 env -u CFLAGS "$ombrelc" "$name.scm" -O ;;
    O2) ./measure b.result 600 1048576 env CFLAGS="-I. -O2" "$ombrelc" "$name.scm" ;;
  esac >"$name.$variant.log" 2>&1
  read -r status t _ <b.result
  # The compiler's success status is 14.
  if [ "$status" != 14 ] || [ ! -x "$name" ]; then
    tail -3 "$name.$variant.log" | sed 's/^/    /' >&2
    return 1
  fi
  mv "$name" "$name.$variant"
  echo "$t"
}

variants=(default O O2)
declare -A build_time
if command -v hyperfine >/dev/null; then timer="hyperfine -N -i, median of $runs runs"
else timer="median of $runs runs after one warm-up"; fi
echo "generated code, seconds ($timer); C at gcc -O2; Ombrel at the compiler's default flags,"
echo "with -O after the file name, and with CFLAGS=\"-I. -O2\"; ratio = Ombrel / C"
printf '%-9s %8s %9s %6s %9s %6s %9s %6s   %s\n' program C default ratio -O ratio -O2 ratio result
for scm in "$root"/bench/programs/*.scm; do
  name=$(basename "$scm" .scm)
  cp "$scm" "$name.scm"
  ok=1
  for v in "${variants[@]}"; do
    if ! build_time[$name.$v]=$(build "$name" "$v"); then
      fail "$name" "ombrelc failed (build $v)"
      ok=""
      break
    fi
  done
  [ -n "$ok" ] || continue
  gcc -O2 "$root/bench/programs/$name.c" -o "$name.c-prog" || { fail "$name" "gcc failed on $name.c"; continue; }
  want=$(./"$name.c-prog")
  for v in "${variants[@]}"; do
    got=$(./"$name.$v" 2>/dev/null)
    if [ "$got" != "$want" ]; then
      fail "$name" "results differ: ombrel ($v) $got, C $want"
      ok=""
    fi
  done
  [ -n "$ok" ] || continue
  t_c=$(seconds ./"$name.c-prog")
  line=$(printf '%-9s %8s' "$name" "$t_c")
  number "$t_c" || { fail "$name" "no time for the C program"; continue; }
  for v in "${variants[@]}"; do
    t=$(seconds ./"$name.$v")
    if ! number "$t"; then
      fail "$name" "no time for the Ombrel program (build $v)"
      ok=""
      break
    fi
    line+=$(printf ' %9s %6s' "$t" "$(ratio "$t" "$t_c")")
  done
  [ -n "$ok" ] && echo "$line   $want"
done

echo
echo "build seconds (ombrelc and gcc, one run each)"
printf '%-9s %9s %9s %9s\n' program default -O -O2
cp "$root/bench/lib_bench.scm" lib_bench.scm
for scm in "$root"/bench/programs/*.scm lib_bench.scm; do
  name=$(basename "$scm" .scm)
  line=$(printf '%-9s' "$name")
  for v in "${variants[@]}"; do
    t=${build_time[$name.$v]:-}
    if [ -z "$t" ] && [ "$name" = lib_bench ]; then
      if [[ " ${failures[*]} " != *" $name "* ]]; then
        t=$(build "$name" "$v") || fail "$name" "ombrelc failed (build $v)"
      fi
    fi
    line+=$(printf ' %9s' "${t:--}")
  done
  echo "$line"
done

if [ "${SKIP_COMPILER:-0}" != 1 ]; then
  echo
  bash "$root/bench/compile_scaling.sh" "$ombrelc" || fail compile_scaling "a compile failed (see its line above)"
fi

if [ ${#failures[@]} -gt 0 ]; then
  echo "run.sh: figures missing or wrong for: ${failures[*]}" >&2
  exit 1
fi
