#!/bin/sh
# Times the library's map, fold, sort, tree/insert and a tree map over 10^5 and 10^6 elements.
# Usage: bench/lib_bench.sh path/to/ombrelc (from the project root). Prints one line per run.
set -eu
ombrelc=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for f in header.c zolt.h gc.c rdtsc.h; do ln -s "$root/runtime/$f" "$dir/$f"; done
mkdir "$dir/self" && ln -s "$root/self/selfmac.scm" "$dir/self/selfmac.scm"
ln -s "$root/lib" "$dir/lib"
cp "$root/bench/lib_bench.scm" "$dir/prog.scm"
cd "$dir"
CFLAGS="-I. -O2" "$ombrelc" prog.scm >/dev/null 2>&1 || true  # a normal run exits with 14
for op in map fold sort tree tree-map; do
  for n in 100000 1000000; do
    start=$(date +%s.%N)
    ./prog "$op" "$n" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    echo "$op $n $(echo "$end - $start" | bc) s"
  done
done
