# Sourced by the bench scripts once they have set $root (the project root), $ombrelc and $bench_name:
# checks the compiler, makes a throw-away folder laid out like the project root (the compiler reads the
# template and the prelude from there), builds the measure helper in it and enters it; removed on exit.
if [ ! -x "$ombrelc" ]; then
  echo "$bench_name: no compiler at $ombrelc" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in header.c zolt.h gc.c rdtsc.h; do ln -s "$root/runtime/$f" "$work/$f"; done
mkdir "$work/self"
ln -s "$root/self/selfmac.scm" "$work/self/selfmac.scm"
ln -s "$root/lib" "$work/lib"
gcc -O2 -o "$work/measure" "$root/bench/measure.c" || exit 1
cd "$work" || exit 1
