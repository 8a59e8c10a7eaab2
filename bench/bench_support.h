// What the pass benchmarks share: the text of a source file, the start-up a run makes, and the stop of a
// benchmark whose program ended in a fatal error.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/console.h"
#include "core/run.h"
#include "state/globals.h"
#include "types/type.h"

namespace ombrel::bench {

// Empty when the file cannot be read.
inline std::string file_text(const char* path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Definitions the generated programs build on: zero?, dec and an f0 that the first function calls.
inline std::string counting_helpers() {
  return "(define (zero? n) (%%cexp (int -> bool) \"%0==0\" n))\n"
         "(define (dec n) (%%cexp (int -> int) \"%0-1\" n))\n"
         "(define (f0 x) x)\n";
}

// A self-tail-recursive loop named loop<n>: counts its first argument down to zero.
inline std::string counting_loop(const std::string& n) {
  return "(define (loop" + n + " n acc) (if (zero? n) acc (loop" + n + " (dec n) acc)))\n";
}

// A session, the globals of a command line (none by default) and the base types.
struct BenchRun {
  explicit BenchRun(int argc = 0, const char* const* argv = nullptr) : globals(argc, argv) {}
  Session session;
  Globals globals;
  TypeGlobals types{globals.tvar_counter};
};

// After a run to its end: when the transcript holds a fatal report, its tail goes to stderr and the
// benchmark stops with `why`.
inline void skip_on_fatal(benchmark::State& state, Console& console, const char* why) {
  const std::string& out = console.captured();
  if (out.find("Runtime Error") == std::string::npos) return;
  std::fputs(out.substr(out.size() > 600 ? out.size() - 600 : 0).c_str(), stderr);
  state.SkipWithError(why);
}

}  // namespace ombrel::bench
