#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "nodes/print.h"

#include "tests/support/outcome.h"
#include "tests/infer/typing_fixture.h"

namespace ombrel {
namespace {

using test::TypingRun;
using testing::fatal_text;
using testing::outcome_of;

// Each application typed in a run of its own: 'a 'b 'c are t0 t1 t2, the arguments' nodes are numbered
// from 0 in order, and a variable argument gets the next variable when it is typed. The log shows the
// instance's numbering (last generic first) and the order of the unifications.
TEST(PrimTypes, EveryEntryOfTheTable) {
  struct Case {
    const char* text;
    const char* type;
    const char* log;
  } cases[] = {
      {"(%cset #f b 0 \"x\")", "undefined", "0: t5 = buffer(t4)\n1: int = int\n2: string = t3\n"},
      {"(%cget #f b 0)", "t3", "0: t4 = buffer(t3)\n1: int = int\n"},
      {"(%exit #f 1)", "t4", "0: int = t3\n"},
      {"(%callocate (pair 'e 'e) n)", "buffer(pair(t3, t3))", "0: t4 = int\n"},
      {"(%nvget (:pair 1 2) v)", "t6", "0: t9 = rsum(rlabel(pair, pre(product(t7, t6)), t8))\n"},
      {"(%nvget (:some 0 1) v)", "t5", "0: t7 = rsum(rlabel(some, pre(t5), t6))\n"},
      {"(%nvget (option:some 0 1) v)", "t4", "0: t5 = option(t4)\n"},
      // The arity of a declared alternative is not read.
      {"(%nvget (option:some 0 5) v)", "t4", "0: t5 = option(t4)\n"},
      {"(%nvget (option:some 0 -5) v)", "t4", "0: t5 = option(t4)\n"},
      {"(%vcon (none 0))", "rsum(rlabel(none, pre(product), t3))", ""},
      {"(%vcon (some 1) x)", "rsum(rlabel(some, pre(t4), t3))", "0: t5 = t4\n"},
      {"(%vcon (pair 2) 1 #\\c)", "rsum(rlabel(pair, pre(product(t7, t6)), t8))", "0: int = t7\n1: char = t6\n"},
      {"(%dtcon option:some x)", "option(t4)", "0: t5 = t4\n"},
      {"(%dtcon option:none)", "option(t4)", ""},
      {"(%rset f r 1)", "undefined", "0: t5 = rproduct(rlabel(f, pre(t4), t3))\n1: int = t4\n"},
      {"(%raccess f r)", "t4", "0: t5 = rproduct(rlabel(f, pre(t4), t3))\n"},
      {"(%rextend f r 1)", "rproduct(rlabel(f, pre(t3), t4))", "0: t6 = rproduct(rlabel(f, t5, t4))\n1: int = t3\n"},
      {"(%ensure-heap #f 8)", "undefined", "0: int = int\n"},
      {"(%rmake anything)", "rproduct(rdefault(abs))", ""},
      {"(%array-set #f v 0 1)", "undefined", "0: t4 = vector(t3)\n1: int = int\n2: int = t3\n"},
      {"(%array-ref #f v i)", "t3", "0: t4 = vector(t3)\n1: t5 = int\n"},
      {"(%make-vector #f 3 \"s\")", "vector(t3)", "0: int = int\n1: string = t3\n"},
      {"(%match-error #f)", "t3", ""},
      {"(%fail #f)", "t3", ""},
      {"(%fatbar #f 1 \"s\")", "t3", "0: int = t3\n1: string = t3\n"},
  };
  for (const auto& c : cases) {
    TypingRun run;
    // The datatype's 'a is t3, so its cases number from t4.
    if (std::string_view(c.text).find("option") != std::string_view::npos) run.declare("(option (:none) (:some 'a))");
    Node* n = run.node(c.text);
    EXPECT_EQ(run.type_text(n), c.type) << c.text;
    EXPECT_EQ(run.log, c.log) << c.text;
  }
}

TEST(PrimTypes, ArgumentsKeepTheirTypesTheApplicationItsOwn) {
  TypingRun run;
  Node* n = run.node("(%fatbar #f 1 \"s\")");
  run.type_text(n);
  EXPECT_EQ(n->type, run.types.placeholder_type);
  EXPECT_EQ(n->subs->head->type, run.types.int_type);
  EXPECT_EQ(n->subs->tail->head->type, run.types.string_type);
}

// Two uses of one primitive share nothing: each gets its own variables.
TEST(PrimTypes, SchemesAreBuiltAnewForEachUse) {
  TypingRun run;
  Node* a = run.node("(%array-ref #f v 0)");
  Node* b = run.node("(%array-ref #f w 0)");
  EXPECT_EQ(run.type_text(a), "t3");
  EXPECT_EQ(run.type_text(b), "t5");
  TypingRules& r = run.rules;
  const TypeScheme* s1 = lookup_primapp(r, sym::rset, sexp_symbol(intern("f")), nullptr);
  const TypeScheme* s2 = lookup_primapp(r, sym::rset, sexp_symbol(intern("f")), nullptr);
  EXPECT_NE(s1->type, s2->type);
  EXPECT_EQ(type_repr(s1->type), type_repr(s2->type));
  EXPECT_EQ(to_printed_string(s1->gens), to_printed_string(s2->gens));
}

TEST(PrimTypes, FailuresTable) {
  struct Case {
    const char* text;
    const char* message;  // "" for error
    const char* object;
  } cases[] = {
      {"(%foo #f)", "lookup-primapp", "%foo"},
      {"(%nvget (:a 0) v)", "bad parameters to primop", "%nvget"},
      {"(%nvget (:a 0 1 2) v)", "bad parameters to primop", "%nvget"},
      {"(%nvget (a 0 1) v)", "bad parameters to primop", "%nvget"},
      {"(%nvget 5 v)", "bad parameters to primop", "%nvget"},
      {"(%vcon (\"red\" 0))", "bad parameters to primop", "%vcon"},
      {"(%vcon (red 0 1))", "bad parameters to primop", "%vcon"},
      {"(%vcon red)", "bad parameters to primop", "%vcon"},
      {"(%dtcon (option:some) x)", "bad parameters to primop", "%dtcon"},
      {"(%raccess (f) r)", "bad parameters to primop", "%raccess"},
      {"(%rset \"f\" r 1)", "bad parameters to primop", "%rset"},
      {"(%rextend 3 r 1)", "bad parameters to primop", "%rextend"},
      {"(%dtcon nosuch:alt x)", "lookup-primapp: no such datatype", "nosuch"},
      {"(%nvget (nosuch:alt 0 1) v)", "lookup-primapp: no such datatype", "nosuch"},
      {"(%dtcon option:other x)", "no such alt in datatype", "other"},
      {"(%nvget (option:other 0 1) v)", "no such alt in datatype", "other"},
      {"(%nvget (:pair 2 2) v)", "", "\"list index out of range\""},
      {"(%nvget (:pair -1 2) v)", "", "\"list index out of range\""},
      {"(%nvget (option:some 1 1) v)", "", "\"list index out of range\""},
      {"(%nvget (:none 0 0) v)", "", "\"car\""},
      // Negative and huge arities are refused before anything is made or registered.
      {"(%nvget (:red 0 -1) v)", "bad parameters to primop", "%nvget"},
      {"(%nvget (:red 0 2000000) v)", "bad parameters to primop", "%nvget"},
      {"(%vcon (red -1))", "bad parameters to primop", "%vcon"},
      {"(%vcon (red 2000000))", "bad parameters to primop", "%vcon"},
      {"(%callocate \"t\" 1)", "bad type", "{u2 \"t\"}"},
  };
  for (const auto& c : cases) {
    TypingRun run;
    run.declare("(option (:none) (:some 'a))");
    Node* n = run.node(c.text);
    auto r = outcome_of([&](Console&) { run.type_text(n); });
    EXPECT_EQ(r.out, fatal_text(c.message, c.object)) << c.text;
    EXPECT_EQ(run.context.variant_labels, nullptr) << c.text;
  }
}

// The count is compared before any argument is typed, and the report prints the argument nodes.
TEST(PrimTypes, WrongArgumentCount) {
  TypingRun run;
  Node* n = run.node("(%match-error #f 1)");
  auto r = outcome_of([&](Console&) { run.type_text(n); });
  EXPECT_EQ(r.out, fatal_text("wrong number of args to primapp",
                              "({u3 0 0 1 () {u2 {u1 1}} {u1 ? () {u2 <u1> <u1> #f}}})"));

  Node* m = run.node("(%array-ref #f (%foo #f) 1 2)");
  r = outcome_of([&](Console&) { run.type_text(m); });
  EXPECT_TRUE(r.out.starts_with("\nwrong number of args to primapp ")) << r.out;
  EXPECT_EQ(run.log, "");
}

TEST(PrimTypes, VariantLabelsNumberedInOrderOfFirstTyping) {
  TypingRun run;
  for (const char* text : {"(%vcon (red 0))", "(%vcon (green 1) 1)", "(%vcon (red 1) 2)"}) run.type_text(run.node(text));
  EXPECT_EQ(to_printed_string(run.context.variant_labels), "{u1 green 1 {u1 red 0 <u0>}}");
}

// A label is entered before the count is compared; a mismatch then stops before the scheme, so a huge
// arity makes no variables.
TEST(PrimTypes, VconArityAgainstItsArguments) {
  for (const char* text : {"(%vcon (red 3) 1)", "(%vcon (red 1000000) 1)", "(%vcon (red 0) 1)"}) {
    TypingRun run;
    Node* n = run.node(text);
    auto r = outcome_of([&](Console&) { run.type_text(n); });
    EXPECT_TRUE(r.out.starts_with("\nwrong number of args to primapp ")) << r.out;
    EXPECT_EQ(to_printed_string(run.context.variant_labels), "{u1 red 0 <u0>}");
    EXPECT_EQ(run.globals.tvar_counter.get(), 3) << text;
  }
}

// Type codes are one byte: a label carrying fields must be numbered below 54; without fields it is an
// immediate and any number does.
TEST(PrimTypes, TooManyVariantLabels) {
  TypingRun run;
  for (int i = 0; i <= 54; ++i) run.type_text(run.node("(%vcon (l" + std::to_string(i) + " 0))"));
  run.type_text(run.node("(%vcon (l53 1) 1)"));
  Node* n = run.node("(%vcon (l54 2) 1 2)");
  auto r = outcome_of([&](Console&) { run.type_text(n); });
  EXPECT_EQ(r.out, fatal_text("too many variant labels", "l54"));
  EXPECT_EQ(alist_length(run.context.variant_labels), 55);
}

}  // namespace
}  // namespace ombrel

namespace ombrel {
namespace {

using test::TypingRun;
using testing::outcome_of;

// The rules as the type pass reaches them, with the real unifier and the types resolved at the end.
TEST(PrimTyping, ThroughTheTypePass) {
  struct Case {
    const char* text;
    const char* type;
  } cases[] = {
      {"(%array-ref #f (%make-vector #f 3 \"s\") 0)", "string"},
      {"(begin (%array-ref #f (%make-vector #f 3 1) 0) (%array-ref #f (%make-vector #f 3 \"s\") 0))", "string"},
      {"(%vcon (pair 2) 1 #\\c)", "rsum(rlabel(pair, pre(product(int, char)), t12))"},
      {"(let-splat ((v (:pair 1 #\\c))) (%nvget (:pair 1 2) v))", "char"},
      {"(let-splat ((v (:some 1))) (%nvget (:some 0 1) v))", "int"},
      {"(%raccess a {b=1 a=\"x\"})", "string"},
      // Extension replaces a field, also with a value of another type.
      {"(%raccess a (%rextend a {a=1} \"x\"))", "string"},
      {"(let-splat ((r {a=1})) (%rset a r 2))", "undefined"},
      {"(if #t (%exit #f 1) \"s\")", "string"},
      {"(%cset #f (%callocate int 4) 0 \"s\")", "undefined"},
      {"(%callocate (pair 'x 'x) 4)", "buffer(pair(t7, t7))"},
      {"(%fatbar #f 1 (%fail #f))", "int"},
      {"(%dtcon option:some 1)", "option(int)"},
      // A closed case over a value made by either of its labels.
      {"(let-splat ((x (if #t (:a 1) (:b 2)))) "
       "(%nvcase nil x (a b) (1 1) ((%nvget (:a 0 1) x) (%nvget (:b 0 1) x)) (%match-error #f)))",
       "int"},
      // An open case takes a third label to its else.
      {"(let-splat ((x (if #t (:a 1) (:c 2)))) (%nvcase nil x (a b) (1 1) (1 2) 3))", "int"},
      // One datatype at two instances in one function.
      {"(begin (%nvcase option (%dtcon option:some 1) (some) (1) (1) (%match-error #f)) "
       "(%nvcase option (%dtcon option:some \"s\") (some) (1) ((%nvget (option:some 0 1) (%dtcon option:some \"s\"))) "
       "(%match-error #f)))",
       "string"},
  };
  for (const auto& c : cases) {
    TypingRun run;
    run.declare("(bool (:false) (:true))");
    run.declare("(option (:none) (:some 'a))");  // t3; the type pass's own 'a 'b 'c are t4 t5 t6
    EXPECT_EQ(run.typed(run.node(c.text)), c.type) << c.text;
  }
}

// The report names the node and prints its listing as it stands when the clash is found.
std::string type_error_at(const Node* node, std::string_view first, std::string_view second) {
  return "\n" + pp_node_text(node) + "\nType Error:\n\t" + std::string(first) + "\n\t" + std::string(second) +
         "\n\n***\nRuntime Error, halting: \"type error\"\n\"type error\"\n";
}

TEST(PrimTyping, ClashesNameTheNodeTheRuleGives) {
  struct Case {
    const char* text;
    std::function<const Node*(const Node*)> at;
    const char* first;
    const char* second;
  } cases[] = {
      // The fresh variable of 'a already holds the first alternative's type.
      {"(%fatbar #f 1 \"s\")", [](const Node* n) { return nth(n->subs, 1); }, "string", "int"},
      {"(%cget #f (%make-vector #f 1 1) 0)", [](const Node* n) { return n->subs->head; }, "vector(int)", "buffer(t7)"},
      {"(%raccess c {a=1})", [](const Node* n) { return n->subs->head; }, "abs", "pre(t8)"},
      {"(%make-vector #f \"s\" 1)", [](const Node* n) { return n->subs->head; }, "string", "int"},
      // A closed case rejects a value that may carry another label; the value is named, last.
      {"(let-splat ((x (if #t (:a 1) (:c 2)))) (%nvcase nil x (a b) (1 1) (1 2) (%match-error #f)))",
       [](const Node* n) { return nth(n->subs, 1)->subs->head->subs->head; }, "abs", "pre(int)"},
      // An open case's else meets the type the bodies fixed.
      {"(%nvcase nil (:a 1) (a) (1) (\"s\") 2)", [](const Node* n) { return nth(n->subs, 1); }, "string", "int"},
      // The second body disagrees with what the first fixed.
      {"(%nvcase nil (:a 1) (a b) (1 0) (\"s\" 1) 2)", [](const Node* n) { return nth(n->subs, 3); }, "string", "int"},
      {"(%nvcase option 1 () () () 2)", [](const Node* n) { return n; }, "int", "option(t8)"},
      // The bodies agree, the else does not: found after every body.
      {"(%nvcase option (%dtcon option:none) (none) (0) (1) \"s\")", [](const Node* n) { return nth(n->subs, 1); },
       "int", "string"},
  };
  for (const auto& c : cases) {
    TypingRun run;
    run.declare("(bool (:false) (:true))");
    run.declare("(option (:none) (:some 'a))");
    Node* root = run.node(c.text);
    auto r = outcome_of([&](Console& console) { type_program(console, run.context, root, TypingRun::alt_scheme); });
    EXPECT_EQ(r.out, type_error_at(c.at(root), c.first, c.second)) << c.text;
  }
}

}  // namespace
}  // namespace ombrel
