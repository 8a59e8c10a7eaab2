// How the stretch from the transformer through typing scales: generated programs of n functions, each
// with a record literal and field reads, a variant of a label of its own and a case over it, and a
// self-tail-recursive loop. Compare the n and 10n rows. Run from the project root: ./build/bench/prims_bench
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_support.h"
#include "core/entry.h"
#include "driver/pipeline.h"
#include "front/reader.h"
#include "state/globals.h"
#include "types/type.h"

namespace ombrel {
namespace {

std::string program(int functions) {
  // The macro prelude first, as the driver puts it; run from the project root.
  std::string s = bench::file_text("self/selfmac.scm");
  s += bench::counting_helpers();
  for (int i = 1; i <= functions; ++i) {
    const std::string n = std::to_string(i), p = std::to_string(i - 1);
    s += bench::counting_loop(n);
    s += "(define (f" + n + " x) (let ((r {a=x b=" + n + "})) (let ((c (if (zero? x) (:red r.a) (if (zero? r.b) (:blue r.b) (:tag" +
         n + "))))) (vcase c ((:red v) (f" + p + " v)) ((:blue w) (loop" + n + " w w)) ((:tag" + n + ") 0)))))\n";
  }
  return s + "(f" + std::to_string(functions) + " 3)\n";
}

void type_text(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    on_big_stack([&] {
      bench::BenchRun run;
      Console console;
      console.capture();
      Context context;
      Passes passes = pipeline_passes();
      passes.cps_convert = [](Console&, Context&, Node*) -> const Insn* { return nullptr; };
      run_to_end(console, [&](Console& c) {
        const Sexp* forms = sexp_list(read_string(c, text));
        run_pipeline(c, context, make_special_form_table(), forms, passes);
      });
      bench::skip_on_fatal(state, console, "the program did not type");
      return 0;
    });
  }
}

void BM_TypeGeneratedProgram(benchmark::State& state) { type_text(state, program(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_TypeGeneratedProgram)->Arg(500)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel

BENCHMARK_MAIN();
