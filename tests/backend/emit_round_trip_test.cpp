// Instruction trees of vectors, constructors, case switches and fallback regions written by the emitter
// into the runtime template, built with gcc -Wall and run: the values they compute, and the bounds and
// size failures that stop the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>

#include "backend/backend_globals.h"
#include "driver/c_file.h"
#include "tests/backend/constant_tables.h"
#include "tests/backend/emit_recorder.h"
#include "tests/driver/run_dir.h"

namespace ombrel {
namespace {

using namespace testing;

// gcc's complaints beyond the template's unused helpers and scratch variables.
std::string complaints(const std::string& log) {
  std::string kept;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if ((line.find("error") != std::string::npos || line.find("warning:") != std::string::npos) &&
        line.find("[-Wunused-") == std::string::npos)
      kept += line + "\n";
    start = end + 1;
  }
  return kept;
}

struct Ran {
  std::string out, err, gcc;
  int status = -1;  // the exit status, or 128 + the signal
};

Ran build_and_run(Context& context, const Insn* root, std::int64_t nregs) {
  RunDir dir({.template_links = true, .prelude = false});
  InDir in(dir.path());
  ListBuilder<std::int64_t> live;
  for (std::int64_t r = 0; r + 1 < nregs; ++r) live.push(r);
  context.registers.allocate(live.finish());
  {
    OutputFile out("prog.c");
    write_c_file(out, context, root);
    out.close_file();
  }
  Ran r;
  const int built = std::system("gcc -Wall -I. prog.c -o prog > gcc.log 2>&1");
  r.gcc = complaints(dir.read("gcc.log"));
  if (built != 0) return r;
  const int w = std::system("./prog > out.txt 2> err.txt");
  r.out = dir.read("out.txt");
  r.err = dir.read("err.txt");
  // The tick counts at the end of every run.
  if (const std::size_t at = r.err.find("{total ticks"); at != std::string::npos)
    r.err.erase(at, r.err.find('\n', at) + 1 - at);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
  return r;
}

const Insn* lit(std::int64_t n, std::int64_t target, const Insn* next) {
  return insn_lit(literal_int(n), cont_k(target, nullptr, next));
}
const Insn* prim(const Symbol* name, const Sexp* params, RegList rs, std::int64_t target, const Insn* next) {
  return insn_primop(name, params, pred(sym::int_), rs, cont_k(target, nullptr, next));
}

const Sexp* none() { return sexp_list(nullptr); }

// r0 = length, r1 = 7, r2 = make-vector; r2[1] = 9; r3 = r2[index]; return r3.
const Insn* vector_program(std::int64_t length, std::int64_t index) {
  const Insn* tail = prim(sym::array_ref, none(), regs({2, 4}), 3, insn_ret(3));
  tail = lit(index, 4, tail);
  tail = prim(sym::array_set, none(), regs({2, 4, 5}), -1, tail);
  tail = lit(9, 5, tail);
  tail = lit(1, 4, tail);
  tail = prim(sym::make_vector, none(), regs({0, 1}), 2, tail);
  return lit(length, 0, lit(7, 1, tail));
}

TEST(EmitRoundTrip, Vectors) {
  Session session;
  const std::string m = "array/string reference out of range: ";
  struct Case {
    std::int64_t length, index;
    std::string out;
    int status;
    std::string err;
  } cases[] = {
      {3, 1, "9\n", 19, ""},
      {3, 2, "7\n", 15, ""},
      {3, 3, "", 134, m + "3[3]\n"},
      {3, -1, "", 134, m + "3[-1]\n"},
      // The immediate empty vector: no header, length 0 all the same.
      // The store at index 1 is the first access.
      {0, 0, "", 134, m + "0[1]\n"},
      {-1, 0, "", 134, "negative allocation size: -1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + "[" + std::to_string(c.index) + "]");
    BackendGlobals backend;
    Context context;
    declare_prelude(context);
    const Ran r = build_and_run(context, vector_program(c.length, c.index), 6);
    EXPECT_EQ(r.gcc, "");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // A read of the immediate empty vector.
  BackendGlobals backend;
  Context context;
  declare_prelude(context);
  const Insn* read = lit(0, 0, lit(7, 1, prim(sym::make_vector, none(), regs({0, 1}), 2,
                                                lit(0, 4, prim(sym::array_ref, none(), regs({2, 4}), 3, insn_ret(3))))));
  const Ran r = build_and_run(context, read, 6);
  EXPECT_EQ(r.status, 134);
  EXPECT_TRUE(r.err.starts_with(m + "0[0]\n")) << r.err;
}

List<const Symbol*> names_of(std::initializer_list<const char*> ns) {
  ListBuilder<const Symbol*> b;
  for (const char* n : ns) b.push(intern(n));
  return b.finish();
}

InsnList streams_of(std::initializer_list<const Insn*> xs) {
  ListBuilder<const Insn*> b;
  for (const Insn* x : xs) b.push(x);
  return b.finish();
}

const Insn* dtcon(const char* dt, const char* alt, RegList rs, std::int64_t target, const Insn* next) {
  return prim(sym::dtcon, sexp_constructor(intern(dt), intern(alt)), rs, target, next);
}

// Each program ends with the value in r4 returned.
const Cont* join() { return cont_k(4, nullptr, insn_ret(4)); }
const Insn* answer(std::int64_t n) { return lit(n, 3, insn_jmp(3, 4)); }

// Values built by %dtcon taken apart by nvcase and %nvget, a variant switch over values of the same
// representation, and a fallback region entered through a failure jump.
TEST(EmitRoundTrip, ConstructorsSwitchesAndFallbacks) {
  Session session;
  const Sexp* second_field = sexp_list(list_from(
      std::vector<const Sexp*>{sexp_constructor(sym::list, sym::cons), sexp_int(1), sexp_int(2)}));
  struct Case {
    const char* what;
    std::function<const Insn*()> program;
    std::string out;
  } cases[] = {
      {"cons and nvget",
       [&] {
         // r2 = (cons 41 (cons 42 nil)); its cdr's... first its cdr, then that one's car: 42.
         const Insn* on_cons = prim(sym::nvget, second_field, regs({2}), 5,
                                    prim(sym::nvget,
                                         sexp_list(list_from(std::vector<const Sexp*>{sexp_symbol(sym::cons),
                                                                                      sexp_int(0), sexp_int(2)})),
                                         regs({5}), 3, insn_jmp(3, 4)));
         const Insn* nv = insn_nvcase(2, sym::list, names_of({"nil", "cons"}), streams_of({answer(0), on_cons}), {},
                                      join());
         return lit(42, 0,
                    dtcon("list", "nil", nullptr, 1,
                          dtcon("list", "cons", regs({0, 1}), 1,
                                lit(41, 0, dtcon("list", "cons", regs({0, 1}), 2, nv)))));
       },
       "42\n"},
      {"nil", [&] {
         return dtcon("list", "nil", nullptr, 2,
                      insn_nvcase(2, sym::list, names_of({"cons", "nil"}), streams_of({answer(1), answer(2)}), {},
                                  join()));
       },
       "2\n"},
      {"bool with an else", [&] {
         return dtcon("bool", "true", nullptr, 2,
                      insn_nvcase(2, sym::bool_, names_of({"false"}), streams_of({answer(1)}),
                                  Maybe<const Insn*>(answer(2)), join()));
       },
       "2\n"},
      {"user heap alternative", [&] {
         return lit(5, 0,
                    dtcon("shape", "dot", regs({0}), 2,
                          insn_nvcase(2, intern("shape"), names_of({"dot", "blob"}),
                                      streams_of({prim(sym::nvget,
                                                       sexp_list(list_from(std::vector<const Sexp*>{
                                                           sexp_symbol(sym::cons), sexp_int(0), sexp_int(1)})),
                                                       regs({2}), 3, insn_jmp(3, 4)),
                                                  answer(9)}),
                                      {}, join())));
       },
       "5\n"},
      // shape:blob is UITAG(1), the word of the fieldless variant small; shape:dot(x) a heap object of
      // tag 0, like big with a field.
      {"variant immediate", [&] {
         return dtcon("shape", "blob", nullptr, 2,
                      insn_pvcase(2, names_of({"small", "big"}), regs({0, 1}), streams_of({answer(1), answer(2)}),
                                  {}, join()));
       },
       "1\n"},
      {"variant heap", [&] {
         return lit(5, 0,
                    dtcon("shape", "dot", regs({0}), 2,
                          insn_pvcase(2, names_of({"small", "big"}), regs({0, 1}),
                                      streams_of({answer(1), answer(2)}), {}, join())));
       },
       "2\n"},
      {"fallback", [&] {
         return insn_fatbar(0, insn_fail(0, 0), answer(6), join());
       },
       "6\n"},
      {"body without failure", [&] {
         return insn_fatbar(0, answer(7), answer(6), join());
       },
       "7\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BackendGlobals backend;
    Context context;
    declare_prelude(context);
    declare(context, "shape", {"dot", "blob"});
    const_cast<Alt*>((*alist_lookup(context.datatypes, sym::list))->get(sym::cons))->arity = 2;
    const_cast<Alt*>((*alist_lookup(context.datatypes, intern("shape")))->get(intern("dot")))->arity = 1;
    context.variant_labels = alist_entry(intern("big"), std::int64_t{0}, context.variant_labels);
    context.variant_labels = alist_entry(intern("small"), std::int64_t{1}, context.variant_labels);
    const Ran r = build_and_run(context, c.program(), 6);
    EXPECT_EQ(r.gcc, "");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace ombrel
