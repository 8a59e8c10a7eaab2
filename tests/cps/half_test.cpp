// Lexical addresses, argument collection and stores, the literal pool and record labels, bindings,
// variant cases and match failure, on trees made from core forms; and a whole run's tables and constants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/round.h"
#include "analysis/var_info.h"
#include "core/run.h"
#include "cps/cps.h"
#include "driver/driver.h"
#include "nodes/convert.h"
#include "state/globals.h"
#include "tests/cps/insn_text.h"
#include "tests/driver/run_dir.h"
#include "tests/front/first_form.h"
#include "tests/support/cps_run.h"
#include "tests/support/lists.h"
#include "tests/support/outcome.h"
#include "transform/datatype.h"

namespace ombrel {
namespace {

using test::insn_text;
using test::names;
using test::regs;
using test::sx;
using testing::fatal_text;
using testing::outcome_of;

// Every bound name has its variable record, and `top`; f and g make the top-level rib; the datatypes
// abc (three fieldless alternatives) and bool are declared.
struct Half : test::CpsBase {
  Half() {
    declare_datatype(context, sx("(abc (:a) (:b) (:c))")->items);
    declare_datatype(context, sx("(bool (:true) (:false))")->items);
  }
  // Leaf flags as the pipeline sets them.
  Node* node(std::string_view text) {
    Node* n = walk(sx(text));
    add_vars(n, context);
    leaf_search(n);
    return n;
  }
  std::string compiled(bool tail, Node* n, const Cont* k) { return insn_text(compile(cps, tail, n, top, k)); }
  std::string program(std::string_view text) { return compiled(true, node(text), cps.cont(nullptr, gen_return)); }
  std::string fails(const std::function<void()>& f) {
    return outcome_of([&](Console&) { f(); }).out;
  }
  bool allocates(const Symbol* name) { return vars_get_var(context, name)->flags & (1 << vflag_allocates); }
  // Oldest first, one letter per entry: s string, y symbol, v vector, c constructor.
  std::string pool_kinds() {
    std::string s;
    for (const Literal* v : each(reverse(context.literal_pool)))
      s += v->kind == LiteralKind::String ? 's' : v->kind == LiteralKind::Symbol ? 'y' : v->kind == LiteralKind::Vector ? 'v' : 'c';
    return s;
  }
};

std::string address_text(const Address& a) {
  switch (a.kind) {
    case AddressKind::Top: return "top " + std::to_string(a.index);
    case AddressKind::Local: return "local " + std::to_string(a.depth) + " " + std::to_string(a.index);
    case AddressKind::Reg: return "reg " + std::to_string(a.reg);
  }
  return "?";
}

TEST(LexicalAddress, RibsCountRegistersAndFatbarsDoNot) {
  Half run;
  // x's rib, then y in register 7 and a fatbar marker, then c's rib, then the top-level rib.
  const Lenv* outer = lenv_rib(names({"c", "a"}), run.top);
  const Lenv* env = lenv_rib(names({"x", "x"}), lenv_reg(intern("y"), 7, lenv_fat(0, outer)));
  const struct {
    const Lenv* env;
    const char* name;
    const char* address;
  } cases[] = {
      {env, "f", "top 0"},
      {env, "g", "top 1"},
      {env, "x", "local 0 0"},  // the first position of a rib wins
      {env, "y", "reg 7"},
      {env, "c", "local 1 0"},
      {env, "a", "local 1 1"},
      // A register over a rib binding the same name wins, and a rib over a register.
      {lenv_reg(intern("f"), 3, run.top), "f", "reg 3"},
      {lenv_rib(names({"f"}), lenv_reg(intern("f"), 3, run.top)), "f", "local 0 0"},
      // Only a rib right over the empty environment is the top-level tuple.
      {lenv_rib(names({"p"}), lenv_reg(intern("q"), 3, lenv_empty())), "p", "local 0 0"},
      {lenv_rib(names({"p"}), lenv_fat(2, lenv_empty())), "p", "local 0 0"},
      // No formals, no rib.
      {extend_lenv(nullptr, outer), "c", "local 0 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(address_text(lexical_address(intern(c.name), 0, c.env)), c.address) << c.name;
  EXPECT_EQ(run.fails([&] { lexical_address(intern("zz"), 0, env); }), fatal_text("unbound variable", "zz"));
  EXPECT_EQ(run.fails([&] { c_sequence(run.cps, true, nullptr, run.top, cont_k(-1, nullptr, insn_ret(0))); }),
            fatal_text("", "\"empty sequence?\""));
}

TEST(LiteralPool, ConstantsEnterAfterTheirParts) {
  Half run;
  // The string, the symbol's name string, the symbol, the vector.
  EXPECT_EQ(run.program("'#(\"s\" sym)"), "litcon 3 vector -> 0 ()\nret 0\n");
  EXPECT_EQ(run.pool_kinds(), "ssyv");
  EXPECT_EQ(to_printed_string(run.context.symbol_literals), to_printed_string(alist_entry(intern("sym"), std::int64_t{2}, Alist<const Symbol*, std::int64_t>{nullptr})));
  // A symbol has its two entries however often it is met, inside constants or alone.
  EXPECT_EQ(run.program("(begin 'sym '(sym sym) '#(sym))"),
            "litcon 2 symbol -> -1 ()\nlitcon 5 constructor -> -1 ()\nlitcon 4 vector -> 0 ()\nret 0\n");
  // Nested constants get no entry of their own; their strings come depth first, in order.
  EXPECT_EQ(run.program("'#(#(\"a\" 1 #\\b) \"c\")"), "litcon 8 vector -> 0 ()\nret 0\n");
  EXPECT_EQ(run.pool_kinds(), "ssyvvcssv");
  // The same text in two nodes makes two entries; one node compiled twice, one.
  Node* s = run.node("\"t\"");
  EXPECT_EQ(run.compiled(false, s, cont_k(-1, nullptr, insn_ret(0))), "litcon 9 string -> -1 ()\nret 0\n");
  EXPECT_EQ(run.compiled(false, s, cont_k(-1, nullptr, insn_ret(0))), "litcon 9 string -> -1 ()\nret 0\n");
  EXPECT_EQ(run.program("\"t\""), "litcon 10 string -> 0 ()\nret 0\n");
}

TEST(RecordLabels, CodesInOrderOfFirstRegistration) {
  Half run;
  for (const char* l : {"a", "b", "a", "b", "c"}) record_label_tag(run.cps, intern(l));
  EXPECT_EQ(to_printed_string(run.context.record_labels), "({u1 c 2} {u1 b 1} {u1 a 0})");
}

// Biggest first; equal sizes in the merge sort's order; each register kept live for the later ones.
TEST(ArgumentCollection, OrderRegistersAndLiveLists) {
  Half run;
  Node* app = run.node("(%foo #f 10 20 30)");
  std::int64_t sizes[] = {1, 5, 3};
  int i = 0;
  for (Node* a : each(app->subs)) a->size = sizes[i++];
  EXPECT_EQ(run.compiled(false, app, cont_k(-1, regs({0}), insn_ret(0))),
            "lit 20 -> 1 (0)\nlit 30 -> 2 (0 1)\nlit 10 -> 3 (0 2 1)\nprimop %foo #f ? (3 1 2) -> -1 (0)\nret 0\n");
  const struct {
    const char* form;
    const char* order;
  } ties[] = {
      {"(%foo #f 1 2)", "lit 2 -> 0 ()\nlit 1 -> 1 (0)\nprimop %foo #f ? (1 0) -> 0 ()\n"},
      {"(%foo #f 1 2 3)", "lit 2 -> 0 ()\nlit 3 -> 1 (0)\nlit 1 -> 2 (1 0)\nprimop %foo #f ? (2 0 1) -> 0 ()\n"},
      {"(%foo #f 1 2 3 4)",
       "lit 4 -> 0 ()\nlit 2 -> 1 (0)\nlit 3 -> 2 (1 0)\nlit 1 -> 3 (2 1 0)\nprimop %foo #f ? (3 1 2 0) -> 0 ()\n"},
      {"(%foo #f)", "primop %foo #f ? () -> 0 ()\n"},
  };
  for (const auto& t : ties) EXPECT_EQ(run.program(t.form), std::string(t.order) + "ret 0\n") << t.form;
  // The argument evaluated last is compiled first.
  EXPECT_EQ(run.program("(%foo #f \"x\" \"y\")"),
            "litcon 1 string -> 0 ()\nlitcon 0 string -> 1 (0)\nprimop %foo #f ? (1 0) -> 0 ()\nret 0\n");
  // A self tail call collects the same way.
  EXPECT_EQ(insn_text(c_trcall(run.cps, -1, intern("f"), run.node("(%foo #f 1 2)")->subs, run.top,
                               cont_k(-1, regs({4}), insn_ret(4)))),
            "lit 2 -> 0 (4)\nlit 1 -> 1 (4 0)\ntrcall -1 f (1 0)\n");
}

// One value register for all the stores; the code is built from the last argument to the first.
TEST(ArgumentStores, InOrderThroughOneRegister) {
  Half run;
  NodeList args = run.node("(%foo #f \"a\" (f) \"c\")")->subs;
  const Cont* k = cont_k(-1, regs({0}), insn_ret(0));
  EXPECT_EQ(insn_text(compile_store_args(run.cps, 0, 1, args, 0, regs({0}), run.top, k)),
            "litcon 1 string -> 1 (0)\nstor 1 1 0 0 -> -1 (0)\n"
            "ref -1 0 -> 1 (0)\ninvoke - 1 -1 -> 1 (0)\nstor 1 1 0 1 -> -1 (0)\n"
            "litcon 0 string -> 1 (0)\nstor 1 1 0 2 -> -1 (0)\nret 0\n");
  EXPECT_TRUE(run.allocates(sym::top));
  EXPECT_EQ(insn_text(compile_store_args(run.cps, 0, 0, run.node("(%foo #f 7)")->subs, 3, regs({3}), run.top, k)),
            "lit 7 -> 0 (3)\nstor 0 0 3 0 -> -1 (0)\nret 0\n");
  EXPECT_EQ(run.fails([&] { compile_store_args(run.cps, 0, 1, nullptr, 0, regs({0}), run.top, k); }),
            fatal_text("", "\"car\""));
}

TEST(Bindings, RegisterLet) {
  Half run;
  // Each init sees the names before it in registers; the body keeps every bound register live.
  EXPECT_EQ(run.program("(let-splat ((a 1) (b a) (c \"s\") (d 4)) b)"),
            "lit 1 -> 0 ()\nmove 0 -1 -> 1 (0)\nlitcon 0 string -> 2 (1 0)\nlit 4 -> 3 (2 1 0)\n"
            "move 1 -1 -> 4 (3 2 1 0)\nret 4\n");
  EXPECT_FALSE(run.allocates(sym::top));
  // Not in tail position the body keeps k's target and instruction; its list gains the registers.
  EXPECT_EQ(run.compiled(false, run.node("(let-splat ((a \"x\")) \"y\" a)"), cont_k(5, regs({0}), insn_ret(5))),
            "litcon 2 string -> 1 (0)\nlitcon 1 string -> -1 (0 1)\nmove 1 -1 -> 5 (0 1)\nret 5\n");
  EXPECT_EQ(run.fails([&] { add_free_regs(cont_nil(), regs({1})); }), fatal_text("", "\"add-free-regs\""));
  // A record built as the body goes to the let's own target, here the register of its first name too.
  EXPECT_EQ(run.compiled(false, run.node("(let-splat ((a 1)) {x=a})"), cont_k(0, nullptr, insn_ret(0))),
            "lit 1 -> 0 ()\nalloc user 0 1 -> 1 (0)\nmove 0 -1 -> 2 (1 0)\nstor 0 2 1 0 -> -1 (1 0)\n"
            "move 1 -1 -> 0 (0)\nret 0\n");
}

TEST(Bindings, HeapEnvironment) {
  Half run;
  const std::string stores =
      "env 5 -> 0 ()\npush 0 -> -1 ()\n"
      "lit 1 -> 1 (0)\nstor 1 1 0 0 -> -1 (0)\nlit 2 -> 1 (0)\nstor 1 1 0 1 -> -1 (0)\n"
      "lit 3 -> 1 (0)\nstor 1 1 0 2 -> -1 (0)\nlit 4 -> 1 (0)\nstor 1 1 0 3 -> -1 (0)\n"
      "lit 5 -> 1 (0)\nstor 1 1 0 4 -> -1 ()\n";
  const char* five = "(let-splat ((a 1) (b 2) (c 3) (d 4) (e 5)) e)";
  EXPECT_EQ(run.compiled(false, run.node(five), cont_k(9, nullptr, insn_ret(9))), stores + "ref 0 4 -> 0 ()\npop 0 -> 9 ()\nret 9\n");
  EXPECT_TRUE(run.allocates(sym::top));
  // In tail position the body returns from inside the new environment.
  EXPECT_EQ(run.program(five), stores + "ref 0 4 -> 0 ()\nret 0\n");
  // A call, an escaping name or a fix: a tuple whatever the size; the inits see the tuple.
  Half other;
  vars_set_flag_bang(other.context, intern("f"), vflag_function);
  EXPECT_EQ(other.program("(let-splat ((a (f))) a)"),
            "env 1 -> 0 ()\npush 0 -> -1 ()\nref -1 0 -> 1 (0)\ninvoke f 1 -1 -> 1 (0)\nstor 1 1 0 0 -> -1 ()\n"
            "ref 0 0 -> 0 ()\nret 0\n");
  Node* escaping = other.node("(let-splat ((a 1) (b 2)) b)");
  vars_set_flag_bang(other.context, intern("a"), vflag_escapes);
  EXPECT_TRUE(insn_text(compile(other.cps, true, escaping, other.top, other.cps.cont(nullptr, gen_return)))
                  .starts_with("env 2 -> 0 ()\n"));
  // The scan stops at the first escaping name: the next one, without a record, is not looked up.
  Node* unrecorded = walk(sx("(let-splat ((e1 1) (nv 2)) 3)"));
  leaf_search(unrecorded);
  add_var(intern("e1"), other.context);
  EXPECT_TRUE(other.fails([&] { compile(other.cps, true, unrecorded, other.top, other.cps.cont(nullptr, gen_return)); })
                .ends_with(fatal_text("vars-get-var: no such var", "nv")));
  vars_set_flag_bang(other.context, intern("e1"), vflag_escapes);
  EXPECT_TRUE(insn_text(compile(other.cps, true, unrecorded, other.top, other.cps.cont(nullptr, gen_return)))
                  .starts_with("env 2 -> 0 ()\n"));
  EXPECT_EQ(other.program("(fix (h) ((function h () h)) 2)"),
            "env 1 -> 0 ()\npush 0 -> -1 ()\nclose h -> 1 (0)\n  body:\n    ref 0 0 -> 0 ()\n    ret 0\n"
            "stor 1 1 0 0 -> -1 ()\nlit 2 -> 0 ()\nret 0\n");
  // The body's constant is numbered before the inits'.
  const std::string numbered = other.program("(let-splat ((a \"p\") (b 2) (c 3) (d 4) (e 5)) \"q\")");
  EXPECT_NE(numbered.find("push 0 -> -1 ()\nlitcon 1 string -> 1 (0)\n"), std::string::npos) << numbered;
  EXPECT_TRUE(numbered.ends_with("litcon 0 string -> 0 ()\nret 0\n")) << numbered;
}

TEST(VariantCases, DatatypeCase) {
  Half run;
  // The scrutinee and the join take the lowest register not live after the case; the alternatives are
  // compiled first to last, then the else, the value last.
  EXPECT_EQ(run.compiled(false, run.node("(%nvcase abc (%v #f \"v\") (b a) (0 0) (\"b\" \"a\") \"E\")"),
                         cont_k(5, regs({0}), insn_ret(5))),
            "litcon 3 string -> 1 (0)\nprimop %v #f ? (1) -> 1 (0)\n"
            "nvcase 1 abc (b a) -> 5 (0)\n"
            "  b:\n    litcon 0 string -> 1 (0)\n    jmp 1 5\n"
            "  a:\n    litcon 1 string -> 1 (0)\n    jmp 1 5\n"
            "  else:\n    litcon 2 string -> 1 (0)\n    jmp 1 5\n"
            "ret 5\n");
  // Complete: the else is dropped uncompiled; in tail position every alternative returns.
  EXPECT_EQ(run.program("(%nvcase abc f (a b c) (0 0 0) (1 2 3) \"never\")"),
            "ref -1 0 -> 0 ()\nnvcase 0 abc (a b c) -> 0 ()\n"
            "  a:\n    lit 1 -> 0 ()\n    ret 0\n  b:\n    lit 2 -> 0 ()\n    ret 0\n  c:\n    lit 3 -> 0 ()\n    ret 0\n"
            "ret 0\n");
  EXPECT_EQ(length(run.context.literal_pool), 4u);
  EXPECT_EQ(run.compiled(false, run.node("(%nvcase abc f (c) (0) (1) 2)"), cont_k(-1, regs({0, 2}), insn_ret(0))),
            "ref -1 0 -> 1 (0 2)\nnvcase 1 abc (c) -> -1 (0 2)\n  c:\n    lit 1 -> 1 (0 2)\n    jmp 1 -1\n"
            "  else:\n    lit 2 -> 1 (0 2)\n    jmp 1 -1\nret 0\n");
}

TEST(VariantCases, Failures) {
  Half run;
  const struct {
    const char* form;
    std::string report;
  } cases[] = {
      {"(%nvcase abc f (a b) (0 0) (1 2) (%match-error #f))", fatal_text("incomplete match", "(a b)")},
      // Only the match compiler's own covered form is left out, not one a program writes.
      {"(%nvcase abc f (a b) (0 0) (1 2) (%match-error #t))", fatal_text("incomplete match", "(a b)")},
      // An alternative's own error comes first.
      {"(%nvcase abc f (a b) (0 0) (1 zz) (%match-error #f))", fatal_text("unbound variable", "zz")},
      {"(%nvcase xyz f (a) (0) (zz) 1)", fatal_text("no such datatype", "xyz")},
      // Named twice: by count complete, or short of it with an else.
      {"(%nvcase bool f (true true) (0 0) (1 2) 3)", fatal_text("repeated alternative in case", "true")},
      {"(%nvcase abc f (a b a) (0 0 0) (1 2 3) (%match-error #f))", fatal_text("repeated alternative in case", "a")},
      {"(%nvcase abc f (b b) (0 0) (1 2) 3)", fatal_text("repeated alternative in case", "b")},
      {"(%fail #f)", fatal_text("", "\"%fail without fatbar?\"")},
      {"(%fatbar #f 1 (%fail #f))", fatal_text("", "\"%fail without fatbar?\"")},
  };
  for (const auto& c : cases) EXPECT_EQ(run.fails([&] { run.program(c.form); }), c.report) << c.form;
}

// The match compiler's covered form, after expansion has copied its list: no else, as for a complete case.
TEST(VariantCases, CoveredElseIsLeftOut) {
  Half run;
  ListBuilder<const Sexp*> form;
  for (const Sexp* x : each(sx("(%nvcase abc f (a b) (0 0) (1 2))")->items)) form.push(x);
  form.push(sexp_list(cons(sexp_symbol(sym::match_error), run.globals.covered_match_error_form->items->tail)));
  Node* n = walk(sexp_list(form.finish()));
  add_vars(n, run.context);
  leaf_search(n);
  EXPECT_EQ(run.compiled(true, n, run.cps.cont(nullptr, gen_return)),
            "ref -1 0 -> 0 ()\nnvcase 0 abc (a b) -> 0 ()\n"
            "  a:\n    lit 1 -> 0 ()\n    ret 0\n  b:\n    lit 2 -> 0 ()\n    ret 0\nret 0\n");
}

TEST(VariantCases, PolymorphicVariantCase) {
  Half run;
  EXPECT_EQ(run.program("(%nvcase nil f (x y) (1 2) (1 2) (%match-error #f))"),
            "ref -1 0 -> 0 ()\npvcase 0 (x y) (1 2) -> 0 ()\n  x:\n    lit 1 -> 0 ()\n    ret 0\n"
            "  y:\n    lit 2 -> 0 ()\n    ret 0\nret 0\n");
  EXPECT_EQ(run.program("(%nvcase nil f (x) (0) (1) 3)"),
            "ref -1 0 -> 0 ()\npvcase 0 (x) (0) -> 0 ()\n  x:\n    lit 1 -> 0 ()\n    ret 0\n"
            "  else:\n    lit 3 -> 0 ()\n    ret 0\nret 0\n");
}

TEST(MatchFailure, InnermostRegionAndTuplesBetween) {
  Half run;
  const Lenv* between = lenv_reg(intern("a"), 1, lenv_rib(names({"x"}), lenv_reg(intern("b"), 2, lenv_fat(3, run.top))));
  EXPECT_EQ(insn_text(c_fail(run.cps, between)), "fail 3 1\n");
  // The inner region takes the next number; a failure in its second operand leaves to the outer one.
  EXPECT_EQ(run.program("(%fatbar #f (%fatbar #f (%fail #f) (%fail #f)) 9)"),
            "fatbar 0 -> 0 ()\n  alt0:\n    fatbar 1 -> 0 ()\n      alt0:\n        fail 1 0\n"
            "      alt1:\n        fail 0 0\n    ret 0\n  alt1:\n    lit 9 -> 0 ()\n    ret 0\nret 0\n");
}

// A whole run with -v, the instruction listing silent: its console and C file.
struct VerboseRun {
  std::string out;
  std::string c_file;
};

VerboseRun verbose_run(const std::string& program) {
  testing::RunDir dir;
  dir.write("prog.scm", program);
  Stages stages;
  stages.printers.print_insn = [](Console&, const Insn*, int) {};
  Console console;
  console.capture();
  testing::InDir in(dir.path());
  const char* argv[] = {"ombrelc", "prog.scm", "-v", "-c"};
  std::string ticks;
  EXPECT_EQ(run_compiler(console, 4, argv, &ticks, stages), 14);
  return {console.captured(), dir.read("prog.c")};
}

// The tables the conversion leaves, as the dumps print them, and the constants they become.
TEST(WholeRun, TablesAndConstants) {
  const struct {
    const char* program;
    std::vector<std::string> dumps;
  } runs[] = {
      {"(begin '(1 2) #(\"x\" \"x\") 'bar {b=1 a=2} (:red))\n",
       {"\n-- labels --\n({u1 b 1} {u1 a 0})\n", "\n-- records --\n({u1 (a b) 0})\n", "\n-- symbols --\n  1 : bar\n",
        "\n-- variant labels --\n  0 : red\n"}},
      {"(begin 'foo \"hi\" {b=1 a=2} (:green 1) (:red))\n",
       {"\n-- labels --\n({u1 b 1} {u1 a 0})\n", "\n-- records --\n({u1 (a b) 0})\n", "\n-- symbols --\n  2 : foo\n",
        "\n-- variant labels --\n  1 : red\n  0 : green\n"}},
      {"(begin 1)\n", {"\n-- labels --\n()\n", "\n-- records --\n()\n", "\n-- symbols --\n\n-- variant labels --\n"}},
  };
  for (const auto& run : runs) {
    const VerboseRun r = verbose_run(run.program);
    for (const std::string& dump : run.dumps) EXPECT_NE(r.out.find(dump), std::string::npos) << dump << "\n" << r.out;
    EXPECT_TRUE(r.out.ends_with("\n-- C output --\n : prog.c\ndone.\n#u\n")) << r.out;
  }
  const VerboseRun r = verbose_run(runs[0].program);
  EXPECT_NE(r.c_file.find("zolt_string constructed_0 = {STRING_HEADER(3), 3, \"bar\" };\n"
                          "// symbol bar\n"
                          "zolt_int constructed_1[] = {UPTR(1,1), SYMBOL_HEADER, UPTR0(0), INTCON(0)};\n"
                          "zolt_string constructed_2 = {STRING_HEADER(1), 1, \"x\" };\n"
                          "zolt_string constructed_3 = {STRING_HEADER(1), 1, \"x\" };\n"
                          "zolt_int constructed_4[] = {UPTR(4,1),(2<<8)|TC_VECTOR,UPTR0(2),UPTR0(3)};\n"
                          "zolt_int constructed_5[] = {UPTR(5,4),CONS_HEADER,5,TC_NIL,CONS_HEADER,3,UPTR(5,1)};\n"
                          "zolt_int zolt_internal_symbols[] = {(1<<8)|TC_VECTOR, UPTR(1,1)};\n"),
            std::string::npos)
      << r.c_file;
}

}  // namespace
}  // namespace ombrel
