#include <gtest/gtest.h>

#include <string>

#include "nodes/node_report.h"
#include "tests/support/outcome.h"
#include "tests/infer/typing_fixture.h"

namespace ombrel {
namespace {

using test::TypingRun;
using testing::fatal_text;
using testing::outcome_of;

// Case forms are (%nvcase dt value (alts) (arities) (bodies) else); the node builder numbers the value,
// the bodies, the else and then the case. 'a 'b 'c are t0 t1 t2.
TEST(CaseTypes, PolymorphicVariantCases) {
  struct Case {
    const char* text;
    const char* type;
    const char* log;
  } cases[] = {
      // Closed: the row ends with no other label, the else is not typed, the value comes last.
      {"(%nvcase nil v (a b) (0 2) (1 \"s\") (%match-error #f))", "t3",
       "1: t3 = int\n2: t3 = string\n"
       "0: rsum(rlabel(b, pre(product(t4, t5)), rlabel(a, pre(product), rdefault(abs)))) = t6\n"},
      // Open: a row variable made right after r, then the else before the value.
      {"(%nvcase nil v (a) (1) (x) (%fail #f))", "t3", "1: t3 = t6\n2: t3 = t7\n0: rsum(rlabel(a, pre(t5), t4)) = t8\n"},
      {"(%nvcase nil v (a) (3) (1) 2)", "t3", "1: t3 = int\n2: t3 = int\n0: rsum(rlabel(a, pre(product(t5, t6, t7)), t4)) = t8\n"},
      // No alternatives: the value must be the empty closed sum and r stays free.
      {"(%nvcase nil v () () () (%match-error #f))", "t3", "0: rsum(rdefault(abs)) = t4\n"},
      // A label listed twice is not checked.
      {"(%nvcase nil v (a a) (1 1) (1 2) (%match-error #f))", "t3",
       "1: t3 = int\n2: t3 = int\n0: rsum(rlabel(a, pre(t5), rlabel(a, pre(t4), rdefault(abs)))) = t6\n"},
  };
  for (const auto& c : cases) {
    TypingRun run;
    Node* n = run.node(c.text);
    EXPECT_EQ(run.type_text(n), c.type) << c.text;
    EXPECT_EQ(run.log, c.log) << c.text;
  }
}

TEST(CaseTypes, ClosedCaseLeavesItsElseUntyped) {
  TypingRun run;
  Node* closed = run.node("(%nvcase nil v (a) (0) (1) (%match-error #f))");
  Node* open = run.node("(%nvcase nil v (a) (0) (1) 2)");
  run.type_text(closed);
  run.type_text(open);
  EXPECT_EQ(nth(closed->subs, 1)->type, run.types.placeholder_type);
  EXPECT_EQ(nth(open->subs, 1)->type, run.types.int_type);
  EXPECT_EQ(closed->subs->head->type->id, 4);  // the value, typed last, after r
  EXPECT_EQ(closed->type, run.types.placeholder_type);
}

TEST(CaseTypes, DatatypeCases) {
  struct Case {
    const char* text;
    const char* type;
    const char* log;
  } cases[] = {
      // Value first at the case node, against a fresh instance; then the bodies, then the else, always.
      {"(%nvcase option v (none some) (0 1) (1 2) (%match-error #f))", "t5",
       "4: t4 = option(t6)\n1: t5 = int\n2: t5 = int\n3: t5 = t7\n"},
      // Without type variables the datatype's own type, no instance.
      {"(%nvcase color v (red) (0) (1) \"s\")", "t5", "3: t4 = color\n1: t5 = int\n2: t5 = string\n"},
      // Names, arities and coverage are not looked at.
      {"(%nvcase color v (green) (7) () (%match-error #f))", "t5", "2: t4 = color\n1: t5 = t6\n"},
  };
  for (const auto& c : cases) {
    TypingRun run;
    run.declare("(option (:none) (:some 'a))");  // t3
    run.declare("(color (:red) (:blue))");
    Node* n = run.node(c.text);
    EXPECT_EQ(run.type_text(n), c.type) << c.text;
    EXPECT_EQ(run.log, c.log) << c.text;
  }
}

TEST(CaseTypes, Failures) {
  struct Case {
    const char* text;
    const char* message;
    const char* object;
    const char* log;  // what was unified before the failure
  } cases[] = {
      {"(%nvcase nosuch v () () () 1)", "no such datatype", "nosuch", ""},
      // Negative or huge arities are refused before the case makes anything.
      {"(%nvcase nil v (a b) (1 -1) (1 2) (%match-error #f))", "negative arity in case", "b", ""},
      {"(%nvcase nil v (a) (2000000) (1) (%match-error #f))", "negative arity in case", "a", ""},
      // Lists shorter than the names end where the loop reaches the missing element.
      {"(%nvcase nil v (a b) (1) (1 2) (%match-error #f))", "", "\"list index out of range\"", "1: t3 = int\n"},
      {"(%nvcase nil v (a b) (1 1) (1) (%match-error #f))", "", "\"list index out of range\"", "1: t3 = int\n"},
  };
  for (const auto& c : cases) {
    TypingRun run;
    Node* n = run.node(c.text);
    const std::int64_t before = run.globals.tvar_counter.get();
    auto r = outcome_of([&](Console&) { run.type_text(n); });
    EXPECT_EQ(r.out, fatal_text(c.message, c.object)) << c.text;
    EXPECT_EQ(run.log, c.log) << c.text;
    if (std::string_view(c.message) == "negative arity in case") {
      EXPECT_EQ(run.globals.tvar_counter.get(), before);
    }
  }
}

TEST(CaseTypes, MalformedPolymorphicCase) {
  TypingRun run;
  Node* value = run.node("v");
  Node* n = make_node(node_nvcase(sym::nil, nullptr, nullptr), cons(value, NodeList{nullptr}));
  auto r = outcome_of([&](Console&) { run.type_text(n); });
  EXPECT_EQ(r.out, fatal_text("malformed pvcase", to_printed_string(n)));
  EXPECT_EQ(to_printed_string(n),
            "{u3 0 1 2 ({u3 0 0 1 () {u0 v} {u1 ? () {u2 <u1> <u1> #f}}}) {u4 nil () ()} {u1 ? () {u2 <u1> <u1> #f}}}");
  EXPECT_EQ(run.globals.tvar_counter.get(), 3);
}

}  // namespace
}  // namespace ombrel

#include "core/entry.h"

namespace ombrel {
namespace {

// Variants in variants, and cases in case bodies, far deeper than a default stack holds.
TEST(CaseTypes, DeepNestingOnTheBigStack) {
  EXPECT_EQ(on_big_stack([] {
    const int depth = 20000;
    // Every node's type is resolved into a tree of its own, so the nested value stays shallower.
    std::string value, cases;
    for (int i = 0; i < 1000; ++i) value += "(:some ";
    value += "1" + std::string(1000, ')');
    for (int i = 0; i < depth; ++i) cases += "(%nvcase nil v (a) (0) (";
    cases += "1";
    for (int i = 0; i < depth; ++i) cases += ") 2)";
    test::TypingRun run;
    run.declare("(bool (:false) (:true))");
    const std::string t = run.typed(run.node(value));
    EXPECT_TRUE(t.starts_with("rsum(rlabel(some, pre(rsum(rlabel(some, pre(")) << t.substr(0, 80);
    EXPECT_EQ(run.typed(run.node("(let-splat ((v (:a))) " + cases + ")")), "int");
    return 0;
  }), 0);
}

}  // namespace
}  // namespace ombrel
