// How the two optimisation rounds grow with the program: generated programs of many top-level
// functions, each with a small local helper, calling the two before it. The text is read, transformed,
// converted and renamed outside the timing. Run from the project root: ./build/bench/rounds_bench
#include <benchmark/benchmark.h>

#include <string>

#include "analysis/rename.h"
#include "analysis/round.h"
#include "analysis/subst.h"
#include "bench/bench_support.h"
#include "bench/program_tree.h"
#include "core/entry.h"
#include "driver/pipeline.h"
#include "front/reader.h"
#include "nodes/convert.h"
#include "state/globals.h"
#include "transform/transformer.h"
#include "types/type.h"

namespace ombrel {
namespace {

// Every function is called twice and is too large to be copied; every helper and eq? are copied.
std::string program(int functions) {
  std::string s;
  for (int i = 0; i < functions; ++i) {
    const std::string n = std::to_string(i);
    std::string body = "(%%cexp (int -> int) \"%0+1\" x)";
    if (i >= 2)
      body = "(if (eq? x 0) (h (f" + std::to_string(i - 1) + " x)) (h (f" + std::to_string(i - 2) + " (h (h x)))))";
    s += "(define (f" + n + " x) (letrec ((h (lambda (y) (%%cexp (int -> int) \"%0+1\" y)))) " + body + "))\n";
  }
  s += "(f" + std::to_string(functions - 1) + " 5)\n";
  return s;
}

void BM_TwoRounds(benchmark::State& state) {
  const std::string text = program(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    on_big_stack([&] {
      state.PauseTiming();
      bench::ProgramTree p(text);
      Node* tree = p.tree;
      rename_tree(tree);
      state.ResumeTiming();
      tree = do_one_round(p.console, tree, p.context);
      tree = do_one_round(p.console, tree, p.context);
      benchmark::DoNotOptimize(tree);
      state.PauseTiming();
      return 0;
    });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TwoRounds)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ombrel

BENCHMARK_MAIN();
