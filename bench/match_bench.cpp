// How fast the form transformer compiles patterns: N pattern-clause definitions over an 8-alternative
// datatype with nested list patterns, one match of N distinct integer literals, and one of N polymorphic
// labels, each through `go` with the prelude. Ten times N should cost about ten times the time.
// Run: ./build/bench/match_bench
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_support.h"
#include "core/entry.h"
#include "core/fatal.h"
#include "core/run.h"
#include "front/reader.h"
#include "state/context.h"
#include "state/globals.h"
#include "transform/match.h"
#include "transform/transformer.h"
#include "types/type.h"

namespace ombrel {
namespace {

const char* const kArgs[] = {"ombrelc"};

// Builds the datatype, then n functions of ten clauses each, so the text grows linearly with n.
// The patterns mix empty lists, fixed lengths, dotted tails, literals and wildcards to make the
// clauses overlap in different ways.
std::string clause_definitions(int n) {
  std::string s = "(datatype shape";
  for (int a = 0; a < 8; ++a) {
    s += " (:a" + std::to_string(a);
    // Alternative a gets a % 3 + 1 fields: a0 has one, a1 two, a2 three, a3 one again. The
    // constructor patterns below are written to these counts, so a change here must be made there
    // too.
    for (int f = 0; f <= a % 3; ++f) s += " (list int)";
    s += ")";
  }
  s += ")\n";
  for (int i = 0; i < n; ++i) {
    const std::string f = "f" + std::to_string(i);
    s += "(define " + f + "\n";
    s += "  (shape:a0 ()) z -> z\n";
    s += "  (shape:a0 (h . t)) z -> (" + f + " (shape:a0 t) (+ z h))\n";
    s += "  (shape:a1 (a b . _) ((c) d)) 0 -> (+ a c)\n";
    s += "  (shape:a2 (x) () (y z)) _ -> (+ x y)\n";
    s += "  (shape:a3 ()) 1 -> 1\n";
    s += "  (shape:a4 (p (q r)) _) n -> (+ p (+ q n))\n";
    s += "  (shape:a5 _ () _) {k=v} -> v\n";
    s += "  (shape:a6 (1 2 . rest)) n -> n\n";
    s += "  (shape:a7 ((a . b) . c) (3)) n -> n\n";
    s += "  _ _ -> 0)\n";
  }
  // Calls f0, so n must be at least 1. The argument is an a3 with an empty list and the second
  // value is 1, which selects the clause that returns 1.
  return s + "(f0 (shape:a3 (list)) 1)\n";
}

// For n = 2 the rules read 0 -> 1 1 -> 2 _ -> 0. The call with 5 meets a literal rule once n is at
// least 6, and the final wildcard below that.
std::string literal_match(int n) {
  std::string s = "(define (g x) (match x with";
  for (int i = 0; i < n; ++i) s += " " + std::to_string(i) + " -> " + std::to_string(i + 1);
  return s + " _ -> 0)) (g 5)\n";
}

// Each label occurs in one rule and there is no wildcard rule. The closing call takes the first: a
// is 1 and b is 2, the head of the list, so the sum is 3.
std::string label_match(int n) {
  std::string s = "(define (g x) (match x with";
  for (int i = 0; i < n; ++i) s += " (:l" + std::to_string(i) + " a (b . c)) -> (+ a b)";
  return s + ")) (g (:l0 1 (list 2)))\n";
}

// Each iteration builds its run, context and transformer afresh, so no definitions carry over from
// the one before. Reading the prelude and the text is inside the timed loop and counts towards the
// result.
void transform_text(benchmark::State& state, const std::string& text) {
  // Declared outside the callback so that the message outlives it and can be tested once
  // on_big_stack has returned.
  std::string failure;
  for (auto _ : state) {
    on_big_stack([&] {
      bench::BenchRun run(1, kArgs);
      Console console;
      console.capture();
      Context context;
      SexpList prelude = read_file(console, OMBREL_PRELUDE_PATH);
      SexpList source = read_string(console, text);
      Transformer transformer(console, context, make_special_form_table());
      try {
        // Reversing the prelude and then reversing that onto source puts the prelude forms first,
        // in their original order, with the source forms after them.
        benchmark::DoNotOptimize(transformer.go(sexp_list(reverse(reverse(prelude), source))));
      } catch (const FatalError& e) {
        failure = fatal_report(e);
      }
      return 0;
    });
    // SkipWithError does not leave the loop by itself, so the break is needed to stop after the
    // first failure.
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
}

void BM_ClauseDefinitions(benchmark::State& state) {
  transform_text(state, clause_definitions(static_cast<int>(state.range(0))));
}
// UseRealTime measures wall time, so the work is counted whichever thread on_big_stack runs it on.
BENCHMARK(BM_ClauseDefinitions)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiteralMatch(benchmark::State& state) { transform_text(state, literal_match(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_LiteralMatch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LabelMatch(benchmark::State& state) { transform_text(state, label_match(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_LabelMatch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The match compiler alone on the same rules, with an expander that leaves bodies as they are.
void BM_LiteralRulesOnly(benchmark::State& state) {
  // Bare rules without the surrounding match form, since compile_pattern is called directly. The
  // text is built once, before timing starts, but is read again in each iteration.
  std::string text;
  for (int i = 0; i < state.range(0); ++i) text += " " + std::to_string(i) + " -> " + std::to_string(i + 1);
  text += " _ -> 0";
  for (auto _ : state) {
    on_big_stack([&] {
      Session session;
      Globals globals(1, kArgs);
      Console console;
      Context context;
      SexpList items = read_string(console, text);
      SexpExpander identity = [](const Sexp* s) { return s; };
      // The rules match on a single variable, x, passed as a list of one symbol.
      benchmark::DoNotOptimize(compile_pattern(context, identity, cons(intern("x"), List<const Symbol*>{nullptr}), items));
      return 0;
    });
  }
}
BENCHMARK(BM_LiteralRulesOnly)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ombrel

BENCHMARK_MAIN();
