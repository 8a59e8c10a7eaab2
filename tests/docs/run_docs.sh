#!/bin/bash
# Runs every example of a guide written in markdown. An `ombrel` block followed (blank lines between
# allowed) by an `output` block is a whole program: it is compiled and run from a throw-away run
# directory laid out like the project root, and its standard output must equal the block. An `ombrel`
# block followed by a `refused` block must fail to compile (the compiler's status is not 14) with the
# block's text somewhere in the compiler's console output. A `fragment` block must occur, leading
# indentation of each line aside, inside one `ombrel` block; a `fragment PATH` block, inside the file PATH
# of ROOT instead (the prelude's text, say). Fences start in the first column; any other fenced block is
# an error. Failures are named by the line of the example's opening fence.
#   run_docs.sh OMBRELC ROOT DOC [JOBS]
set -u
if [ "${1:-}" = --one ]; then
  # One program: --one OMBRELC ROOT WORK LINE. Writes WORK/LINE.result: empty when it passed.
  ombrelc=$2 root=$3 work=$4 line=$5
  dir=$work/run$line
  result=$work/$line.result
  mkdir "$dir" || exit 1
  . "$(dirname "$0")/../support/run_dir.sh"
  lay_run_dir "$root" "$dir"
  cp "$work/$line.scm" "$dir/prog.scm"
  cd "$dir" || exit 1
  limit=
  command -v timeout >/dev/null && limit="timeout 120"
  $limit "$ombrelc" prog.scm >compile.log 2>&1 </dev/null
  compiled=$?
  kind=$(cat "$work/$line.kind")
  if [ "$kind" = refused ]; then
    if [ "$compiled" = 14 ]; then
      { echo "line $line: the compiler accepted a program the guide says it refuses"; tail -n 20 compile.log; } >"$result"
    elif ! awk -v want="$work/$line.expect" '
        BEGIN { while ((getline l < want) > 0) w = w l "\n"; sub(/\n$/, "", w) }
        { t = t $0 "\n" }
        END { exit index(t, w) ? 0 : 1 }' compile.log; then
      { echo "line $line: the compiler's report lacks: $(cat "$work/$line.expect")"; tail -n 20 compile.log; } >"$result"
    else
      : >"$result"
    fi
    exit 0
  fi
  if [ "$compiled" != 14 ] || [ ! -x prog ]; then
    { echo "line $line: ombrelc exit $compiled"; grep -v '^reading file\|^simpleopt' compile.log | tail -n 30; } >"$result"
    exit 0
  fi
  $limit ./prog >out 2>err </dev/null 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-
  if cmp -s "$work/$line.expect" out; then
    : >"$result"
  else
    { echo "line $line: output differs (- guide, + program)"; diff -u "$work/$line.expect" out | tail -n +3; } >"$result"
  fi
  exit 0
fi

ombrelc=$1 root=$2 doc=$3
jobs=${4:-$(nproc 2>/dev/null || echo 4)}
[ "$jobs" -gt 8 ] && jobs=8
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each example to WORK/LINE.scm with WORK/LINE.kind (output or refused) and WORK/LINE.expect; each
# fragment to WORK/LINE.fragment, and the PATH it names to WORK/LINE.source; the program lines to
# WORK/programs. Layout faults to standard output.
awk -v work="$work" '
  function fail(msg) { print "line " open ": " msg }
  function flush() { if (pending) { print "line " pending ": ombrel block without an output or refused block"; pending = 0 } }
  infence == 0 && /^```/ {
    info = substr($0, 4); gsub(/^[ \t]+|[ \t]+$/, "", info)
    open = NR; infence = 1; text = ""; source = ""
    if (info ~ /^fragment[ \t]/) { source = info; sub(/^fragment[ \t]+/, "", source); info = "fragment" }
    if (info == "output" || info == "refused") {
      if (!pending) fail(info " block without an ombrel block before it")
      program = pending; pending = 0
    } else {
      flush()
      if (info != "ombrel" && info != "fragment") fail("fenced block of unknown kind \"" info "\"")
    }
    next
  }
  infence == 1 && /^```[ \t]*$/ {
    infence = 0
    if (info == "ombrel") {
      printf "%s", text > (work "/" open ".scm"); close(work "/" open ".scm")
      print open >> (work "/programs")
      pending = open
    } else if (info == "fragment") {
      printf "%s", text > (work "/" open ".fragment"); close(work "/" open ".fragment")
      if (source != "") { print source > (work "/" open ".source"); close(work "/" open ".source") }
    } else if ((info == "output" || info == "refused") && program) {
      printf "%s", text > (work "/" program ".expect"); close(work "/" program ".expect")
      print info > (work "/" program ".kind"); close(work "/" program ".kind")
      program = 0
    }
    next
  }
  infence == 1 { text = text $0 "\n"; next }
  /[^ \t]/ { flush() }
  END {
    if (infence) fail("fenced block never closed")
    flush()
  }' "$doc" >"$work/layout"

# A failure's text goes to WORK/failures/LINE, so that they are shown in the guide's order.
mkdir "$work/failures"
failed=0
passed=0
note() {  # LINE TEXT
  printf '%s\n' "$2" >>"$work/failures/$1"
  failed=$((failed + 1))
}
while read -r word line rest; do
  line=${line%:}
  note "$line" "$word $line: $rest"
done <"$work/layout"
if [ ! -s "$work/programs" ]; then
  echo "no examples in $doc"
  exit 1
fi

# Fragments: compared line by line without each line's leading blanks.
for f in "$work"/*.fragment; do
  [ -e "$f" ] || break
  line=$(basename "$f" .fragment)
  if [ -e "$work/$line.source" ]; then
    where=$(cat "$work/$line.source")
    files=("$root/$where")
    missing="line $line: fragment does not occur in $where"
  else
    files=($(sed "s|.*|$work/&.scm|" "$work/programs"))
    missing="line $line: fragment occurs in no ombrel block"
  fi
  if awk -v frag="$f" '
      function strip(s) { sub(/^[ \t]+/, "", s); return s }
      BEGIN { while ((getline l < frag) > 0) want = want strip(l) "\n" }
      FNR == 1 && NR > 1 { if (index(text, want)) found = 1; text = "" }
      { text = text strip($0) "\n" }
      END { if (index(text, want)) found = 1; exit found ? 0 : 1 }' "${files[@]}"; then
    passed=$((passed + 1))
  else
    note "$line" "$missing"
  fi
done

# Programs whose pairing was faulty have no kind and are not run.
for p in $(cat "$work/programs"); do [ -e "$work/$p.kind" ] && echo "$p"; done >"$work/runnable"
xargs -P "$jobs" -I{} "$self" --one "$ombrelc" "$root" "$work" {} <"$work/runnable"

for p in $(cat "$work/runnable"); do
  if [ ! -e "$work/$p.result" ]; then
    note "$p" "line $p: no result"
  elif [ -s "$work/$p.result" ]; then
    note "$p" "$(cat "$work/$p.result")"
  else
    passed=$((passed + 1))
  fi
done
for f in $(ls "$work/failures" | sort -n); do cat "$work/failures/$f"; done
echo "docs: $passed passed, $failed failed"
[ "$failed" = 0 ]
