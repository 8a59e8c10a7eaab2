// Hand-built instruction trees written by the emitter into the runtime template through the driver's C
// file assembly, built with gcc -Wall and run: calls and returns, self tail loops, closures over pushed
// tuples, record fields, C buffers, and the runtime's heap check after returns and its refusal of
// allocations that do not fit the space.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <vector>
#include <string>

#include "analysis/var_info.h"
#include "backend/backend_globals.h"
#include "driver/c_compiler.h"
#include "driver/c_file.h"
#include "tests/backend/constant_tables.h"
#include "tests/backend/insn_build.h"
#include "tests/driver/run_dir.h"
#include "tests/support/emit_run.h"
#include "tests/support/outcome.h"

namespace ombrel {
namespace {

using namespace testing;

struct Ran {
  std::string c_file, out, err;
  int status;  // the exit status, or 128 + the signal
};

class EmitGcc : public ::testing::Test, protected test::EmitRun {
 protected:
  Ran build_and_run(const Insn* root, std::int64_t nregs) {
    RunDir dir({.template_links = true, .prelude = false});
    InDir in(dir.path());
    List<std::int64_t> live = nullptr;
    for (std::int64_t r = 0; r < nregs; ++r) live = cons(context.registers.allocate(live), live);
    const auto r = outcome_of([&](Console&) {
      OutputFile out("prog.c");
      write_c_file(out, context, root);
      out.close_file();
    });
    Ran ran;
    ran.c_file = dir.read("prog.c");
    EXPECT_EQ(r.out, "#u\n");
    // A dead target never reaches the C text as a register.
    EXPECT_EQ(ran.c_file.find("r-1"), std::string::npos);
    const int gcc = std::system("gcc -Wall -I. prog.c -o prog > gcc.log 2>&1");
    EXPECT_EQ(gcc, 0) << dir.read("gcc.log");
    // The template leaves helpers a program may not use; any other warning is the emitted text's.
    const std::string log = dir.read("gcc.log");
    for (std::size_t p = 0, e; p < log.size(); p = e + 1) {
      e = log.find('\n', p);
      if (e == std::string::npos) e = log.size();
      const std::string line = log.substr(p, e - p);
      // lookup_field has no default case.
      if (line.find("warning:") != std::string::npos) {
        EXPECT_TRUE(line.find("[-Wunused") != std::string::npos || line.find("[-Wreturn-type]") != std::string::npos)
            << line;
      }
    }
    if (gcc != 0) return {ran.c_file, "", "", -1};
    const int status = std::system("./prog > out.txt 2> err.txt");
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ran.out = dir.read("out.txt");
    ran.err = dir.read("err.txt");
    return ran;
  }
  const Maybe<const Symbol*> unknown;
};

// One instruction of a stream written forward: its target, the registers live after it (only calls
// read them) and the maker given the continuation to the next.
struct Step {
  std::int64_t target;
  RegList free;
  std::function<const Insn*(const Cont*)> make;
};

// The steps in order, ending with `last`.
const Insn* seq(std::vector<Step> steps, const Insn* last) {
  const Insn* insn = last;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) insn = it->make(cont_k(it->target, it->free, insn));
  return insn;
}

Step lit(std::int64_t t, std::int64_t n) { return {t, nullptr, [=](const Cont* k) { return insn_lit(literal_int(n), k); }}; }
Step ref(std::int64_t t, std::int64_t depth, std::int64_t index) {
  return {t, nullptr, [=](const Cont* k) { return insn_ref(depth, index, k); }};
}
Step env(std::int64_t t, std::int64_t size) { return {t, nullptr, [=](const Cont* k) { return insn_env(size, k); }}; }
Step stor(std::int64_t offset, std::int64_t reg, std::int64_t tuple, std::int64_t index) {
  return {-1, nullptr, [=](const Cont* k) { return insn_stor(offset, reg, tuple, index, k); }};
}
Step push(std::int64_t reg) { return {-1, nullptr, [=](const Cont* k) { return insn_push(reg, k); }}; }
Step pop(std::int64_t t, std::int64_t reg) { return {t, nullptr, [=](const Cont* k) { return insn_pop(reg, k); }}; }
Step cexp(std::int64_t t, const Type* sig, std::string_view tmpl, std::initializer_list<std::int64_t> rs) {
  const RegList r = regs(rs);
  return {t, nullptr, [=](const Cont* k) { return insn_cexp(sig, sig->args()->head, tmpl, r, k); }};
}
Step invoke(std::int64_t t, Maybe<const Symbol*> callee, std::int64_t f, std::int64_t a,
            std::initializer_list<std::int64_t> free) {
  return {t, regs(free), [=](const Cont* k) { return insn_invoke(callee, f, a, k); }};
}
Step alloc(std::int64_t t, std::int64_t index, std::int64_t size) {
  return {t, nullptr, [=](const Cont* k) { return insn_alloc(alloc_tag_user(index), size, k); }};
}
Step prim(std::int64_t t, std::string_view name, const Sexp* params, const Type* type,
          std::initializer_list<std::int64_t> rs) {
  const RegList r = regs(rs);
  const Symbol* n = intern(name);
  return {t, nullptr, [=](const Cont* k) { return insn_primop(n, params, type, r, k); }};
}
Step close(std::int64_t t, std::string_view name, const Insn* body) {
  const Symbol* n = intern(name);
  return {t, nullptr, [=](const Cont* k) { return insn_close(n, body, k); }};
}

const Type* I() { return P("int"); }
const Type* A(std::vector<const Type*> result_then_args) { return arrow(std::move(result_then_args)); }

// if %0 == 0 on register 0, both branches ending the stream.
const Insn* if_zero(const Insn* then, const Insn* else_) {
  return insn_testcexp(regs({0}), A({P("bool"), I()}), "%0 == 0", then, else_, K(-1, insn_ret(0)));
}

// The top level: a tuple for the functions in r0, pushed; each function made and stored in its slot.
const Insn* top_level(std::vector<std::pair<std::string_view, const Insn*>> functions, std::vector<Step> rest,
                      const Insn* last) {
  std::vector<Step> steps{env(0, static_cast<std::int64_t>(functions.size())), push(0)};
  std::int64_t j = 0;
  for (const auto& [name, body] : functions) {
    steps.push_back(close(j + 1, name, body));
    steps.push_back(stor(1, j + 1, 0, j));
    ++j;
  }
  for (const Step& s : rest) steps.push_back(s);
  return seq(steps, last);
}

TEST_F(EmitGcc, FactorialThroughInvoke) {
  function("fact_1", true);
  const Maybe<const Symbol*> fact{intern("fact_1")};
  // n in r0; the frame of the inner call keeps it.
  const Insn* again = seq({ref(1, -1, 0), env(2, 1), cexp(3, A({I(), I()}), "%0-1", {0}), stor(1, 3, 2, 0),
                           invoke(4, fact, 1, 2, {0}), cexp(5, A({I(), I(), I()}), "%0*%1", {0, 4})},
                          insn_ret(5));
  const Insn* body = seq({ref(0, 0, 0)}, if_zero(seq({lit(1, 1)}, insn_ret(1)), again));
  const Insn* root = top_level({{"fact_1", body}},
                               {ref(2, -1, 0), env(3, 1), lit(4, 10), stor(1, 4, 3, 0), invoke(5, fact, 2, 3, {})},
                               insn_ret(5));
  const Ran ran = build_and_run(root, 6);
  EXPECT_EQ(ran.out, "3628800\n");
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.c_file.find("  top = r0;\n"), std::string::npos);
}

TEST_F(EmitGcc, ASelfTailLoopOfAMillion) {
  function("loop_2", false);
  const Maybe<const Symbol*> loop{intern("loop_2")};
  const Insn* step = seq({cexp(1, A({I(), I()}), "%0-1", {0}), ref(2, 0, 1), cexp(3, A({I(), I(), I()}), "%0+%1", {2, 0})},
                         insn_trcall(1, intern("loop_2"), regs({1, 3})));
  const Insn* body = seq({ref(0, 0, 0)}, if_zero(seq({ref(1, 0, 1)}, insn_ret(1)), step));
  const Insn* root = top_level({{"loop_2", body}},
                               {ref(2, -1, 0), env(3, 2), lit(4, 1000000), stor(1, 4, 3, 0), lit(5, 0),
                                stor(1, 5, 3, 1), invoke(6, loop, 2, 3, {})},
                               insn_ret(6));
  const Ran ran = build_and_run(root, 7);
  EXPECT_EQ(ran.out, "500000500000\n");
  EXPECT_NE(ran.c_file.find("lenv[3] = r3;\n"), std::string::npos);
}

TEST_F(EmitGcc, AClosureOverAPushedLet) {
  function("addx_3", false);
  // x in the let's tuple, one above the argument tuple of y.
  const Insn* body = seq({ref(0, 1, 0), ref(1, 0, 0), cexp(2, A({I(), I(), I()}), "%0+%1", {0, 1})}, insn_ret(2));
  const Insn* root = seq({env(0, 0), push(0), env(1, 1), push(1), lit(2, 41), stor(1, 2, 1, 0), close(2, "addx_3", body),
                          env(3, 1), lit(4, 1), stor(1, 4, 3, 0), invoke(5, unknown, 2, 3, {}), pop(6, 5)},
                         insn_ret(6));
  const Ran ran = build_and_run(root, 7);
  EXPECT_EQ(ran.out, "42\n");
}

TEST_F(EmitGcc, RecordFieldsAtAFixedPositionAndThroughLookupField) {
  add_record_type(context, {"a", "b"});
  add_record_type(context, {"b", "c"});
  const Insn* root =
      seq({alloc(0, 0, 2), lit(1, 5), stor(0, 1, 0, 0), lit(2, 7), stor(0, 2, 0, 1),
           prim(3, "%record-get", record_params("b", {"a", "b"}), I(), {0}), lit(4, 9),
           prim(-1, "%record-set", record_params("b", {"b"}), I(), {0, 4}),
           prim(5, "%record-get", record_params("b", {"b", "..."}), I(), {0}),
           cexp(6, A({I(), I(), I()}), "%0*100+%1", {3, 5})},
          insn_ret(6));
  const Ran ran = build_and_run(root, 7);
  EXPECT_EQ(ran.out, "709\n");
  EXPECT_NE(ran.c_file.find("->val[1];"), std::string::npos);
  EXPECT_NE(ran.c_file.find("lookup_field((GET_TYPECODE(*r0)-TC_USEROBJ)>>2,1)"), std::string::npos);
}

// count elements of the type, 200 stored at index, then the element at read_at.
const Insn* buffer_program(std::string_view type, std::int64_t count, std::int64_t index, std::int64_t read_at) {
  const Type* t = P(type);
  return seq({lit(1, count), prim(0, "%callocate", Ssym(type), I(), {1}), lit(1, index), lit(2, 200),
              prim(-1, "%cset", nullptr, A({t, I()}), {0, 1, 2}), lit(3, read_at), prim(4, "%cget", nullptr, t, {0, 3})},
             insn_ret(4));
}

// A buffer of 10 bytes has two words, so 16 elements; the 17th is out of range.
TEST_F(EmitGcc, BufferStoreLoadAndOutOfRangeAbort) {
  Ran ran = build_and_run(buffer_program("uint8_t", 10, 3, 3), 5);
  EXPECT_EQ(ran.out, "200\n");
  ran = build_and_run(buffer_program("uint8_t", 10, 15, 15), 5);
  EXPECT_EQ(ran.out, "200\n");
  ran = build_and_run(buffer_program("uint8_t", 10, 16, 3), 5);
  EXPECT_EQ(ran.status, 128 + SIGABRT);
  EXPECT_EQ(ran.out, "");
  EXPECT_TRUE(ran.err.starts_with("array/string reference out of range: 16[16]\n")) << ran.err;
  ran = build_and_run(buffer_program("int32_t", 3, 1, 4), 5);
  EXPECT_EQ(ran.status, 128 + SIGABRT);
  EXPECT_TRUE(ran.err.starts_with("array/string reference out of range: 4[4]\n")) << ran.err;
}

// A small negative count wraps to an empty buffer, caught at its first store; a larger one asks for
// more words than the space holds.
TEST_F(EmitGcc, NegativeBufferCountsAbort) {
  Ran ran = build_and_run(buffer_program("uint8_t", -1, 0, 0), 5);
  EXPECT_EQ(ran.status, 128 + SIGABRT);
  EXPECT_TRUE(ran.err.starts_with("array/string reference out of range: 0[0]\n")) << ran.err;
  ran = build_and_run(buffer_program("int64_t", -1000, 0, 0), 5);
  EXPECT_EQ(ran.status, 128 + SIGABRT);
  EXPECT_TRUE(ran.err.starts_with("allocation of 2305843009213692952 words does not fit the heap\n")) << ran.err;
}

// The cons after each return of a deep recursion allocates with no call in between: without a check
// after the return, unwinding 10,000 levels writes far past the head room, and past the end of the
// space once it starts near the limit. Wide cells (the value, the next cell, then padding) make a
// thousand lists fill the space many times over.
constexpr std::int64_t kCellFields = 100;

TEST_F(EmitGcc, ANonTailRecursionAllocatesAcrossManyCollections) {
  function("build_4", true);
  function("loop_5", true);
  const Maybe<const Symbol*> build{intern("build_4")};
  const Maybe<const Symbol*> loop{intern("loop_5")};
  const Insn* recurse = seq({ref(1, -1, 0), env(2, 1), cexp(3, A({I(), I()}), "%0-1", {0}), stor(1, 3, 2, 0),
                             invoke(4, build, 1, 2, {0}), alloc(5, 0, kCellFields), stor(0, 0, 5, 0),
                             stor(0, 4, 5, 1)},
                            insn_ret(5));
  const Insn* build_body = seq({ref(0, 0, 0)}, if_zero(seq({lit(1, 0)}, insn_ret(1)), recurse));
  Counter tvars{50};
  const Type* a = new_tvar(tvars);
  const char* sum =
      "({ zolt_int s = 0; object * p = (object *) %0; while ((zolt_int) p != 1)"
      " { s += unbox (p[1]); p = (object *) p[2]; } s; })";
  const Insn* step = seq({ref(1, -1, 0), env(2, 1), lit(3, 10000), stor(1, 3, 2, 0), invoke(4, build, 1, 2, {0}),
                          cexp(5, A({I(), a}), sum, {4}), ref(6, 0, 1), cexp(7, A({I(), I(), I()}), "%0+%1", {6, 5}),
                          cexp(8, A({I(), I()}), "%0-1", {0})},
                         insn_trcall(1, intern("loop_5"), regs({8, 7})));
  const Insn* loop_body = seq({ref(0, 0, 0)}, if_zero(seq({ref(1, 0, 1)}, insn_ret(1)), step));
  const Insn* root = top_level({{"build_4", build_body}, {"loop_5", loop_body}},
                               {ref(3, -1, 1), env(4, 2), lit(5, 1000), stor(1, 5, 4, 0), lit(6, 0), stor(1, 6, 4, 1),
                                invoke(7, loop, 3, 4, {})},
                               insn_ret(7));
  const Ran ran = build_and_run(root, 9);
  EXPECT_EQ(ran.out, "50005000000\n");
  EXPECT_NE(ran.err.find("collected"), std::string::npos) << ran.err.substr(0, 500);
}

// The driver's C compiler step: element types with arguments give C that gcc rejects.
TEST_F(EmitGcc, ElementTypesWithArgumentsGiveCThatGccRejects) {
  const Insn* root = primop("%callocate", Slist({Ssym("buffer"), Ssym("uint8_t")}), I(), {1}, K(0, insn_ret(0)));
  RunDir dir({.template_links = true, .prelude = false});
  InDir in(dir.path());
  context.registers.allocate(nullptr);
  context.registers.allocate(regs({0}));
  const auto r = outcome_of([&](Console& console) {
    OutputFile out("prog.c");
    write_c_file(out, context, insn_lit(literal_int(1), K(1, root)));
    finish_run(console, context.options, out, "prog");
  });
  EXPECT_NE(dir.read("prog.c").find("sizeof ((uint8_t*))"), std::string::npos);
  EXPECT_TRUE(r.out.starts_with("done.\ncompiling...\n")) << r.out;
  EXPECT_NE(r.out.find("C compiler failed"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace ombrel
