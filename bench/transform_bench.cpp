// How fast the form transformer expands a program behind the prelude: many top-level definitions of one
// shape (let, cond, a vcase over a declared datatype, a lambda, a record literal, a method call). Ten
// times the definitions should take about ten times as long. Run: ./build/bench/transform_bench
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_support.h"
#include "core/entry.h"
#include "front/reader.h"
#include "state/context.h"
#include "state/globals.h"
#include "transform/transformer.h"
#include "types/type.h"

namespace ombrel {
namespace {

std::string wide_program(int definitions) {
  std::string s = bench::file_text(OMBREL_PRELUDE_PATH) + "(datatype shape (:circle int) (:rect int int))\n";
  for (int i = 0; i < definitions; ++i) {
    std::string n = std::to_string(i);
    s += "(define (f" + n + " s k)\n  (let ((a (lambda (x) {v=x w=k})))\n    (cond ((< k " + n +
         ") (vcase shape s ((:circle r) (a r)) ((:rect w _) (a w))))\n          (else ((a k)::show k)))))\n";
  }
  return s + "(f0 (shape:circle 1) 2)\n";
}

void BM_TransformWideProgram(benchmark::State& state) {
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
      state.ResumeTiming();
      benchmark::DoNotOptimize(transform_program(console, context, make_special_form_table(), program));
      state.PauseTiming();
      return 0;
    });
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TransformWideProgram)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity();

}  // namespace
}  // namespace ombrel

BENCHMARK_MAIN();
