// How the C emitter scales with the instruction tree: programs of about 10^5 and 10^6 instructions
// (functions with tests, calls, allocations and stores, each made and stored at the top level), written
// to /dev/null through the real output-file writer. 10x the size should cost about 10x the time.
// Run: ./build/bench/emit_bench
#include <benchmark/benchmark.h>

#include <string>

#include "analysis/var_info.h"
#include "backend/backend_globals.h"
#include "backend/emit.h"
#include "core/entry.h"
#include "tests/backend/insn_build.h"

namespace ombrel {
namespace {

using namespace testing;

// A function body of 18 instructions.
const Insn* body(const Type* i, const Symbol* callee) {
  const Maybe<const Symbol*> known{callee};
  const Insn* tail = insn_alloc(alloc_tag_user(0), 2, K(5, insn_stor(0, 0, 5, 0, K(-1,
      insn_stor(0, 4, 5, 1, K(-1, insn_ret(5)))))));
  const Insn* then = insn_lit(literal_int(1), K(6, insn_jmp(6, 4)));
  const Insn* else_ = insn_ref(-1, 0, K(1, insn_env(1, K(2, insn_stor(1, 0, 2, 0, K(-1,
      insn_invoke(known, 1, 2, K(6, insn_jmp(6, 4), {0}))))))));
  const Insn* test = insn_testcexp(regs({3}), arrow({P("bool"), i}), "%0 == 0", then, else_, K(4, tail, {0}));
  return insn_ref(0, 0, K(0, insn_ref(1, 3, K(3, insn_cexp(arrow({i, i, i}), i, "%0+%1", regs({0, 3}), K(3, test))))));
}

const Insn* program(Context& context, std::int64_t functions) {
  const Type* i = P("int");
  const Insn* insn = insn_ret(0);
  for (std::int64_t j = functions; j-- > 0;) {
    const Symbol* name = intern("f_" + std::to_string(j));
    add_var(name, context);
    vars_set_flag_bang(context, name, vflag_allocates);
    insn = insn_close(name, body(i, name), K(1, insn_stor(1, 1, 0, j, K(-1, insn))));
  }
  return insn_env(functions, K(0, insn_push(0, K(-1, insn))));
}

// What the emitter reads besides the tree: the base types, the backend's globals, the variable records.
struct EmitRun {
  Session session;
  Counter tvars{0};
  TypeGlobals types{tvars};
  BackendGlobals backend;
  Context context;
};

void BM_Emit(benchmark::State& state) {
  const std::int64_t instructions = state.range(0);
  on_big_stack([&] {
    EmitRun run;
    const Insn* root = program(run.context, instructions / 20);
    for (auto _ : state) {
      OutputFile out("/dev/null");
      emit_program(out, run.context, root);
      out.close_file();
    }
    return 0;
  });
}
BENCHMARK(BM_Emit)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same lines with one write_string (three writes) per line, for comparison with the buffering.
class Direct final : public LineWriter {
 public:
  explicit Direct(OutputFile& out) : out_(out) {}
  void write_string(std::string_view text) override { out_.write_string(text); }
  void indent() override { out_.indent(); }
  void dedent() override { out_.dedent(); }

 private:
  OutputFile& out_;
};

void BM_EmitUnbuffered(benchmark::State& state) {
  const std::int64_t instructions = state.range(0);
  on_big_stack([&] {
    EmitRun run;
    const Insn* root = program(run.context, instructions / 20);
    for (auto _ : state) {
      OutputFile out("/dev/null");
      Direct lines(out);
      Emitter e{lines, run.context};
      emit_root(e, root);
      out.close_file();
    }
    return 0;
  });
}
BENCHMARK(BM_EmitUnbuffered)->Arg(100000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel

BENCHMARK_MAIN();
