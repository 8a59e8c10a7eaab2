// How fast the node passes run, from the transformer's output to the component list: conversion,
// substitution elimination, renaming, both optimisation rounds, the leaf search, the dependency graph and
// its components. The program: many top-level functions, each calling the ones before it, with nested
// lets and a long begin. Ten times the definitions should take about ten times as long.
// Run: ./build/bench/nodes_bench
#include <benchmark/benchmark.h>

#include <string>

#include "analysis/graph.h"
#include "analysis/rename.h"
#include "analysis/round.h"
#include "analysis/subst.h"
#include "bench/bench_support.h"
#include "core/entry.h"
#include "front/reader.h"
#include "nodes/convert.h"
#include "state/context.h"
#include "state/globals.h"
#include "transform/transformer.h"
#include "types/type.h"

namespace ombrel {
namespace {

std::string wide_program(int definitions) {
  std::string s = bench::file_text(OMBREL_PRELUDE_PATH);
  for (int i = 0; i < definitions; ++i) {
    const std::string n = std::to_string(i);
    const std::string prev = std::to_string(i > 0 ? i - 1 : 0);
    const std::string early = std::to_string(i / 2);
    s += "(define (f" + n + " x y)\n  (let ((a (f" + prev + " x y)))\n    (let ((b (f" + early +
         " a x)))\n      (let ((c a))\n        (begin a b c x y a b c x y (f" + prev + " c b))))))\n";
  }
  return s + "(f" + std::to_string(definitions - 1) + " 1 2)\n";
}

void BM_NodePassesWideProgram(benchmark::State& state) {
  const std::string text = wide_program(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    on_big_stack([&] {
      state.PauseTiming();
      static const char* const argv[] = {"ombrelc", "bench.scm"};
      bench::BenchRun run(2, argv);
      Context context;
      Console console;
      console.capture();
      const Sexp* program = sexp_list(read_string(console, text));
      const Sexp* core = transform_program(console, context, make_special_form_table(), program);
      state.ResumeTiming();
      Node* tree = subst_elimination(walk(core));
      rename_tree(tree);
      tree = do_one_round(console, tree, context);
      tree = do_one_round(console, tree, context);
      leaf_search(tree);
      build_typing_graph(tree, context);
      benchmark::DoNotOptimize(strongly_connected_components(context.dependency_graph));
      state.PauseTiming();
      return 0;
    });
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NodePassesWideProgram)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

}  // namespace
}  // namespace ombrel

BENCHMARK_MAIN();
