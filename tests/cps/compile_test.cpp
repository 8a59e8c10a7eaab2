#include <gtest/gtest.h>

#include <string>

#include "analysis/var_info.h"
#include "core/run.h"
#include "cps/cps.h"
#include "nodes/convert.h"
#include "state/globals.h"
#include "tests/cps/insn_text.h"
#include "tests/front/first_form.h"
#include "tests/support/cps_run.h"
#include "tests/support/lists.h"
#include "tests/support/outcome.h"
#include "nodes/node_report.h"
#include "types/parse_type.h"

namespace ombrel {
namespace {

using test::insn_text;
using test::names;
using test::sx;
using testing::fatal_text;
using testing::outcome_of;

// A conversion over trees made from core forms: every bound name has its variable record, and `top`.
struct CpsRun : test::CpsBase {
  CpsRun() {
    for (const char* n : {"f", "g"}) vars_set_flag_bang(context, intern(n), vflag_function);
  }

  Node* node(std::string_view text) {
    Node* n = walk(sx(text));
    add_vars(n, context);
    return n;
  }
  const Cont* tail_k() { return cps.cont(nullptr, gen_return); }
  std::string compiled(bool tail, Node* n, const Lenv* env, const Cont* k) { return insn_text(compile(cps, tail, n, env, k)); }
  std::string program(std::string_view text) { return compiled(true, node(text), top, tail_k()); }
  bool allocates(const char* name) { return vars_get_var(context, intern(name))->flags & (1 << vflag_allocates); }
};

std::string impossible() {
  return fatal_text("", to_printed_string("Why, sometimes I've believed as many as six impossible things before breakfast."));
}

TEST(Compile, LiteralsAndTailPosition) {
  CpsRun run;
  EXPECT_EQ(run.compiled(true, run.node("42"), lenv_empty(), run.tail_k()), "lit 42 -> 0 ()\nret 0\n");
  // In tail position k's target and instruction are dropped, its free list kept.
  const Cont* k = cont_k(5, cons(std::int64_t{1}, cons(std::int64_t{2}, RegList{nullptr})), insn_jmp(9, 5));
  EXPECT_EQ(run.compiled(true, run.node("7"), lenv_empty(), k), "lit 7 -> 0 (1 2)\nret 0\n");
  // Outside it k is used as it is, a dead one included.
  EXPECT_EQ(run.compiled(false, run.node("7"), lenv_empty(), cont_k(-1, nullptr, insn_ret(4))), "lit 7 -> -1 ()\nret 4\n");
  EXPECT_EQ(run.program("#t"), "lit (bool:true) -> 0 ()\nret 0\n");
  EXPECT_EQ(run.program("'()"), "litcon 0 constructor -> 0 ()\nret 0\n");
}

TEST(Compile, LiteralPool) {
  CpsRun run;
  // A symbol enters the pool once, name first; a string per node; a vector after its parts.
  EXPECT_EQ(run.program("'foo"), "litcon 1 symbol -> 0 ()\nret 0\n");
  EXPECT_EQ(run.program("'foo"), "litcon 1 symbol -> 0 ()\nret 0\n");
  EXPECT_EQ(length(run.context.literal_pool), 2u);
  Node* v = run.node("#(bar \"s\" 1)");
  EXPECT_EQ(run.compiled(true, v, run.top, run.tail_k()), "litcon 5 vector -> 0 ()\nret 0\n");
  EXPECT_EQ(run.compiled(true, v, run.top, run.tail_k()), "litcon 5 vector -> 0 ()\nret 0\n");
  // bar's name, bar, "s", the vector; then "s" again for the second compile of the same node.
  EXPECT_EQ(length(run.context.literal_pool), 7u);
}

// The last expression first: its constant takes the first pool index; the others get dead continuations.
TEST(Compile, SequencesBuildBackToFront) {
  CpsRun run;
  EXPECT_EQ(run.program("(begin \"a\" \"b\" \"c\")"),
            "litcon 2 string -> -1 ()\nlitcon 1 string -> -1 ()\nlitcon 0 string -> 0 ()\nret 0\n");
  EXPECT_EQ(run.program("(begin 1)"), "lit 1 -> 0 ()\nret 0\n");
}

TEST(Compile, ImpossibleKind) {
  CpsRun run;
  Node* s = make_node(node_subst(intern("a"), intern("b")), cons(run.node("1"), NodeList{nullptr}));
  auto r = outcome_of([&](Console&) { run.compiled(true, s, run.top, run.tail_k()); });
  EXPECT_EQ(r.out, impossible());
}

TEST(Compile, Conditionals) {
  CpsRun run;
  const Cont* k = cont_k(3, cons(std::int64_t{1}, RegList{nullptr}), insn_ret(3));
  EXPECT_EQ(run.compiled(false, run.node("(if f 1 2)"), run.top, k),
            "ref -1 0 -> 0 (1)\n"
            "test 0 -> 3 (1)\n"
            "  then:\n    lit 1 -> 0 (1)\n    jmp 0 3\n"
            "  else:\n    lit 2 -> 0 (1)\n    jmp 0 3\n"
            "ret 3\n");
  EXPECT_EQ(run.program("(if f 1 2)"),
            "ref -1 0 -> 0 ()\ntest 0 -> 0 ()\n  then:\n    lit 1 -> 0 ()\n    ret 0\n  else:\n    lit 2 -> 0 ()\n    ret 0\nret 0\n");
  // A C test over two arguments is the condition itself, its registers in argument order.
  EXPECT_EQ(run.program("(if (%%cexp (int int -> bool) \"%0 < %1\" 1 (begin 2 3)) 4 5)"),
            "lit 2 -> -1 ()\nlit 3 -> 0 ()\nlit 1 -> 1 (0)\n"
            "testcexp (1 0) (int, int)->bool \"%0 < %1\" -> 0 ()\n"
            "  then:\n    lit 4 -> 0 ()\n    ret 0\n  else:\n    lit 5 -> 0 ()\n    ret 0\n"
            "ret 0\n");
  EXPECT_EQ(run.program("(if (%%cexp (-> bool) \"ready()\") 4 5)"),
            "testcexp () ()->bool \"ready()\" -> 0 ()\n  then:\n    lit 4 -> 0 ()\n    ret 0\n"
            "  else:\n    lit 5 -> 0 ()\n    ret 0\nret 0\n");
  // A constant C test goes through a register.
  EXPECT_EQ(run.program("(if (%%cexp bool \"FLAG\") 4 5)"),
            "cexp bool ? \"FLAG\" () -> 0 ()\ntest 0 -> 0 ()\n  then:\n    lit 4 -> 0 ()\n    ret 0\n"
            "  else:\n    lit 5 -> 0 ()\n    ret 0\nret 0\n");
  Node* bad = make_node(node_conditional(), cons(run.node("1"), cons(run.node("2"), NodeList{nullptr})));
  auto r = outcome_of([&](Console&) { run.compiled(true, bad, run.top, run.tail_k()); });
  EXPECT_EQ(r.out, fatal_text("c-conditional", to_printed_string(bad)));
}

TEST(Compile, FunctionsAndVariables) {
  CpsRun run;
  EXPECT_EQ(run.program("(function outer (a) (function inner (x) (begin x a)))"),
            "close outer -> 0 ()\n"
            "  body:\n"
            "    close inner -> 0 ()\n"
            "      body:\n"
            "        ref 0 0 -> -1 ()\n"
            "        ref 1 0 -> 0 ()\n"
            "        ret 0\n"
            "    ret 0\n"
            "ret 0\n");
  // Each closure is its enclosing function's allocation.
  EXPECT_TRUE(run.allocates("top"));
  EXPECT_TRUE(run.allocates("outer"));
  EXPECT_FALSE(run.allocates("inner"));
  // No formals, no rib.
  EXPECT_EQ(run.program("(function h (a b) (function k () b))"),
            "close h -> 0 ()\n  body:\n    close k -> 0 ()\n      body:\n        ref 0 1 -> 0 ()\n        ret 0\n"
            "    ret 0\nret 0\n");
  EXPECT_EQ(run.program("(set! g 5)"), "lit 5 -> 0 ()\nset -1 1 0 -> 0 ()\nret 0\n");
  const Lenv* reg = lenv_reg(intern("v"), 4, run.top);
  EXPECT_EQ(run.compiled(true, run.node("v"), reg, run.tail_k()), "move 4 -1 -> 0 ()\nret 0\n");
  EXPECT_EQ(run.compiled(true, run.node("(set! v 1)"), reg, run.tail_k()), "lit 1 -> 0 ()\nmove 4 0 -> 0 ()\nret 0\n");
  auto r = outcome_of([&](Console&) { run.program("(set! nowhere 1)"); });
  EXPECT_EQ(r.out, fatal_text("unbound variable", "nowhere"));
}

TEST(Compile, Calls) {
  CpsRun run;
  const Cont* k = run.cps.cont(nullptr, [](std::int64_t r) { return insn_ret(r); });
  EXPECT_EQ(run.compiled(false, run.node("(f 5)"), run.top, k),
            "env 1 -> 0 ()\nlit 5 -> 1 (0)\nstor 1 1 0 0 -> 0 ()\nref -1 0 -> 1 (0)\ninvoke f 1 0 -> 0 ()\nret 0\n");
  EXPECT_TRUE(run.allocates("top"));
  EXPECT_EQ(run.program("(g)"), "ref -1 1 -> 0 ()\ntail g 0 -1\n");
  // A closure held in a variable that names no function: no label to jump to.
  const Lenv* local = lenv_rib(names({"h"}), run.top);
  add_var(intern("h"), run.context);
  EXPECT_EQ(run.compiled(true, run.node("(h)"), local, run.tail_k()), "ref 0 0 -> 0 ()\ntail - 0 -1\n");
  EXPECT_EQ(run.compiled(false, run.node("(%%cexp (-> int) \"n\")"), run.top, k), "cexp ()->int ? \"n\" () -> 0 ()\nret 0\n");
}

// A tail call flagged recursive, inside a function whose record does not escape.
Node* self_call(CpsRun& run, std::string_view text) {
  Node* n = run.node(text);
  n->set_flag(nflag_recursive_call);
  return n;
}

TEST(Compile, SelfTailCalls) {
  CpsRun run;
  const Symbol* f = intern("f");
  const Lenv* body = lenv_rib(names({"n"}), run.top);
  add_var(intern("n"), run.context);
  run.cps.functions = cons(CurrentFunction{f, names({"n"}), body}, run.cps.functions);
  EXPECT_EQ(run.compiled(true, self_call(run, "(f 1)"), body, run.tail_k()), "lit 1 -> 0 ()\ntrcall -1 f (0)\n");
  // From inside a heap rib the top-level callee's tuple is not the current one: a general call.
  const Lenv* in_let = lenv_rib(names({"t"}), lenv_fat(0, body));
  add_var(intern("t"), run.context);
  EXPECT_EQ(run.compiled(true, self_call(run, "(f 1)"), in_let, run.tail_k()),
            "env 1 -> 0 ()\nlit 1 -> 1 (0)\nstor 1 1 0 0 -> 0 ()\nref -1 0 -> 1 (0)\ntail f 1 0\n");
  // Register and fatbar entries are no tuples.
  const Lenv* in_reg = lenv_reg(intern("t"), 3, lenv_fat(0, body));
  EXPECT_EQ(run.compiled(true, self_call(run, "(f 1)"), in_reg, run.tail_k()), "lit 1 -> 0 ()\ntrcall -1 f (0)\n");
  // An escaping formal: closures may hold the tuple.
  vars_set_flag_bang(run.context, intern("n"), vflag_escapes);
  EXPECT_EQ(run.compiled(true, self_call(run, "(f 1)"), body, run.tail_k()),
            "env 1 -> 0 ()\nlit 1 -> 1 (0)\nstor 1 1 0 0 -> 0 ()\nref -1 0 -> 1 (0)\ntail f 1 0\n");
}

TEST(Compile, SelfTailCallsOfLocalFunctions) {
  CpsRun run;
  const Symbol* loop = intern("loop");
  for (const char* n : {"loop", "i", "t", "inner"}) add_var(intern(n), run.context);
  // loop bound in an inner rib; its body under one more heap rib: the depth counts it.
  const Lenv* outer = lenv_rib(names({"loop"}), run.top);
  const Lenv* body = lenv_rib(names({"i"}), outer);
  const Lenv* in_let = lenv_rib(names({"t"}), body);
  run.cps.functions = cons(CurrentFunction{loop, names({"i"}), body}, run.cps.functions);
  EXPECT_EQ(run.compiled(true, self_call(run, "(loop 1)"), in_let, run.tail_k()), "lit 1 -> 0 ()\ntrcall 2 loop (0)\n");
  // From a nested function the tuple is the enclosing activation's: a general call.
  run.cps.functions = cons(CurrentFunction{intern("inner"), nullptr, in_let}, run.cps.functions);
  EXPECT_EQ(run.compiled(true, self_call(run, "(loop 1)"), in_let, run.tail_k()),
            "env 1 -> 0 ()\nlit 1 -> 1 (0)\nstor 1 1 0 0 -> 0 ()\nref 2 0 -> 1 (0)\ntail - 1 0\n");
}

// A function name that is assigned may hold another closure by the time of the call: every call of it,
// a self tail call too, goes through the closure, never to the label.
TEST(Compile, CallsOfAnAssignedFunctionNameGoThroughTheClosure) {
  CpsRun run;
  const Symbol* f = intern("f");
  vars_get_var(run.context, f)->sets = 1;
  EXPECT_EQ(run.program("(f)"), "ref -1 0 -> 0 ()\ntail - 0 -1\n");
  EXPECT_EQ(run.program("(g)"), "ref -1 1 -> 0 ()\ntail g 0 -1\n");
  const Lenv* body = lenv_rib(names({"n"}), run.top);
  add_var(intern("n"), run.context);
  run.cps.functions = cons(CurrentFunction{f, names({"n"}), body}, run.cps.functions);
  EXPECT_EQ(run.compiled(true, self_call(run, "(f 1)"), body, run.tail_k()),
            "env 1 -> 0 ()\nlit 1 -> 1 (0)\nstor 1 1 0 0 -> 0 ()\nref -1 0 -> 1 (0)\ntail - 1 0\n");
}

TEST(Compile, CallFailures) {
  CpsRun run;
  Node* empty = make_node(node_call(), nullptr);
  auto r = outcome_of([&](Console&) { run.compiled(true, empty, run.top, run.tail_k()); });
  EXPECT_EQ(r.out, fatal_text("", "\"c-call: no function?\""));
  // A self tail call whose callee is held in a register.
  const Lenv* in_reg = lenv_reg(intern("f"), 2, run.top);
  r = outcome_of([&](Console&) { run.compiled(true, self_call(run, "(f 1)"), in_reg, run.tail_k()); });
  EXPECT_EQ(r.out, fatal_text("", "\"c-call function in register?\""));
}

TEST(Compile, Fatbar) {
  CpsRun run;
  EXPECT_EQ(run.program("(%fatbar #f (%fatbar #f 1 (%fail #f)) (%fatbar #f 3 4))"),
            "fatbar 0 -> 0 ()\n"
            "  alt0:\n"
            "    fatbar 1 -> 0 ()\n"
            "      alt0:\n        lit 1 -> 0 ()\n        ret 0\n"
            "      alt1:\n        fail 0 0\n"
            "    ret 0\n"
            "  alt1:\n"
            "    fatbar 2 -> 0 ()\n"
            "      alt0:\n        lit 3 -> 0 ()\n        ret 0\n"
            "      alt1:\n        lit 4 -> 0 ()\n        ret 0\n"
            "    ret 0\n"
            "ret 0\n");
  const Cont* k = cont_k(2, cons(std::int64_t{0}, RegList{nullptr}), insn_ret(2));
  EXPECT_EQ(run.compiled(false, run.node("(%fatbar #f 1 2)"), run.top, k),
            "fatbar 3 -> 2 (0)\n  alt0:\n    lit 1 -> 1 (0)\n    jmp 1 2\n  alt1:\n    lit 2 -> 1 (0)\n    jmp 1 2\nret 2\n");
}

const Type* written(std::string_view text) {
  TvarTable tvars;
  return parse_type_star(sx(text), tvars);
}

TEST(Compile, PrimitiveRewrites) {
  CpsRun run;
  Node* get = run.node("(%raccess b r)");
  get->subs->head->type = written("{a=int b=char}");
  get->type = run.types.char_type;
  const Lenv* env = lenv_rib(names({"r", "buf", "s"}), run.top);
  EXPECT_EQ(run.compiled(true, get, env, run.tail_k()), "ref 0 0 -> 0 ()\nprimop %record-get (b (a b)) char (0) -> 0 ()\nret 0\n");
  Node* set = run.node("(%rset b r 1)");
  set->subs->head->type = written("{b=int ...}");
  set->type = run.types.undefined_type;
  EXPECT_EQ(run.compiled(true, set, env, run.tail_k()),
            "lit 1 -> 0 ()\nref 0 0 -> 1 (0)\nprimop %record-set (b (... b)) undefined (1 0) -> 0 ()\nret 0\n");
  Node* cset = run.node("(%cset #f buf 0 s)");
  nth(cset->subs, 0)->type = written("(buffer int)");
  nth(cset->subs, 2)->type = run.types.string_type;
  cset->type = run.types.undefined_type;
  EXPECT_EQ(run.compiled(true, cset, env, run.tail_k()),
            "lit 0 -> 0 ()\nref 0 2 -> 1 (0)\nref 0 1 -> 2 (1 0)\nprimop %cset #f string->int (2 0 1) -> 0 ()\nret 0\n");
  get->subs->head->type = run.types.int_type;
  auto bad = outcome_of([&](Console& c) {
    Cps cps(c, run.context);
    compile(cps, true, get, env, cps.cont(nullptr, gen_return));
  });
  EXPECT_EQ(bad.out, "unable to get record sig: int\n" + fatal_text("bad record sig", to_printed_string(run.types.int_type)));
  nth(cset->subs, 0)->type = written("(vector int)");
  auto r = outcome_of([&](Console&) { run.compiled(true, cset, env, run.tail_k()); });
  EXPECT_EQ(r.out, impossible());
}

TEST(Compile, Constructors) {
  CpsRun run;
  EXPECT_EQ(run.program("(%dtcon option:none)"), "primop %dtcon option:none ? () -> 0 ()\nret 0\n");
  EXPECT_FALSE(run.allocates("top"));
  run.program("(%dtcon option:some 1)");
  EXPECT_TRUE(run.allocates("top"));
}

TEST(Compile, RecordLiterals) {
  CpsRun run;
  // Fields in label order, whatever the order written; one type for both literals.
  EXPECT_EQ(run.program("(begin {b=1 a=2} {a=3 b=4})"),
            "alloc user 0 2 -> 0 ()\nlit 2 -> 1 (0)\nstor 0 1 0 0 -> -1 (0)\nlit 1 -> 1 (0)\nstor 0 1 0 1 -> -1 ()\n"
            "alloc user 0 2 -> 0 ()\nlit 3 -> 1 (0)\nstor 0 1 0 0 -> -1 (0)\nlit 4 -> 1 (0)\nstor 0 1 0 1 -> 0 ()\nret 0\n");
  EXPECT_EQ(to_printed_string(run.context.record_types), "({u1 (a b) 0})");
  EXPECT_EQ(to_printed_string(run.context.record_labels), "({u1 b 1} {u1 a 0})");
  EXPECT_TRUE(run.allocates("top"));
  // A literal inside a field is tagged after the one around it; {a=1} is a type of its own.
  run.program("{c={a=1}}");
  EXPECT_EQ(to_printed_string(run.context.record_types), "({u1 (a) 2} {u1 (c) 1} {u1 (a b) 0})");
  // Values in label order: (g) runs before (f).
  EXPECT_EQ(run.program("{b=(f) a=(g)}"),
            "alloc user 0 2 -> 0 ()\nref -1 1 -> 1 (0)\ninvoke g 1 -1 -> 1 (0)\nstor 0 1 0 0 -> -1 (0)\n"
            "ref -1 0 -> 1 (0)\ninvoke f 1 -1 -> 1 (0)\nstor 0 1 0 1 -> 0 ()\nret 0\n");
}

TEST(Compile, RecordLiteralFailures) {
  struct Case {
    const char* text;
    const char* message;
    const char* object;
  } cases[] = {
      {"{a=1 b=2 a=3}", "repeated label in record literal", "a"},
      {"(%rextend a f 1)", "", "\"c-record-extension: NYI\""},
      {"(%rextend (a) (%rmake #f) 1)", "", "\"c-record-extension: NYI\""},
      {"(%rextend a (%array-ref #f f 0) 1)", "", "\"c-record-extension: NYI\""},
  };
  for (const auto& c : cases) {
    CpsRun run;
    Node* n = run.node(c.text);
    auto r = outcome_of([&](Console&) { run.compiled(true, n, run.top, run.tail_k()); });
    EXPECT_EQ(r.out, fatal_text(c.message, c.object)) << c.text;
  }
  CpsRun run;
  Node* n = run.node("(%rextend a (%rmake #f) 1 2)");
  auto r = outcome_of([&](Console&) { run.compiled(true, n, run.top, run.tail_k()); });
  EXPECT_EQ(r.out, fatal_text("malformed %rextend", to_printed_string(n)));
}

// Type codes are one byte: tags 0 to 53.
TEST(Compile, TooManyRecordTypes) {
  CpsRun run;
  for (int i = 0; i < 54; ++i) run.program("{l" + std::to_string(i) + "=1}");
  run.program("{l53=2}");
  auto r = outcome_of([&](Console&) { run.program("{z=1 l0=2}"); });
  EXPECT_EQ(r.out, fatal_text("too many record types", "(l0 z)"));
}

// A continuation that wants the object in another register than the one it is built in gets it moved
// there after the last store.
TEST(Compile, ObjectsReachTheTargetTheyAreWantedIn) {
  CpsRun run;
  run.context.variant_labels = alist_entry(intern("some"), std::int64_t{0}, Alist<const Symbol*, std::int64_t>{nullptr});
  const Cont* k = cont_k(3, cons(std::int64_t{0}, RegList{nullptr}), insn_ret(3));
  EXPECT_EQ(run.compiled(false, run.node("{a=1}"), run.top, k),
            "alloc user 0 1 -> 1 (0)\nlit 1 -> 2 (1 0)\nstor 0 2 1 0 -> -1 (1 0)\nmove 1 -1 -> 3 (0)\nret 3\n");
  EXPECT_EQ(run.compiled(false, run.node("(:some 1)"), run.top, k),
            "alloc user 0 1 -> 1 (0)\nlit 1 -> 2 (1 0)\nstor 0 2 1 0 -> -1 (1 0)\nmove 1 -1 -> 3 (0)\nret 3\n");
  // Where cont would have put it anyway, or nobody wants it: no move.
  EXPECT_EQ(run.program("(:some 1)"), "alloc user 0 1 -> 0 ()\nlit 1 -> 1 (0)\nstor 0 1 0 0 -> 0 ()\nret 0\n");
}

TEST(Compile, Variants) {
  CpsRun run;
  Alist<const Symbol*, std::int64_t> labels = nullptr;
  labels = alist_entry(intern("red"), std::int64_t{0}, labels);
  labels = alist_entry(intern("green"), std::int64_t{1}, labels);
  run.context.variant_labels = labels;
  EXPECT_EQ(run.program("(:green)"), "alloc user 1 0 -> 0 ()\nret 0\n");
  EXPECT_FALSE(run.allocates("top"));
  EXPECT_EQ(run.program("(:red 1 2)"),
            "alloc user 0 2 -> 0 ()\nlit 1 -> 1 (0)\nstor 0 1 0 0 -> -1 (0)\nlit 2 -> 1 (0)\nstor 0 1 0 1 -> 0 ()\nret 0\n");
  EXPECT_TRUE(run.allocates("top"));
  auto r = outcome_of([&](Console&) { run.program("(:blue)"); });
  EXPECT_EQ(r.out, fatal_text("unknown variant label?", "blue"));
  r = outcome_of([&](Console&) { run.program("(%vcon red)"); });
  EXPECT_EQ(r.out, fatal_text("bad %vcon params", "{u1 red}"));
}

}  // namespace
}  // namespace ombrel
