// How the middle of the compiler scales: programs of many top-level functions, each with a local
// recursive helper and calls of earlier functions, taken from core forms through the optimiser's rounds,
// the components and type inference. The "NoTyping" runs stop before typing, so the difference between
// the two is what typing costs. Run: ./build/bench/typing_bench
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
  std::string names, inits;
  for (int i = 0; i < functions; ++i) {
    const std::string f = "f" + std::to_string(i);
    names += f + " ";
    std::string call = "(h x)";
    if (i > 0) call = "(f" + std::to_string(i - 1) + " (h x) y)";
    if (i > 1) call = "(f" + std::to_string(i / 2) + " " + call + " y)";
    inits += "(function " + f + " (x y) (fix (h) ((function h (z) (if (%%cexp (int -> bool) \"%0 > 0\" y) z (h z))))"
             " " + call + "))\n";
  }
  return "(fix (" + names + ") (" + inits + ") (f" + std::to_string(functions - 1) + " 1 2))";
}

void run_stretch(benchmark::State& state, bool typing) {
  const std::string text = program(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    on_big_stack([&] {
      bench::BenchRun run;
      Context context;
      Console console;
      console.capture();
      const Sexp* form = read_string(console, text)->head;
      Passes passes = pipeline_passes();
      passes.transform = [form](Console&, Context&, SpecialFormTable, const Sexp*) { return form; };
      if (!typing) passes.type_program = [](Console&, Context&, Node*) {};
      passes.cps_convert = [](Console&, Context&, Node*) -> const Insn* { return nullptr; };
      run_pipeline(console, context, make_special_form_table(), sexp_list(SexpList{nullptr}), passes);
      return 0;
    });
  }
}

void BM_RoundsAndTyping(benchmark::State& state) { run_stretch(state, true); }
void BM_RoundsNoTyping(benchmark::State& state) { run_stretch(state, false); }
BENCHMARK(BM_RoundsAndTyping)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundsNoTyping)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ombrel

BENCHMARK_MAIN();
