#!/usr/bin/env bash
# Runs each fuzz target for FUZZ_SECONDS (default 60) from the seed corpus and the saved regressions.
# A crash, a sanitizer report or an input slower than the time limit fails the run; the input that did it
# is written under tests/fuzz/findings/ to be kept as a regression case.
#   bash tests/fuzz/run.sh BUILD_DIR            (after configuring BUILD_DIR with -DOMBREL_FUZZ=ON)
#   FUZZ_SECONDS=1800 bash tests/fuzz/run.sh build-fuzz
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
seconds=${FUZZ_SECONDS:-60}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$here/findings"
for target in "$build"/tests/fuzz/*_fuzz; do
  name=$(basename "$target")
  work=$(mktemp -d)
  cp -r "$here/corpus/." "$work/" 2>/dev/null || true
  # Every saved regression must pass first.
  if [ -d "$here/regressions" ] && [ -n "$(ls -A "$here/regressions")" ]; then
    (cd "$work" && "$target" -timeout=5 -rss_limit_mb=4096 "$here"/regressions/*)
  fi
  echo "fuzzing $name for ${seconds}s"
  status=0
  (cd "$work" && "$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=4096 -max_len=4096 \
     -artifact_prefix="$here/findings/$name-" -print_final_stats=1 . >"$work.log" 2>&1) || status=$?
  tail -n 30 "$work.log"
  rm -rf "$work" "$work.log"
  [ "$status" -eq 0 ] || { echo "fuzz target $name failed"; exit 1; }
done
