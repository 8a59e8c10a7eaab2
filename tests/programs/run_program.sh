#!/bin/sh
# Runs ombrelc on one program from a throw-away run directory laid out like the project root and compares
# the transcript (standard output, then "[exit N]") with NAME.out beside NAME.scm. The flags are those of
# a first line "; flags: ..." (none when it names none), else "-c -v". When the run built the program,
# the program's standard output and "[program exit N]" follow. With OMBREL_UPDATE_GOLDENS=1 the run
# rewrites NAME.out instead; review the change in the diff.
set -u
ombrelc=$1
root=$2
program=$3
name=$(basename "$program" .scm)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$(dirname "$0")/../support/run_dir.sh"
lay_run_dir "$root" "$dir"
cp "$program" "$dir/$name.scm"
if head -n 1 "$program" | grep -q '^; flags:'; then
  flags=$(sed -n '1s/^; flags://p' "$program")
else
  flags="-c -v"
fi
# shellcheck disable=SC2086
(cd "$dir" && "$ombrelc" "$name.scm" $flags >out 2>/dev/null; echo "[exit $?]" >>out)
if [ -x "$dir/$name" ]; then
  (cd "$dir" && "./$name" >>out 2>/dev/null; echo "[program exit $?]" >>out)
fi
expected="${program%.scm}.out"
if [ "${OMBREL_UPDATE_GOLDENS:-}" = 1 ]; then
  cp "$dir/out" "$expected"
  exit 0
fi
diff -u "$expected" "$dir/out"
