// How the C file's constants, register and lookup_field sections scale with the program: literal pools,
// symbol tables and record types of a program of N and of 10N functions, written to /dev/null.
// Run: ./build/bench/constants_bench
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "backend/constants.h"
#include "backend/sections.h"
#include "core/entry.h"
#include "tests/backend/constant_tables.h"

namespace ombrel {
namespace {

using namespace testing;

// Fills the tables as the CPS conversion does, in time linear in what it adds.
struct Filler {
  Context& context;
  std::int64_t pool_size = 0;
  std::int64_t record_types = 0;
  std::unordered_map<const Symbol*, std::int64_t> symbols, labels;

  std::int64_t add(const Literal* l) {
    context.literal_pool = cons(l, context.literal_pool);
    return pool_size++;
  }
  void symbol(const Symbol* s) {
    if (symbols.count(s)) return;
    add(literal_string(s->name));
    symbols[s] = add(literal_symbol(s));
    context.symbol_literals = alist_entry(s, symbols[s], context.symbol_literals);
  }
  void scan(const Literal* l) {
    for (const Literal* item : each(l->items)) {
      if (item->kind == LiteralKind::String) add(item);
      if (item->kind == LiteralKind::Symbol) symbol(item->sym);
      scan(item);
    }
  }
  void record_type(std::initializer_list<std::string> names) {
    ListBuilder<const Symbol*> b;
    for (const std::string& n : names) {
      const Symbol* s = intern(n);
      b.push(s);
      if (labels.emplace(s, static_cast<std::int64_t>(labels.size())).second)
        context.record_labels = cons(Pair<const Symbol*, std::int64_t>{s, labels[s]}, context.record_labels);
    }
    context.record_types = cons(Pair<List<const Symbol*>, std::int64_t>{b.finish(), record_types++}, context.record_types);
  }
};

// Per function: a fresh symbol, a shared one, a string, a vector of them and a list, and every fourth
// function a record type of five labels.
void fill_tables(Context& context, int functions) {
  declare_prelude(context);
  Filler f{context, 0, 0, {}, {}};
  const Symbol* shared = intern("shared");
  List<std::int64_t> live = nullptr;
  for (int i = 0; i < functions; ++i) {
    const std::string n = std::to_string(i);
    const Symbol* own = intern("sym" + n);
    f.symbol(own);
    const Literal* s = literal_string(arena().copy("text " + n + "\t\"quoted\""));
    const Literal* v = literal_vector(items({s, literal_symbol(shared), literal_int(i)}));
    f.scan(v);
    f.add(v);
    const Literal* l = quoted_list({literal_symbol(own), literal_char('a'), literal_vector(items({literal_int(i)})),
                                    literal_bool(true)});
    f.scan(l);
    f.add(l);
    if (i % 4 == 0) f.record_type({"a" + n, "b" + n, "c", "d" + n, "e"});
    if (i % 100 == 0) live = cons(context.registers.allocate(live), live);
  }
}

void BM_ConstantSections(benchmark::State& state) {
  const int functions = static_cast<int>(state.range(0));
  on_big_stack([&] {
    Session session;
    BackendGlobals backend;
    Context context;
    fill_tables(context, functions);
    for (auto _ : state) {
      OutputFile out("/dev/null");
      emit_constructed(out, context);
      emit_register_declarations(out, context);
      emit_lookup_field(out, context);
      out.close_file();
    }
    return 0;
  });
}
BENCHMARK(BM_ConstantSections)->Arg(2000)->Arg(20000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel

BENCHMARK_MAIN();
