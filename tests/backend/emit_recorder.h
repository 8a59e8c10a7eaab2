// Runs the emitter on a hand-built instruction into memory: the lines as the C file would hold them at a
// given level, the console transcript (empty, or a fatal report) and the writer's level afterwards.
#pragma once
#include <initializer_list>
#include <string>

#include "backend/emit.h"
#include "tests/support/lists.h"
#include "tests/support/outcome.h"

namespace ombrel::testing {

class RecordedLines final : public LineWriter {
 public:
  explicit RecordedLines(std::int64_t level) : level(level) {}
  void write_string(std::string_view text) override {
    for (std::int64_t i = 0; i < level; ++i) lines += "  ";
    lines += text;
    lines += '\n';
  }
  void indent() override { ++level; }
  void dedent() override { --level; }
  std::int64_t level;
  std::string lines;
};

struct Emitted {
  std::string lines;
  std::string out;
  std::int64_t level;
};

inline Emitted emitted(Context& context, const Insn* insn, std::int64_t level = 0) {
  RecordedLines rec(level);
  Emitter e{rec, context};
  Emitted r;
  r.out = outcome_of([&](Console&) { emit_root(e, insn); }).out;
  // A run that ends normally prints its undefined result.
  if (r.out == "#u\n") r.out.clear();
  r.lines = rec.lines;
  r.level = rec.level;
  return r;
}

using test::regs;

// A continuation into `target` whose stream ends with a return of register 0.
inline const Cont* into(std::int64_t target) { return cont_k(target, nullptr, insn_ret(0)); }

}  // namespace ombrel::testing
