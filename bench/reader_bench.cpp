// How fast source text becomes S-expressions: a wide program of many small definitions, and one deeply
// nested form. Run: ./build/bench/reader_bench
#include <benchmark/benchmark.h>

#include <string>

#include "core/entry.h"
#include "front/reader.h"

namespace ombrel {
namespace {

// Builds source text in memory and times read_string on it, one text being broad and flat, the
// other a single form nested to great depth. Both benchmarks go through read_text, which makes the
// session and console inside the timed region, so their setup counts too.
std::string wide_program(int definitions) {
  std::string s;
  for (int i = 0; i < definitions; ++i) {
    std::string n = std::to_string(i);
    s += "(define (f" + n + " x y) ;; a comment\n  (if (< x " + n + ") {a=x b=\"s" + n +
         "\\n\" ...} (g" + n + ".field #\\a #x1f v[" + n + "] obj::m)))\n";
  }
  return s;
}

void read_text(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    on_big_stack([&] {
      Session session;
      Console console;
      console.capture();
      benchmark::DoNotOptimize(read_string(console, text));
      return 0;
    });
  }
  // Total bytes over all iterations, from which the library reports throughput, making texts of
  // different sizes comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_ReadWideProgram(benchmark::State& state) {
  read_text(state, wide_program(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ReadWideProgram)->Arg(1000)->Arg(100000)->UseRealTime();

void BM_ReadDeepNesting(benchmark::State& state) {
  const auto depth = static_cast<std::size_t>(state.range(0));
  // A depth of 3 gives (((x))).
  read_text(state, std::string(depth, '(') + "x" + std::string(depth, ')'));
}
BENCHMARK(BM_ReadDeepNesting)->Arg(100000)->UseRealTime();

}  // namespace
}  // namespace ombrel

BENCHMARK_MAIN();
