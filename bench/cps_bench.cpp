// How the CPS conversion and the constant and register writers scale: generated programs of n
// functions, each with string, symbol and vector constants, a record literal and field reads, a
// variant and a case over it, a datatype case, a heap let and a self-tail-recursive loop, taken
// through typing, the conversion and the two writers. Compare the n and 10n rows. Run from the project
// root: ./build/bench/cps_bench
#include <benchmark/benchmark.h>

#include <string>

#include "backend/backend_globals.h"
#include "backend/constants.h"
#include "backend/sections.h"
#include "bench/bench_support.h"
#include "core/entry.h"
#include "driver/pipeline.h"
#include "front/reader.h"
#include "state/globals.h"
#include "state/output_file.h"
#include "types/type.h"

namespace ombrel {
namespace {

std::string program(int functions) {
  // The macro prelude first, as the driver puts it; run from the project root.
  std::string s = bench::file_text("self/selfmac.scm");
  s += "(datatype shape (:dot) (:box int))\n";
  s += bench::counting_helpers();
  for (int i = 1; i <= functions; ++i) {
    const std::string n = std::to_string(i), p = std::to_string(i - 1);
    s += bench::counting_loop(n);
    s += "(define (k" + n + " s) (begin \"s" + n + "\" 'sym" + n + " '#(\"v" + n + "\" \"w" + n +
         "\") (vcase shape s ((:dot) 0) ((:box b) b))))\n";
    s += "(define (f" + n + " x) (let ((r {a=x b=" + n + "}) (q (k" + n + " (shape:box x)))) (let ((c (if (zero? x) (:red r.a) (if (zero? r.b) (:blue r.b) (:tag" +
         n + "))))) (vcase c ((:red v) (f" + p + " v)) ((:blue w) (loop" + n + " w q)) ((:tag" + n + ") 0)))))\n";
  }
  return s + "(f" + std::to_string(functions) + " 3)\n";
}

void convert_text(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    on_big_stack([&] {
      bench::BenchRun run;
      BackendGlobals backend;
      Console console;
      console.capture();
      Context context;
      run_to_end(console, [&](Console& c) {
        const Sexp* forms = sexp_list(read_string(c, text));
        run_pipeline(c, context, make_special_form_table(), forms);
        OutputFile out("/dev/null");
        emit_constructed(out, context);
        emit_register_declarations(out, context);
      });
      bench::skip_on_fatal(state, console, "the program did not convert");
      return 0;
    });
  }
}

void BM_ConvertGeneratedProgram(benchmark::State& state) { convert_text(state, program(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ConvertGeneratedProgram)->Arg(500)->Arg(5000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel

BENCHMARK_MAIN();
