// The definition-order check against program size, on the shapes of compile_scaling.sh, with the
// renaming before it timed beside it for scale. The text is read, transformed, converted and renamed
// outside the timing of the check. Run from the project root: ./build/bench/order_bench
#include <benchmark/benchmark.h>

#include <string>

#include "analysis/definition_order.h"
#include "analysis/rename.h"
#include "bench/bench_support.h"
#include "bench/program_tree.h"
#include "core/entry.h"

namespace ombrel {
namespace {

// Generates a Scheme program in one of seven shapes, builds its node tree afresh in every
// iteration, and times one pass over that tree. program() writes the text once per benchmark row,
// and BM_Order turns it into a tree with the clock stopped. The third argument picks which pass
// falls between ResumeTiming and PauseTiming. Both modes start from the same text, so their rows
// can be compared shape by shape.
const char* const kArithmetic =
    "(defmacro + (_ a b) -> (%%cexp (int int -> int) \"%0 + %1\" a b))\n"
    "(defmacro - (_ a b) -> (%%cexp (int int -> int) \"%0 - %1\" a b))\n"
    "(defmacro = (_ a b) -> (%%cexp (int int -> bool) \"%0 == %1\" a b))\n";

enum Shape { kChain, kBegin, kValues, kLambdas, kList, kValueChain, kValueRing };

std::string program(Shape shape, int n) {
  std::string s = kArithmetic;
  auto num = [](int i) { return std::to_string(i); };
  switch (shape) {
    case kChain:
      s += "(define (f0 x) (+ x 1))\n";
      for (int i = 1; i < n; ++i) s += "(define (f" + num(i) + " x) (f" + num(i - 1) + " (+ x 1)))\n";
      s += "(f" + num(n - 1) + " 0)\n";
      break;
    case kBegin:
      for (int i = 0; i < n; ++i) s += "(define (f" + num(i) + " x) (+ x " + num(i) + "))\n";
      s += "(begin";
      for (int i = 0; i < n; ++i) s += " (f" + num(i) + " 1)";
      s += ")\n";
      break;
    case kValues:
      s += "(define (next x) (+ x 1))\n(define v0 0)\n";
      // Each initialiser calls next on the value before it, so the definitions depend on one
      // another in a line n long.
      for (int i = 1; i < n; ++i) s += "(define v" + num(i) + " (next v" + num(i - 1) + "))\n";
      s += "v" + num(n - 1) + "\n";
      break;
    case kLambdas:
      for (int i = 0; i < n; ++i) s += "((lambda (x" + num(i) + ")\n";
      s += "x" + num(n - 1);
      // Counts down because the innermost lambda closes first: for n = 2, x1 receives 1 and then
      // x0 receives 0.
      for (int i = n - 1; i >= 0; --i) s += ")\n " + num(i) + ")";
      s += "\n";
      break;
    case kList:
      s += "(list";
      for (int i = 0; i < n; ++i) s += " " + num(i);
      s += ")\n";
      break;
    case kValueChain:
    case kValueRing:
      for (int i = 0; i < n; ++i) s += "(define v" + num(i) + " " + num(i) + ")\n";
      if (shape == kValueChain) {
        s += "(define (f0 x) (+ x v0))\n";
        // Every function reads a value of its own and calls the one before, so the initialiser of
        // r reaches all n values through n nested calls.
        for (int i = 1; i < n; ++i)
          s += "(define (f" + num(i) + " x) (f" + num(i - 1) + " (+ x v" + num(i) + ")))\n";
        s += "(define r (f" + num(n - 1) + " 0))\n";
      } else {
        // The modulo closes the ring: for n = 3, s0 calls s1, s1 calls s2 and s2 calls s0. Run, it
        // would never return, but here it is only analysed.
        for (int i = 0; i < n; ++i)
          s += "(define (s" + num(i) + " k) (+ v" + num(i) + " (s" + num((i + 1) % n) + " k)))\n";
        s += "(define r (s0 0))\n";
      }
      s += "r\n";
      break;
  }
  return s;
}

// range(0): the shape, range(1): its size, range(2): 1 to time the check, 0 the renaming.
void BM_Order(benchmark::State& state) {
  const std::string text = program(static_cast<Shape>(state.range(0)), static_cast<int>(state.range(1)));
  const bool check = state.range(2) == 1;
  for (auto _ : state) {
    on_big_stack([&] {
      state.PauseTiming();
      bench::ProgramTree p(text);
      Node* tree = p.tree;
      // The check takes a renamed tree, so renaming happens here, still off the clock.
      if (check) rename_tree(tree);
      state.ResumeTiming();
      if (check)
        check_definition_order(tree);
      else
        rename_tree(tree);
      benchmark::DoNotOptimize(tree);
      // Stops the clock before p is destroyed at the end of the lambda, keeping teardown out of
      // the result.
      state.PauseTiming();
      return 0;
    });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Order)
    ->ArgNames({"shape", "n", "check"})
    ->ArgsProduct({{kChain}, {1000, 10000}, {0, 1}})
    ->ArgsProduct({{kBegin, kValues}, {10000, 100000}, {0, 1}})
    ->ArgsProduct({{kLambdas}, {1000, 10000}, {0, 1}})
    ->ArgsProduct({{kList}, {1000, 3000}, {0, 1}})
    ->ArgsProduct({{kValueChain}, {2000, 20000}, {0, 1}})
    ->ArgsProduct({{kValueRing}, {1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace ombrel

BENCHMARK_MAIN();
